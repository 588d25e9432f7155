// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HeadlessResponse.h"

#include "capture/OutputBackend.h"
#include "response/ResponseCsv.h"
#include "response/ResponseSession.h"
#include "shell/CommandLine.h"
#include "shell/HeadlessInput.h"
#include "shell/InputChoice.h"
#include "shell/OutputChoice.h"
#include "shell/OutputResponseDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// The session's clock is polled this often, so that an input that stopped ends the run.
constexpr int PollMs = 250;
// How long the input may take to hand over its first buffer.
constexpr int FirstBufferMs = 5000;
// While it waits for that buffer, the window thread looks this often.
constexpr int FirstBufferLookMs = 50;

// Prints the reason with the program's prefix and yields the refusal status, so a caller can
// report and leave in one return statement.
int Failed(const std::string& why)
{
    std::fprintf(stderr, "ostrel: %s\n", why.c_str());
    return RefusedStatus;
}

/// Counts the input's buffers while passing them on.
class CountingListener final : public LiveInputListener
{
public:
    // Only a reference is kept, so the next listener must outlive this one. RunResponse declares
    // the device, then this counter, then the recorder, and they are destroyed in the reverse
    // order.
    explicit CountingListener(LiveInputListener& next) : m_next(next) {}
    void liveBuffer(std::span<const std::int16_t> interleavedStereo, std::uint64_t lostInput) override
    {
        ++m_buffers;
        m_next.liveBuffer(interleavedStereo, lostInput);
    }
    void inputInterrupted(const std::string& why) override
    {
        // The text doubles as the flag: the waiting loop sees an interruption by this string no
        // longer being empty.
        m_interrupted = why;
        m_next.inputInterrupted(why);
    }
    int buffers() const { return m_buffers; }
    const std::string& interrupted() const { return m_interrupted; }

private:
    LiveInputListener& m_next;
    int m_buffers = 0;
    std::string m_interrupted;
};

} // namespace

int RunResponse(const CommandLine& options)
{
    const ResponseOptions parsed = ParseResponseOptions(options.response);
    if (!parsed.problem.empty())
        return Failed(parsed.problem);

    int argc = 1;
    char name[] = "ostrel";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    InputChoice input;
    CommandLine inputLine;
    if (!parsed.input.empty()) {
        inputLine.input = CommandLine::Input::Device;
        inputLine.inputName = QString::fromStdString(parsed.input);
    }
    if (const QString refused = input.Install(inputLine); !refused.isEmpty())
        return Failed(refused.toStdString());

    const std::unique_ptr<OutputBackend> outputs = MakeSoundOutput();
    std::string outputId;
    if (const QString refused = OutputChoice::Resolve(*outputs, QString::fromStdString(parsed.output), outputId);
        !refused.isEmpty())
        return Failed(refused.toStdString());
    OutputResponseDevice device([&](std::string& error) {
        return outputs->open(outputId, error, OutputResponseDevice::Latency);
    });
    CountingListener counted(device);
    HeadlessInput recorder(counted);
    if (const std::string why = recorder.start(); !why.empty())
        return Failed("the sound input cannot be used: " + why);
    // The recording must be running before the sweep plays: its start is
    // the start of the measurement's time. Each wait for events ends at the
    // latest at the next look, to see the count and the time again
    // (processEvents() with a time limit does not wait: it returns as soon
    // as nothing is pending, and a loop of it spins).
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(FirstBufferLookMs);
    while (counted.buffers() == 0 && counted.interrupted().empty() && waited.elapsed() < FirstBufferMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake.stop();
    if (!counted.interrupted().empty())
        return Failed("the sound input failed: " + counted.interrupted());
    if (counted.buffers() == 0)
        return Failed("the sound input gave nothing for " + std::to_string(FirstBufferMs / 1000) + " s.");

    const auto started = std::chrono::steady_clock::now();
    ResponseSession session(device, [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    });
    QEventLoop loop;
    session.onEnd([&loop] { loop.quit(); });
    if (const std::string refused = session.start(parsed.settings); !refused.empty())
        return Failed(refused);
    QTimer poll;
    poll.setInterval(PollMs);
    QObject::connect(&poll, &QTimer::timeout, [&session] { session.poll(); });
    poll.start();
    if (session.measuring())
        loop.exec();
    poll.stop();

    const ResponsePrintout printout = PrintResponse(session.measurement().outcome());
    std::fwrite(printout.standardOutput.data(), 1, printout.standardOutput.size(), stdout);
    std::fwrite(printout.standardError.data(), 1, printout.standardError.size(), stderr);
    // Flushed now: a leak check at exit may end the process without it.
    std::fflush(stdout);
    std::fflush(stderr);
    return printout.status;
}
