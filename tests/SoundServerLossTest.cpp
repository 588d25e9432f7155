// SPDX-License-Identifier: GPL-3.0-or-later
// The scope on real sound from the private PulseAudio server that
// scripts/with-test-env.sh starts, through one backend (PulseAudio's own or
// PortAudio, chosen by the test's name); the test then kills the server (its
// pid is in TESTENV_PULSE_PID) while the scope runs. The server dies once per
// process: run each backend's case in a test environment of its own.

#include "support/SoundTestHelpers.h"
#include "capture/PortAudioWaveIn.h"
#include "capture/PulseAudioWaveIn.h"
#include "capture/UWavein.h"
#include "shell/MainUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

} // namespace

/// The backend the scope records through, and what it says when its server dies.
struct Backend {
    const char* name;
    std::unique_ptr<WaveInBackend> (*make)();
    const char* reason; ///< in the notice; PortAudio says what it noticed first
};

void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

class SoundServerLoss : public ::testing::TestWithParam<Backend> {};

TEST_P(SoundServerLoss, TheScopeShowsTheFailureKeepsRespondingAndStillWritesItsFile)
{
    const QByteArray pulsePid = qgetenv("TESTENV_PULSE_PID");
    ASSERT_FALSE(pulsePid.isEmpty()) << "run me through scripts/with-test-env.sh --audio";
    const std::unique_ptr<WaveInBackend> backend = GetParam().make();
    WaveInBackend* const previous = SetWaveInBackend(backend.get());
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        TMainForm form;
        form.show();
        ASSERT_NE(form.WaveIn(), nullptr);
        ASSERT_TRUE(form.WaveIn()->Recording) << form.WaveIn()->LastError;
        ASSERT_TRUE(RunUntil([&] { return form.WaveIn()->BuffersDone >= 5; }, 10000)) << "no sound arrived";
        EXPECT_TRUE(form.CaptureNotice().isEmpty());

        ASSERT_EQ(::kill(pulsePid.toInt(), SIGKILL), 0);
        ASSERT_TRUE(RunUntil([&] { return !form.CaptureNotice().isEmpty(); }, 6000))
            << "the loss of the sound input was not shown";
        EXPECT_TRUE(form.CaptureNotice().startsWith("The sound input stopped")) << form.CaptureNotice().toStdString();
        EXPECT_TRUE(form.CaptureNotice().contains(GetParam().reason)) << form.CaptureNotice().toStdString();
        EXPECT_TRUE(form.NoticeLabel->isVisible());

        // Still responding: timers and events keep being served.
        bool fired = false;
        QTimer::singleShot(50, [&] { fired = true; });
        EXPECT_TRUE(RunUntil([&] { return fired; }, 2000));

        QElapsedTimer closing;
        closing.start();
        form.close();
        EXPECT_LT(closing.elapsed(), 3000) << "closing must not hang on the dead device";
    }
    SetWaveInBackend(previous);
    QFile file(dir.filePath("Ostrel.cal"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "1.000\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SoundServerLoss,
    ::testing::Values(Backend{"PulseAudio", [] { return std::unique_ptr<WaveInBackend>(new PulseAudioBackend); },
                              "the sound server went away"},
                      Backend{"PortAudio", [] { return std::unique_ptr<WaveInBackend>(new PortAudioBackend); }, ""}),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });
