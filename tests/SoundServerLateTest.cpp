// SPDX-License-Identifier: GPL-3.0-or-later
// The scope started while its sound server is away records by itself once
// the server is there: a server started later (scripts/test-sound-server.sh,
// in a world of the test's own) and a server stopped (SIGSTOP) at the start
// and let go on. Run each case in a test environment of its own:
// scripts/with-test-env.sh --audio (TESTENV_DIR, TESTENV_WAV, TESTENV_PULSE_PID).

#include "support/SoundTestHelpers.h"
#include "capture/PortAudioWaveIn.h"
#include "capture/UWavein.h"
#include "shell/InputChoice.h"
#include "shell/MainUnit.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

namespace {

/// Plays the window's part for a recorder of its own: keeps the peaks of
/// every full buffer and queues the next.
class Owner : public QObject {
public:
    TWaveIn* recorder = nullptr;
    std::vector<int> leftPeaks;
    std::vector<std::string> failures;

    bool event(QEvent* e) override
    {
        if (e->type() == WimErrorEvent::EventType) {
            failures.push_back(static_cast<WimErrorEvent*>(e)->text());
            return true;
        }
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        if (!recorder || !recorder->Recording)
            return true;
        const WAVEHDR* header = static_cast<WimDataEvent*>(e)->header();
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        int peak = 0;
        for (DWORD i = 0; i < header->dwBytesRecorded / 2; i += 2)
            peak = std::max<int>(peak, samples[i]);
        leftPeaks.push_back(peak);
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

std::set<std::string> NamesOf(const std::vector<InputDevice>& devices)
{
    std::set<std::string> names;
    for (const InputDevice& device : devices)
        names.insert(device.name);
    return names;
}

/// A window in a private working directory, recording from the system's
/// sound inputs as the program does.
struct Scope {
    QTemporaryDir dir;
    InputChoice choice;
    std::unique_ptr<TMainForm> form;

    Scope()
    {
        QDir::setCurrent(dir.path());
        choice.UseDevice({});
        form = std::make_unique<TMainForm>();
        form->SetInputChoice(&choice);
    }
    bool recording() const { return form->WaveIn() && form->WaveIn()->BuffersDone >= 5 && form->CaptureNotice().isEmpty(); }
};

} // namespace

TEST(SoundServerLate, AServerStartedAfterTheScopeIsRecordedFromByItself)
{
    const QString testDir = qEnvironmentVariable("TESTENV_DIR");
    const QString wav = qEnvironmentVariable("TESTENV_WAV");
    ASSERT_FALSE(testDir.isEmpty() || wav.isEmpty()) << "run me through scripts/with-test-env.sh --audio";
    // A server of the test's own, not there yet: nothing answers at its address.
    const QString world = testDir + "/late";
    qputenv("PULSE_SERVER", ("unix:" + world + "/run/pulse/native").toLocal8Bit());

    PortAudioBackend portAudio;
    const std::set<std::string> before = NamesOf(portAudio.inputDevices());
    Scope scope;
    EXPECT_FALSE(scope.form->CaptureNotice().isEmpty());
    EXPECT_TRUE(scope.form->RetryingInput()) << "an input that fails from the start is tried again";

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    struct Stop {
        QProcess& server;
        ~Stop()
        {
            server.terminate();
            server.waitForFinished(10000);
        }
    } stop{server};
    server.start(QStringLiteral(OSTREL_SOURCE_DIR "/scripts/test-sound-server.sh"), {world, wav});
    QByteArray said;
    ASSERT_TRUE(RunUntil(
        [&] {
            said += server.readAllStandardOutput();
            return said.contains("playing\n");
        },
        30000))
        << "the sound server did not start: " << said.toStdString();

    // The window chooses the server's backend and records, with no one's help.
    EXPECT_TRUE(RunUntil([&] { return scope.recording(); }, 30000))
        << "not recording after the server started: " << scope.form->CaptureNotice().toStdString();
    const std::vector<InputDevice> sources = scope.choice.Devices();
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(),
                            [](const InputDevice& d) { return d.id == "testsink.monitor"; }))
        << "the inputs listed are not the server's sources";

    // PortAudio, in use since before the server, reads its devices afresh:
    // the ones the server brings appear, and record by their names.
    const std::vector<InputDevice> after = portAudio.inputDevices();
    std::vector<InputDevice> appeared;
    std::copy_if(after.begin(), after.end(), std::back_inserter(appeared),
                 [&](const InputDevice& d) { return !before.count(d.name); });
    ASSERT_FALSE(appeared.empty()) << "PortAudio still lists the devices of before the server";
    portAudio.chooseInputDevice(appeared.front().id);
    WaveInBackend* const previous = SetWaveInBackend(&portAudio);
    Owner owner;
    TWaveIn recorder(&owner, 17640, 4);
    SetCdStereoFormat(*recorder.Format);
    recorder.Open();
    ASSERT_TRUE(recorder.DeviceOpen) << recorder.LastError;
    owner.recorder = &recorder;
    ASSERT_TRUE(recorder.Start()) << recorder.LastError;
    EXPECT_TRUE(RunUntil([&] { return owner.leftPeaks.size() >= 4; }, 10000)) << appeared.front().name;
    // Reading the list again while it records starts PortAudio afresh: the
    // stream is opened again on its device and goes on, with no failure.
    const std::size_t beforeRescan = owner.leftPeaks.size();
    EXPECT_EQ(NamesOf(portAudio.inputDevices()), NamesOf(after));
    EXPECT_TRUE(RunUntil([&] { return owner.leftPeaks.size() >= beforeRescan + 5; }, 10000))
        << "the recording did not go on after the devices were read again";
    EXPECT_TRUE(owner.failures.empty()) << owner.failures.front();
    owner.recorder = nullptr;
    recorder.Stop();
    SetWaveInBackend(previous);
    ASSERT_GE(owner.leftPeaks.size(), 2u);
    EXPECT_NEAR(owner.leftPeaks.back(), 9830, 1) << "the server's signal through " << appeared.front().name;
    scope.form->close();
}

TEST(SoundServerLate, AServerStoppedAtTheStartIsRecordedFromOnceItGoesOn)
{
    const QByteArray pulsePid = qgetenv("TESTENV_PULSE_PID");
    ASSERT_FALSE(pulsePid.isEmpty()) << "run me through scripts/with-test-env.sh --audio";
    const pid_t server = pulsePid.toInt();
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{server};

    Scope scope;
    EXPECT_TRUE(scope.form->CaptureNotice().contains("does not answer")) << scope.form->CaptureNotice().toStdString();
    EXPECT_TRUE(scope.form->RetryingInput()) << "an input that fails from the start is tried again";
    // A few attempts while it is still stopped: each fails at once, and the
    // trying goes on.
    RunUntil([] { return false; }, 2500);
    EXPECT_TRUE(scope.form->RetryingInput());

    ASSERT_EQ(::kill(server, SIGCONT), 0);
    EXPECT_TRUE(RunUntil([&] { return scope.recording(); }, 30000))
        << "not recording after the server went on: " << scope.form->CaptureNotice().toStdString();
    scope.form->close();
}
