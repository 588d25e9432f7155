// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Calls to the thread that talks to the sound system, each waited for at
// most a time limit: a sound server that stops answering holds up that
// thread, never the caller's. While a call whose caller gave up is still
// unfinished, the line counts as stuck and new calls are refused at once.

#include "capture/WakeUpFd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

/// The calls from the window's thread (or any other) to one serving thread:
/// a lock-free inbox, the wait with its time limit, and the rule that a line
/// with an abandoned call refuses new ones. The serving thread takes calls
/// when inboxFd() is readable and finishes each, at once or later; it never
/// blocks or locks here, so it may be an audio thread.
class TimedCalls {
public:
    /// How a call went, as its caller sees it.
    enum class Outcome {
        Done,     ///< finished in time; the call holds its answer
        TimedOut, ///< not finished in time: left to the serving thread, undone when it finishes
        Refused,  ///< not sent: the line is stuck (or out of descriptors)
    };
    /// Whether a call is refused while the line is stuck.
    enum class Admission {
        RefuseWhileStuck, ///< a call that needs the sound system's answer
        Always,           ///< a call the serving thread finishes without the sound system
    };

    /// One call: a subclass holds what it asks and what it answers. The
    /// caller writes the question before the call and reads the answer after
    /// a Done; the serving thread owns it in between.
    class Call {
    public:
        Call() = default;
        virtual ~Call() = default;
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    protected:
        /// Serving thread, from finish(): the caller gave up before the call
        /// was finished, so nobody takes what it made; release that.
        virtual void undo() {}

    private:
        friend class TimedCalls;
        enum State : int { Pending, Finished, Abandoned };
        std::atomic<int> m_state{Pending};
        WakeUpFd m_reply;                 // signalled when the call is finished
        Call* m_next = nullptr;           // the inbox's link
        std::shared_ptr<Call> m_inInbox;  // the inbox's own reference
    };

    TimedCalls() = default;
    /// Drops the calls never taken.
    ~TimedCalls();
    TimedCalls(const TimedCalls&) = delete;
    TimedCalls& operator=(const TimedCalls&) = delete;

    // --- The caller's side (any thread but the serving one) ---------------

    /// Sends \a call and waits at most \a limit for it to be finished.
    Outcome call(const std::shared_ptr<Call>& call, std::chrono::milliseconds limit,
                 Admission admission = Admission::RefuseWhileStuck);
    /// Sends \a call without waiting; never refused.
    void post(std::shared_ptr<Call> call);
    /// True while a call whose caller gave up is not finished.
    bool stuck() const { return m_abandoned.load(std::memory_order_acquire) > 0; }
    /// Calls whose callers gave up waiting, since the line was made.
    std::uint64_t timeOuts() const { return m_timeOuts.load(std::memory_order_relaxed); }

    // --- The serving thread's side -----------------------------------------

    /// Readable when calls were sent; clear it with clearInbox() before
    /// taking them.
    int inboxFd() const { return m_inboxWake.fd(); }
    void clearInbox() const noexcept { m_inboxWake.clear(); }
    /// Whether calls wait to be taken.
    bool hasCalls() const noexcept { return m_inbox.load(std::memory_order_acquire) != nullptr; }
    /// Hands every call sent so far to \a take, oldest first, as a
    /// std::shared_ptr<Call>; the serving thread keeps it until it finishes
    /// the call. Serving thread.
    template <typename Take>
    void takeCalls(Take&& take)
    {
        Call* ordered = takeAll();
        while (ordered) {
            Call* next = ordered->m_next;
            ordered->m_next = nullptr;
            std::shared_ptr<Call> held = std::move(ordered->m_inInbox);
            take(std::move(held));
            ordered = next;
        }
    }
    /// Finishes \a call: a caller that still waits gets Done and its answer.
    /// If the caller gave up, \a call's undo() runs here and the line is no
    /// longer held by it. Returns whether the caller takes the answer. A call
    /// is finished once; later finishes do nothing. Serving thread.
    bool finish(Call& call);

private:
    /// The inbox's calls in the order they were sent.
    Call* takeAll() noexcept;

    std::atomic<Call*> m_inbox{nullptr};
    WakeUpFd m_inboxWake;
    std::atomic<int> m_abandoned{0};
    std::atomic<std::uint64_t> m_timeOuts{0};
};
