// SPDX-License-Identifier: GPL-3.0-or-later
// A sound input from another machine, as PulseAudio carries it: under
// scripts/with-test-env.sh --audio --remote the backend talks to a second
// server whose default source tunnels, over TCP on 127.0.0.1, the first
// server's monitor of the known signal (left 1 kHz sine of +-9830, right
// 500 Hz square of +-6554). Both ends run at 44100 Hz: nothing is resampled,
// so the samples arrive as they were played.

#include "support/SoundTestHelpers.h"
#include "capture/PulseAudioWaveIn.h"
#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Peaks {
    int leftMin = 0, leftMax = 0, rightMin = 0, rightMax = 0;
    DWORD bytes = 0;
};

class Owner : public QObject {
public:
    TWaveIn* recorder = nullptr;
    std::vector<Peaks> seen;

    bool event(QEvent* e) override
    {
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        if (!recorder || !recorder->Recording)
            return true;
        const WAVEHDR* header = static_cast<WimDataEvent*>(e)->header();
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        Peaks p;
        p.bytes = header->dwBytesRecorded;
        for (DWORD i = 0; i + 1 < header->dwBytesRecorded / 2; i += 2) {
            p.leftMin = std::min<int>(p.leftMin, samples[i]);
            p.leftMax = std::max<int>(p.leftMax, samples[i]);
            p.rightMin = std::min<int>(p.rightMin, samples[i + 1]);
            p.rightMax = std::max<int>(p.rightMax, samples[i + 1]);
        }
        seen.push_back(p);
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

} // namespace

TEST(RemoteInput, TheTunnelledSourceShowsTheOtherServersSignalUnchanged)
{
    ASSERT_FALSE(qgetenv("TESTENV_VIEWER_SERVER").isEmpty())
        << "run me through scripts/with-test-env.sh --audio --remote";

    std::string error;
    const std::vector<PulseAudioSource> sources = PulseAudioBackend::sources(&error);
    ASSERT_EQ(error, "");
    const auto remote = std::find_if(sources.begin(), sources.end(),
                                     [](const PulseAudioSource& s) { return s.name == "remote"; });
    ASSERT_NE(remote, sources.end()) << "the tunnel's source is missing";
    EXPECT_TRUE(remote->isDefault);
    EXPECT_FALSE(remote->isMonitor);

    PulseAudioBackend backend;
    WaveInBackend* const previous = SetWaveInBackend(&backend);
    Owner owner;
    TWaveIn recorder(&owner, 17640, 4);
    SetCdStereoFormat(*recorder.Format);
    recorder.Open();
    ASSERT_TRUE(recorder.DeviceOpen) << recorder.LastError;
    owner.recorder = &recorder;
    ASSERT_TRUE(recorder.Start()) << recorder.LastError;

    // The tunnel starts with some silence; then two seconds of signal.
    const auto firstLoud = [&] {
        return std::find_if(owner.seen.begin(), owner.seen.end(), [](const Peaks& p) { return p.leftMax > 1000; });
    };
    RunUntil([&] { return std::distance(firstLoud(), owner.seen.end()) >= 22; }, 15000);
    owner.recorder = nullptr;
    recorder.Stop();
    SetWaveInBackend(previous);

    const auto loud = firstLoud();
    ASSERT_GE(std::distance(loud, owner.seen.end()), 22) << "the remote signal did not arrive";
    // The buffer where the signal starts may hold part silence; the rest is whole.
    for (auto it = loud + 1; it != owner.seen.end(); ++it) {
        const auto i = std::distance(owner.seen.begin(), it);
        EXPECT_EQ(it->bytes, 17640u);
        EXPECT_NEAR(it->leftMax, 9830, 1) << "buffer " << i;
        EXPECT_NEAR(it->leftMin, -9830, 1) << "buffer " << i;
        EXPECT_NEAR(it->rightMax, 6554, 1) << "buffer " << i;
        EXPECT_NEAR(it->rightMin, -6554, 1) << "buffer " << i;
    }
}
