// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's output as the window drives it (GeneratorOutput on the
// system's output) while its sound server is killed and started again, then
// stopped (SIGSTOP) and let go on: each time the window says what happened,
// tries again every second without being held up, and plays again by itself.
// The servers are the test's own (scripts/test-sound-server.sh), one after
// the other at one address.

#include "support/SinkRecording.h"
#include "support/SoundTestHelpers.h"
#include "shell/GeneratorOutput.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

/// A sound server of the test's own, stopped by pid when it goes.
class Server {
public:
    explicit Server(const QString& world)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(OSTREL_SOURCE_DIR "/scripts/test-sound-server.sh"),
                        {world, qEnvironmentVariable("TESTENV_WAV")});
    }
    ~Server()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    /// Waits until the server answers; false when it did not start.
    bool started()
    {
        QByteArray said;
        const bool up = RunUntil(
            [&] {
                said += m_process.readAllStandardOutput();
                return said.contains("playing\n");
            },
            30000);
        const int at = said.indexOf("server ");
        if (at >= 0)
            m_pid = said.mid(at + 7, said.indexOf('\n', at) - at - 7).toInt();
        return up && m_pid > 0;
    }
    pid_t pid() const { return m_pid; }

private:
    QProcess m_process;
    pid_t m_pid = -1;
};

GeneratorSettings SineOn()
{
    GeneratorSettings settings;
    settings.outputOn = true;
    settings.left.frequencyHz = 1000.0;
    settings.right.waveform = Waveform::SameAsLeft;
    return settings;
}

/// Runs the event loop until \a done, at most \a ms, and keeps the longest
/// time one turn of the loop took: how long the window was held up.
template <typename Done>
bool RunTimed(Done done, int ms, qint64& longestTurnMs)
{
    QElapsedTimer clock;
    clock.start();
    EventWaits waits;
    while (!done() && clock.elapsed() < ms) {
        QElapsedTimer turn;
        turn.start();
        waits.turn();
        longestTurnMs = std::max(longestTurnMs, turn.elapsed());
    }
    return done();
}

} // namespace

TEST(GeneratorServerLoss, TheOutputIsSaidLostAndStuckAndPlaysAgainByItself)
{
    const QString testDir = qEnvironmentVariable("TESTENV_DIR");
    ASSERT_FALSE(testDir.isEmpty()) << "run me through scripts/with-test-env.sh --audio";
    const QString world = testDir + "/lossworld";
    qputenv("PULSE_SERVER", ("unix:" + world + "/run/pulse/native").toLocal8Bit());

    auto first = std::make_unique<Server>(world);
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(sink::Prepare());
    QWidget mainWindow;
    auto* output = new GeneratorOutput(&mainWindow);
    output->UseDevice(sink::Name);
    output->SetSettings(SineOn());
    ASSERT_TRUE(RunUntil([&] { return output->Playing(); }, 5000)) << output->Status().toStdString();

    // Killed: said, and tried again every second while nothing answers.
    ::kill(first->pid(), SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return output->Status().contains("Trying again every second."); }, 5000));
    EXPECT_TRUE(output->Status().contains("went away") || output->Status().contains("cannot be opened"))
        << output->Status().toStdString();
    EXPECT_FALSE(output->Playing());
    first.reset();

    // A new server at the same address: the output plays there by itself.
    Server second(world);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(sink::Prepare());
    qint64 longestTurnMs = 0;
    ASSERT_TRUE(RunTimed([&] { return output->Playing() && output->Status().isEmpty(); }, 10000, longestTurnMs))
        << output->Status().toStdString();
    {
        sink::Recorder recorder((testDir + "/regained.raw").toStdString());
        ASSERT_TRUE(recorder.waitForFlow());
        RunUntil([] { return false; }, 1500);
        const std::vector<std::int16_t> heard = sink::Sounding(recorder.stop());
        EXPECT_GT(heard.size(), 2u * 44100 / 2) << "the sine does not reach the new server's sink";
    }

    // Stopped: the server stops asking for sound, which is said; the calls
    // made meanwhile wait at most their limits, and none hangs the window.
    ::kill(second.pid(), SIGSTOP);
    longestTurnMs = 0;
    ASSERT_TRUE(RunTimed([&] { return output->Status().contains("Trying again every second."); }, 8000,
                         longestTurnMs));
    RunTimed([] { return false; }, 3000, longestTurnMs);
    // One wait of an open's limit (1.5 s), then refusals at once.
    EXPECT_LE(longestTurnMs, 3000) << "the window was held up by a stopped server";
    EXPECT_FALSE(output->Playing());

    ::kill(second.pid(), SIGCONT);
    ASSERT_TRUE(RunUntil([&] { return output->Playing() && output->Status().isEmpty(); }, 15000))
        << output->Status().toStdString();

    // Stopped again, then closed: the close does not wait for the server.
    ::kill(second.pid(), SIGSTOP);
    RunUntil([] { return false; }, 500);
    QElapsedTimer close;
    close.start();
    output->StopForClose();
    EXPECT_LE(close.elapsed(), 2000) << "the close waited for a stopped server";
}
