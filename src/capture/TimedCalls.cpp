// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/TimedCalls.h"

namespace {
using Clock = std::chrono::steady_clock;
}

// A call in the inbox holds a reference to itself in m_inInbox, so it would never be freed. Taking
// it moves that reference into the lambda's argument, which drops it.
TimedCalls::~TimedCalls()
{
    takeCalls([](std::shared_ptr<Call>) {});
}

void TimedCalls::post(std::shared_ptr<Call> call)
{
    Call* raw = call.get();
    raw->m_inInbox = std::move(call);
    Call* head = m_inbox.load(std::memory_order_relaxed);
    do {
        // On a lost race compare_exchange_weak reloads head, so the link is set again. The release
        // order makes the question and the link visible to takeAll().
        raw->m_next = head;
    } while (!m_inbox.compare_exchange_weak(head, raw, std::memory_order_release, std::memory_order_relaxed));
    m_inboxWake.signal();
}

TimedCalls::Outcome TimedCalls::call(const std::shared_ptr<Call>& call, std::chrono::milliseconds limit,
                                     Admission admission)
{
    if (admission == Admission::RefuseWhileStuck && stuck())
        return Outcome::Refused;
    if (!call->m_reply.valid() || !m_inboxWake.valid())
        return Outcome::Refused;
    post(call);
    // Fixed once, so early wake-ups do not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + limit;
    while (call->m_state.load(std::memory_order_acquire) == Call::Pending) {
        // Rounded up: with 0.4 ms left it waits 1 ms, where rounding down would give up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        call->m_reply.wait(static_cast<int>(left));
    }
    // Counted before the call is marked, so that stuck() holds from the
    // moment the serving thread can see the call abandoned.
    m_abandoned.fetch_add(1, std::memory_order_acq_rel);
    int expected = Call::Pending;
    // This exchange and the one in finish() compete for Pending, and one of them wins. If the
    // serving thread was first, the answer is there and the count is taken back.
    if (call->m_state.compare_exchange_strong(expected, Call::Abandoned, std::memory_order_acq_rel)) {
        m_timeOuts.fetch_add(1, std::memory_order_relaxed);
        return Outcome::TimedOut;
    }
    m_abandoned.fetch_sub(1, std::memory_order_acq_rel);
    return Outcome::Done;
}

bool TimedCalls::finish(Call& call)
{
    int expected = Call::Pending;
    if (call.m_state.compare_exchange_strong(expected, Call::Finished, std::memory_order_acq_rel)) {
        call.m_reply.signal();
        return true;
    }
    // The failed exchange left the real state in expected. A call already Finished falls through,
    // so undo() does not run twice.
    if (expected == Call::Abandoned) {
        call.m_state.store(Call::Finished, std::memory_order_relaxed);
        // Undone before the line is free again: a new call finds nothing
        // of the old one left.
        call.undo();
        m_abandoned.fetch_sub(1, std::memory_order_acq_rel);
    }
    return false;
}

TimedCalls::Call* TimedCalls::takeAll() noexcept
{
    // The inbox is newest first. After A, B and C were sent it reads C, B, A, and moving each to
    // the front of ordered gives A, B, C.
    Call* list = m_inbox.exchange(nullptr, std::memory_order_acquire);
    Call* ordered = nullptr;
    while (list) {
        Call* next = list->m_next;
        list->m_next = ordered;
        ordered = list;
        list = next;
    }
    return ordered;
}
