// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio backend while its server is stopped (SIGSTOP to the private
// server of scripts/with-test-env.sh --audio, pid in TESTENV_PULSE_PID): the
// window's thread waits for it at most the limits, then calls fail at once;
// once the server goes on, so does the backend.

#include "support/SoundTestHelpers.h"
#include "capture/PulseAudioWaveIn.h"
#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <pulse/def.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

/// Plays the window's part: measures and requeues every full buffer, keeps
/// the failures.
class Owner : public QObject {
public:
    TWaveIn* recorder = nullptr;
    int buffers = 0;
    int leftMax = 0;
    std::vector<std::string> failures;

    bool event(QEvent* e) override
    {
        if (e->type() == WimErrorEvent::EventType) {
            failures.push_back(static_cast<WimErrorEvent*>(e)->text());
            return true;
        }
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        const auto* data = static_cast<WimDataEvent*>(e);
        // As the window does: a buffer of a recorder since freed (the first
        // one, replaced while its last buffer was on its way) is gone.
        if (!recorder || !recorder->Recording || data->instance() != recorder->Instance)
            return true;
        const WAVEHDR* header = data->header();
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        ++buffers;
        leftMax = 0;
        for (DWORD i = 0; i < header->dwBytesRecorded / 2; i += 2)
            leftMax = std::max<int>(leftMax, samples[i]);
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

void SetStereo(TWaveIn& recorder)
{
    SetCdStereoFormat(*recorder.Format);
}

/// Lets the server go on when the test ends, however it ends: the test
/// environment's clean-up cannot stop a stopped server by SIGTERM.
struct ResumeServer {
    pid_t pid;
    ~ResumeServer() { ::kill(pid, SIGCONT); }
};

WAVEFORMATEX Stereo()
{
    return {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

} // namespace

TEST(SoundServerStuck, CallsFailWithinTheLimitsThenAtOnceAndRecoverWhenTheServerGoesOn)
{
    const QByteArray pulsePid = qgetenv("TESTENV_PULSE_PID");
    ASSERT_FALSE(pulsePid.isEmpty()) << "run me through scripts/with-test-env.sh --audio";
    const pid_t server = pulsePid.toInt();
    PulseAudioBackend backend;
    WaveInBackend* const previous = SetWaveInBackend(&backend);

    Owner owner;
    auto recorder = std::make_unique<TWaveIn>(&owner, 17640, 4);
    SetStereo(*recorder);
    recorder->Open();
    ASSERT_TRUE(recorder->DeviceOpen) << recorder->LastError;
    owner.recorder = recorder.get();
    ASSERT_TRUE(recorder->Start()) << recorder->LastError;
    ASSERT_TRUE(RunUntil([&] { return owner.buffers >= 3; }, 10000)) << "no sound arrived";

    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    ResumeServer resume{server};
    QElapsedTimer clock;

    // Opening needs the server's answer: one wait of the limit, given up,
    // then the text. (Whether a call waited is counted, not timed: the
    // sanitizer builds are slow.)
    PulseAudioThread& thread = PulseAudioThread::instance();
    const std::uint64_t timeOutsBefore = thread.timeOuts();
    MMRESULT error = MMSYSERR_NOERROR;
    clock.start();
    WaveInStream* stream = backend.open(WAVE_MAPPER, Stereo(), &owner, 99, error);
    const qint64 firstWait = clock.elapsed();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(error, PulseAudioBackend::notAnswering());
    EXPECT_GE(firstWait, PulseAudioBackend::OpenLimit.count() - 50) << "gave up before the limit";
    EXPECT_EQ(thread.timeOuts(), timeOutsBefore + 1) << "the opening did not wait and give up";
    EXPECT_TRUE(thread.stuck());
    EXPECT_EQ(WaveErrorText(error), "The sound system does not answer (is the sound server stopped?).");

    // While that call is still unanswered, whatever needs the server fails
    // at once, without waiting.
    EXPECT_EQ(backend.open(WAVE_MAPPER, Stereo(), &owner, 100, error), nullptr);
    EXPECT_EQ(error, PulseAudioBackend::notAnswering());
    std::string listError;
    EXPECT_TRUE(PulseAudioBackend::sources(&listError).empty());
    EXPECT_NE(listError.find("does not answer"), std::string::npos) << listError;
    EXPECT_EQ(backend.deviceCount(), 1u) << "one device, so that the opening says why it fails";
    EXPECT_EQ(PulseAudioBackend::probe(), PulseAudioBackend::Server::NotAnswering);
    EXPECT_EQ(thread.timeOuts(), timeOutsBefore + 1) << "calls after a stuck one must not wait again";

    // The started stream hears nothing and says so, as a lost input.
    ASSERT_TRUE(RunUntil([&] { return !owner.failures.empty(); }, 4000)) << "the silence was not reported";
    EXPECT_EQ(owner.failures.front(), "The sound input stopped: no sound has arrived for two seconds.");
    EXPECT_EQ(owner.failures.size(), 1u);

    // Stopping and closing need no answer from the server: neither waits in vain.
    recorder->Stop();
    EXPECT_EQ(thread.timeOuts(), timeOutsBefore + 1) << "the stop or the close waited for the stopped server";
    EXPECT_EQ(recorder->LastError, "");
    EXPECT_FALSE(recorder->DeviceOpen);
    owner.recorder = nullptr;

    // The server goes on: the unanswered calls are answered and undone, and
    // the backend records again.
    ASSERT_EQ(::kill(server, SIGCONT), 0);
    ASSERT_TRUE(RunUntil([&] { return !thread.stuck(); }, 5000))
        << "the server answers again, yet calls still fail";
    std::string error2;
    const std::vector<PulseAudioSource> sources = PulseAudioBackend::sources(&error2);
    EXPECT_EQ(error2, "");
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [](const PulseAudioSource& s) {
        return s.name == "testsink.monitor" && s.isMonitor && s.isDefault;
    }));

    // A source chosen by its name: one that is not there is refused by the
    // server, the monitor records.
    backend.chooseInputDevice("no.such.source");
    EXPECT_EQ(backend.open(WAVE_MAPPER, Stereo(), &owner, 101, error), nullptr);
    EXPECT_EQ(error, PulseAudioBackend::codeFor(PA_ERR_NOENTITY)) << WaveErrorText(error);
    backend.chooseInputDevice("testsink.monitor");
    recorder = std::make_unique<TWaveIn>(&owner, 17640, 4);
    SetStereo(*recorder);
    recorder->Open();
    ASSERT_TRUE(recorder->DeviceOpen) << recorder->LastError;
    owner.recorder = recorder.get();
    owner.buffers = 0;
    ASSERT_TRUE(recorder->Start()) << recorder->LastError;
    EXPECT_TRUE(RunUntil([&] { return owner.buffers >= 3; }, 10000)) << "no sound after the server went on";
    EXPECT_NEAR(owner.leftMax, 9830, 1);
    owner.recorder = nullptr;
    recorder->Stop();
    SetWaveInBackend(previous);
}
