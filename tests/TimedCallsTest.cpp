// SPDX-License-Identifier: GPL-3.0-or-later
// The timed calls to the sound system's thread and the callback gate, with a
// real serving thread and a real audio-side thread. In the ThreadSanitizer
// build (label "threads") any data race between the caller, the serving
// thread and the audio side fails it.

#include "capture/CallbackGate.h"
#include "capture/TimedCalls.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = TimedCalls::Outcome;
using Admission = TimedCalls::Admission;

/// A call that asks for a number and is answered with its double; "held"
/// calls stay unfinished until the test lets them go.
class NumberCall : public TimedCalls::Call {
public:
    explicit NumberCall(int question, bool held = false) : question(question), held(held) {}
    const int question;
    const bool held;
    int answer = 0;       // the serving thread's until the call is finished
    bool undone = false;  // the serving thread's; read once the line is free

protected:
    void undo() override { undone = true; }
};

/// The serving thread: takes calls as they come, answers the others at once
/// and keeps the held ones until release().
class Server {
public:
    explicit Server(TimedCalls& calls) : m_calls(calls), m_thread([this] { run(); }) {}
    ~Server()
    {
        m_stop = true;
        m_thread.join();
    }
    /// Finishes the held calls (on the serving thread, at its next turn).
    void release() { m_release = true; }
    /// The questions in the order they were taken.
    std::vector<int> taken()
    {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }

private:
    void run()
    {
        std::vector<std::shared_ptr<NumberCall>> held;
        while (!m_stop) {
            pollfd descriptor{m_calls.inboxFd(), POLLIN, 0};
            ::poll(&descriptor, 1, 5);
            m_calls.clearInbox();
            m_calls.takeCalls([&](std::shared_ptr<TimedCalls::Call> call) {
                auto number = std::static_pointer_cast<NumberCall>(std::move(call));
                {
                    std::lock_guard lock(m_mutex);
                    m_taken.push_back(number->question);
                }
                if (number->held) {
                    held.push_back(std::move(number));
                    return;
                }
                number->answer = 2 * number->question;
                m_calls.finish(*number);
            });
            if (m_release.exchange(false)) {
                for (const auto& call : held) {
                    call->answer = 2 * call->question;
                    m_calls.finish(*call);
                    m_calls.finish(*call); // a second finish changes nothing
                }
                held.clear();
            }
        }
        for (const auto& call : held)
            m_calls.finish(*call);
    }

    TimedCalls& m_calls;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_release{false};
    std::mutex m_mutex; // the test's own bookkeeping, not the line's
    std::vector<int> m_taken;
    std::thread m_thread;
};

/// Waits, without a time limit that could fail the test on a slow machine,
/// until \a done; gives up after a minute.
template <typename Done>
bool Eventually(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return done();
}

} // namespace

TEST(TimedCalls, ACallAnsweredInTimeIsDoneWithItsAnswer)
{
    TimedCalls calls;
    Server server(calls);
    for (int question : {1, 7, -3}) {
        auto call = std::make_shared<NumberCall>(question);
        ASSERT_EQ(calls.call(call, 60s), Outcome::Done);
        EXPECT_EQ(call->answer, 2 * question);
        EXPECT_FALSE(call->undone);
    }
    EXPECT_FALSE(calls.stuck());
    EXPECT_EQ(calls.timeOuts(), 0u);
}

TEST(TimedCalls, AStuckCallTimesOutThenNewCallsAreRefusedUntilItEndsAndIsUndone)
{
    TimedCalls calls;
    Server server(calls);
    auto stuck = std::make_shared<NumberCall>(5, /*held*/ true);
    EXPECT_EQ(calls.call(stuck, 20ms), Outcome::TimedOut);
    EXPECT_TRUE(calls.stuck());
    EXPECT_EQ(calls.timeOuts(), 1u);

    // What needs the sound system is refused without being sent; what the
    // serving thread finishes by itself still goes through.
    auto refused = std::make_shared<NumberCall>(6);
    EXPECT_EQ(calls.call(refused, 60s), Outcome::Refused);
    auto admitted = std::make_shared<NumberCall>(8);
    EXPECT_EQ(calls.call(admitted, 60s, Admission::Always), Outcome::Done);
    EXPECT_EQ(admitted->answer, 16);
    EXPECT_EQ(calls.timeOuts(), 1u) << "a refused call does not wait";

    // The stuck call ends late: nobody takes its answer, so it is undone,
    // and only then is the line free again.
    server.release();
    ASSERT_TRUE(Eventually([&] { return !calls.stuck(); }));
    EXPECT_TRUE(stuck->undone);
    auto after = std::make_shared<NumberCall>(9);
    EXPECT_EQ(calls.call(after, 60s), Outcome::Done);
    EXPECT_EQ(after->answer, 18);
    EXPECT_FALSE(after->undone);
    EXPECT_EQ(server.taken(), (std::vector<int>{5, 8, 9})) << "the refused call was never sent";
}

TEST(TimedCalls, PostedCallsAreServedInTheOrderTheyWereSent)
{
    TimedCalls calls;
    Server server(calls);
    std::vector<std::shared_ptr<NumberCall>> posted;
    for (int question = 1; question <= 50; ++question) {
        posted.push_back(std::make_shared<NumberCall>(question));
        calls.post(posted.back());
    }
    // A waited call after them is answered after all of them.
    auto last = std::make_shared<NumberCall>(51);
    ASSERT_EQ(calls.call(last, 60s), Outcome::Done);
    std::vector<int> expected;
    for (int question = 1; question <= 51; ++question)
        expected.push_back(question);
    EXPECT_EQ(server.taken(), expected);
}

TEST(TimedCalls, ManyCallersAndAStuckCallAtOnce)
{
    TimedCalls calls;
    Server server(calls);
    std::atomic<int> done{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto call = std::make_shared<NumberCall>(1000 * t + i);
                const Outcome outcome = calls.call(call, 60s, Admission::Always);
                done += outcome == Outcome::Done;
                wrong += outcome == Outcome::Done && call->answer != 2 * call->question;
            }
        });
    }
    auto stuck = std::make_shared<NumberCall>(-1, /*held*/ true);
    EXPECT_EQ(calls.call(stuck, 1ms), Outcome::TimedOut);
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(done, 800);
    EXPECT_EQ(wrong, 0);
    server.release();
    ASSERT_TRUE(Eventually([&] { return !calls.stuck(); }));
    EXPECT_TRUE(stuck->undone);
}

// --- The callback gate --------------------------------------------------------

namespace {

/// What the audio side writes into: plain memory, so that a use after
/// detach() is a data race ThreadSanitizer reports, and a count the test
/// checks.
struct Target {
    long writes = 0;
};

} // namespace

TEST(CallbackGate, NoAudioSideUseOfTheTargetOutlivesADetach)
{
    CallbackGate<Target> gate;
    std::atomic<bool> running{true};
    std::atomic<long> entered{0};
    // The audio side comes in as often as it can, but hands its core back
    // between uses, as a callback returns to the sound system. Without that,
    // valgrind, which runs one thread at a time and switches after a fixed
    // count of blocks, could stop it inside the gate at every switch: the
    // owner's detach() then never saw it out (it once spun for minutes).
    std::thread audio([&] {
        while (running.load(std::memory_order_relaxed)) {
            if (Target* target = gate.enter()) {
                ++target->writes;
                entered.fetch_add(1, std::memory_order_relaxed);
            }
            gate.leave();
            std::this_thread::yield();
        }
    });
    long attached = 0;
    for (int round = 0; round < 1000; ++round) {
        auto target = std::make_unique<Target>();
        gate.attach(target.get());
        const long before = entered.load();
        // Let the audio side in at least once on some rounds.
        while (round % 10 == 0 && entered.load() == before)
            std::this_thread::yield();
        gate.detach();
        // The target is the owner's alone again: read, change and free it.
        const long writes = target->writes;
        target->writes = -1;
        attached += writes;
        target.reset();
    }
    running = false;
    audio.join();
    EXPECT_EQ(attached, entered.load()) << "every use of a target fell inside its attachment";
    EXPECT_GE(attached, 100) << "the audio side came in at least once every tenth round";
}

TEST(CallbackGate, TheFirstFailureReportedStaysUntilCleared)
{
    struct Case {
        std::vector<std::pair<StreamFailure, int>> reports;
        StreamFailure failure;
        int detail;
    };
    const Case cases[] = {
        {{}, StreamFailure::None, 0},
        {{{StreamFailure::Silent, 0}}, StreamFailure::Silent, 0},
        {{{StreamFailure::ServerLost, 6}, {StreamFailure::Silent, 0}}, StreamFailure::ServerLost, 6},
        {{{StreamFailure::Ended, -9999}, {StreamFailure::StreamFailed, 9}}, StreamFailure::Ended, -9999},
    };
    for (const Case& c : cases) {
        CallbackGate<Target> gate;
        std::thread audio([&] {
            for (const auto& [failure, detail] : c.reports)
                gate.reportFailure(failure, detail);
        });
        audio.join();
        EXPECT_EQ(gate.failure(), c.failure) << c.reports.size() << " reports";
        EXPECT_EQ(gate.failureDetail(), c.detail) << c.reports.size() << " reports";
        gate.clearFailure();
        EXPECT_EQ(gate.failure(), StreamFailure::None);
    }
}
