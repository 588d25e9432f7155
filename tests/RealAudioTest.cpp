// SPDX-License-Identifier: GPL-3.0-or-later
// Records real sound from the private PulseAudio server that
// scripts/with-test-env.sh starts, playing a WAV with a 1 kHz sine of +-9830
// on the left and a 500 Hz square of +-6554 on the right: through the
// backend the program picks, and through each backend by itself.

#include "support/SoundTestHelpers.h"
#include "capture/PortAudioWaveIn.h"
#include "capture/PulseAudioWaveIn.h"
#include "capture/SystemInputBackend.h"
#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct BufferSeen {
    double atMs;
    bool onGuiThread;
    std::uint32_t bytes;
    int leftMin, leftMax, rightMin, rightMax;
};

/// Plays the main window's part: takes each full buffer, measures it, counts
/// it and queues the next one.
class Owner : public QObject {
public:
    TWaveIn* recorder = nullptr;
    QElapsedTimer clock;
    std::vector<BufferSeen> seen;
    std::uint64_t overrunsAtOneSecond = 0;
    std::uint64_t deviceOverflowsAtOneSecond = 0;
    bool overrunsNoted = false;

    bool event(QEvent* e) override
    {
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        const WAVEHDR* header = static_cast<WimDataEvent*>(e)->header();
        if (!recorder)
            return true;
        BufferSeen b{static_cast<double>(clock.nsecsElapsed()) / 1e6,
                     QThread::currentThread() == QCoreApplication::instance()->thread(), header->dwBytesRecorded,
                     32767, -32768, 32767, -32768};
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        for (int i = 0; i < 8820; i += 2) {
            b.leftMin = std::min<int>(b.leftMin, samples[i]);
            b.leftMax = std::max<int>(b.leftMax, samples[i]);
            b.rightMin = std::min<int>(b.rightMin, samples[i + 1]);
            b.rightMax = std::max<int>(b.rightMax, samples[i + 1]);
        }
        seen.push_back(b);
        if (!overrunsNoted && !seen.empty() && b.atMs - seen.front().atMs >= 1000.0) {
            overrunsAtOneSecond = recorder->DeviceHandle->overrunCount();
            deviceOverflowsAtOneSecond = recorder->DeviceHandle->deviceOverflowCount();
            overrunsNoted = true;
        }
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

} // namespace

/// A backend to record through, and for how long.
struct Recording {
    const char* name;
    std::unique_ptr<WaveInBackend> (*make)(); ///< nullptr: the one the program picks
    int seconds;
};

void PrintTo(const Recording& recording, std::ostream* out)
{
    *out << recording.name;
}

class RealAudio : public ::testing::TestWithParam<Recording> {};

// Which backend the program picks follows the sound server: PulseAudio's own
// when one answers (with-test-env.sh --audio), PortAudio when there is none.
TEST(BackendChoice, FollowsTheSoundServer)
{
    const bool serverRuns = std::getenv("TESTENV_PULSE_PID") != nullptr;
    auto* picked = dynamic_cast<SystemInputBackend*>(&CurrentWaveInBackend());
    ASSERT_NE(picked, nullptr) << "the program records through the system's inputs";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(picked->usesServer(), serverRuns) << "a server answers: record through it; none: PortAudio";
    EXPECT_LT(clock.elapsed(), PulseAudioBackend::ProbeLimit.count() + 500) << "the choice waits at most its limit";
}

TEST_P(RealAudio, RecordsFullBuffersTenTimesASecondWithTheSignalsAmplitudes)
{
    const Recording& param = GetParam();
    std::unique_ptr<WaveInBackend> backend = param.make ? param.make() : nullptr;
    WaveInBackend* previous = backend ? SetWaveInBackend(backend.get()) : nullptr;
    struct Restore {
        bool installed;
        WaveInBackend* previous;
        ~Restore()
        {
            if (installed)
                SetWaveInBackend(previous);
        }
    } restore{backend != nullptr, previous};
    const double recordMs = 1000.0 * param.seconds;
    // Ten buffers a second, give or take a second.
    const std::size_t expected = 10 * static_cast<std::size_t>(param.seconds) - 10;

    Owner owner;
    TWaveIn recorder(&owner, 17640, 4);
    ASSERT_EQ(recorder.LastError, "") << "no input device: is the test sound server running?";
    SetCdStereoFormat(*recorder.Format);
    recorder.Open();
    ASSERT_TRUE(recorder.DeviceOpen) << recorder.LastError;
    owner.recorder = &recorder;
    owner.clock.start();
    ASSERT_TRUE(recorder.Start()) << recorder.LastError;

    // Wait for the first buffer (a fresh sound server may take a while), then
    // record for the test's time more.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    double firstAt = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (firstAt < 0 && !owner.seen.empty())
            firstAt = owner.seen.front().atMs;
        const double now = static_cast<double>(owner.clock.nsecsElapsed()) / 1e6;
        if ((firstAt < 0 && now > 10000) || (firstAt >= 0 && now - firstAt > recordMs))
            loop.quit();
    });
    poll.start();
    loop.exec();
    const std::uint64_t overrunsAtEnd = recorder.DeviceHandle->overrunCount();
    const std::uint64_t deviceOverflowsAtEnd = recorder.DeviceHandle->deviceOverflowCount();
    owner.recorder = nullptr;
    recorder.Stop();
    QCoreApplication::sendPostedEvents(&owner);

    ASSERT_FALSE(owner.seen.empty()) << "no buffer arrived within 10 s";
    EXPECT_EQ(recorder.LastError, "");
    EXPECT_GE(owner.seen.size(), expected) << param.seconds << " s at ten buffers a second";
    EXPECT_LE(owner.seen.size(), expected + 20);
    EXPECT_TRUE(owner.overrunsNoted);
    EXPECT_EQ(overrunsAtEnd, owner.overrunsAtOneSecond) << "input was dropped after the first second";
    EXPECT_EQ(deviceOverflowsAtEnd, owner.deviceOverflowsAtOneSecond) << "the device lost input after the first second";

    std::vector<double> intervals;
    for (std::size_t i = 0; i < owner.seen.size(); ++i) {
        const BufferSeen& b = owner.seen[i];
        EXPECT_TRUE(b.onGuiThread);
        EXPECT_EQ(b.bytes, 17640u);
        if (i == 0)
            continue; // the first buffer may hold the server's start-up silence
        EXPECT_NEAR(b.leftMax, 9830, 1) << "buffer " << i;
        EXPECT_NEAR(b.leftMin, -9830, 1) << "buffer " << i;
        EXPECT_NEAR(b.rightMax, 6554, 1) << "buffer " << i;
        EXPECT_NEAR(b.rightMin, -6554, 1) << "buffer " << i;
        intervals.push_back(b.atMs - owner.seen[i - 1].atMs);
    }
    ASSERT_FALSE(intervals.empty());
    // The device delivers in its own chunks; on average a buffer is 100 ms.
    const double span = owner.seen.back().atMs - owner.seen[1].atMs;
    EXPECT_NEAR(span / static_cast<double>(owner.seen.size() - 2), 100.0, 5.0);
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    std::printf("buffer interval over %zu buffers: median %.1f ms, shortest %.1f ms, longest %.1f ms\n",
                sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back());
}

// The program's pick only briefly (it is one of the two below); each backend
// by itself for eight seconds: seven after the first, in which no input may be
// lost, and some 80 buffers, whose mean interval a single late one moves by
// little more than a millisecond.
INSTANTIATE_TEST_SUITE_P(
    Backends, RealAudio,
    ::testing::Values(Recording{"Picked", nullptr, 4},
                      Recording{"PulseAudio", [] { return std::unique_ptr<WaveInBackend>(new PulseAudioBackend); }, 8},
                      Recording{"PortAudio", [] { return std::unique_ptr<WaveInBackend>(new PortAudioBackend); }, 8}),
    [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });
