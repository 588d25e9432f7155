// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseServerLoop.h"

#include "capture/PulseCall.h"
#include "capture/PulseConnection.h"
#include "capture/PulsePlaybackStream.h"
#include "capture/PulseRecordStream.h"
#include "capture/PulseSinkList.h"
#include "capture/PulseSourceList.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace {

// Runs the PulseAudio thread as one endless loop: take calls, dispatch libpulse's events, free
// doomed streams, serve the rest, sleep. Calls that need the server are kept in m_pending until
// the connection is ready and advance() takes them on; every answer, failures included, leaves
// through finish(). Streams no longer wanted are marked doomed and deleted later by reapDoomed(),
// outside libpulse's dispatch. clampedCount() fits a wait into an int, and a time already past
// becomes 0.
int clampedCount(std::int64_t count, std::int64_t most)
{
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, most));
}

} // namespace

PulseServerLoop::PulseServerLoop(TimedCalls& calls) : m_calls(calls) {}

// Defined here, where PulseConnection is a complete type, as its unique_ptr needs.
PulseServerLoop::~PulseServerLoop() = default;

void PulseServerLoop::run()
{
    // Linux takes at most 15 characters for a thread name.
    pthread_setname_np(pthread_self(), "ostrel-pulse");
    // The audio thread of both directions: a busy machine must not starve
    // it, or the output runs dry. Real-time scheduling where the system
    // allows it (root, or an RLIMIT_RTPRIO), at the lowest real-time
    // priority; otherwise it stays an ordinary thread. It never spins: it
    // sleeps in poll between pieces of work.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    m_mainloop = pa_mainloop_new();
    m_api = pa_mainloop_get_api(m_mainloop);
    m_connection = std::make_unique<PulseConnection>(*this, m_api);
    // Wakes a blocking poll of the main loop when a call comes.
    m_api->io_new(
        m_api, m_calls.inboxFd(), PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* calls) {
            // Only clears the wake-up; the calls themselves are taken at the top of the loop.
            static_cast<TimedCalls*>(calls)->clearInbox();
        },
        &m_calls);
    // The order matters: calls go first so a start or stop counts in this turn, and reaping comes
    // after dispatching so that streams doomed by a callback are gone before any is served.
    for (;;) {
        takeCalls();
        dispatchPending();
        reapDoomed();
        const Clock::duration wait = serveStreams(Clock::now());
        // A call that came while libpulse was served may have had its
        // wake-up read there: take it before sleeping.
        if (m_calls.hasCalls())
            continue;
        // The main loop is polled when an answer is awaited, nothing runs or a running stream
        // needs the server. Otherwise only the inbox and the deadline end the sleep.
        if (!m_pending.empty() || !anyRunning() || anyNeedsServer())
            waitForServerOrCall(wait);
        else
            waitForCall(wait);
    }
}

// --- Calls --------------------------------------------------------------------

void PulseServerLoop::takeCalls()
{
    // The static cast relies on every call sent through m_calls being a PulseCall.
    m_calls.takeCalls(
        [this](std::shared_ptr<TimedCalls::Call> call) { handle(std::static_pointer_cast<PulseCall>(std::move(call))); });
}

void PulseServerLoop::handle(std::shared_ptr<PulseCall> call)
{
    // libpulse's callbacks get only the call as user data and find the loop through it.
    call->loop = this;
    switch (call->kind) {
    case PulseCall::Kind::Connect:
    case PulseCall::Kind::ListSources:
    case PulseCall::Kind::OpenRecord:
    case PulseCall::Kind::ListSinks:
    case PulseCall::Kind::OpenPlayback:
        if (const int error = m_connection->ensure(); error != PA_OK) {
            fail(*call, error);
            return;
        }
        // Listed before it advances, so that finish() can remove it again. If the connection is
        // not ready yet, connectionReady() picks it up from the list.
        m_pending.push_back(call);
        if (m_connection->ready())
            advance(*call);
        return;
    case PulseCall::Kind::Start:
        // Starting without a stream is an error, while Stop and Close without one succeed.
        if (const int error = call->stream ? call->stream->start() : PA_ERR_BADSTATE; error != PA_OK)
            fail(*call, error);
        else
            finish(*call);
        return;
    case PulseCall::Kind::Stop:
        if (call->stream)
            call->stream->stop();
        finish(*call);
        return;
    case PulseCall::Kind::Close:
        if (call->stream)
            destroy(call->stream);
        finish(*call);
        return;
    }
}

void PulseServerLoop::finish(PulseCall& call)
{
    // A call can get here twice, for example when libpulse fails it inside a connect that then
    // fails too. The first answer stands.
    if (call.finished)
        return;
    call.finished = true;
    if (call.operation) {
        // Once cancelled, the operation no longer runs its callback, which would use a call that
        // may be gone.
        pa_operation_cancel(call.operation);
        pa_operation_unref(call.operation);
        call.operation = nullptr;
    }
    // Held here until answered: the pending list may hold its last reference.
    std::shared_ptr<PulseCall> held;
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                      [&call](const std::shared_ptr<PulseCall>& p) { return p.get() == &call; });
    if (pending != m_pending.end()) {
        held = std::move(*pending);
        m_pending.erase(pending);
    }
    if (PulseStream* made = call.opened) {
        // The stream this open made no longer waits for it; it goes unless
        // the open gives it to its caller.
        made->openingEnded();
        if (call.result.stream != made)
            made->doom();
        call.opened = nullptr;
    }
    m_calls.finish(call);
}

void PulseServerLoop::fail(PulseCall& call, int error)
{
    call.result.error = PulseErrorOr(error, PA_ERR_UNKNOWN);
    finish(call);
}

void PulseServerLoop::advance(PulseCall& call)
{
    // Keeps connectionReady() from advancing the same call twice.
    call.begun = true;
    switch (call.kind) {
    case PulseCall::Kind::Connect:
        finish(call);
        return;
    case PulseCall::Kind::OpenRecord:
        // The default device or a named source can be opened at once. A device known only by its
        // number needs the source list first, so it falls through.
        if (call.deviceId == WAVE_MAPPER || !call.source.empty()) {
            openRecord(call, call.source);
            return;
        }
        [[fallthrough]];
    case PulseCall::Kind::ListSources:
        PulseSourceList::ask(*this, m_connection->context(), call);
        return;
    case PulseCall::Kind::ListSinks:
        PulseSinkList::ask(*this, m_connection->context(), call);
        return;
    case PulseCall::Kind::OpenPlayback:
        openPlayback(call);
        return;
    default:
        return;
    }
}

void PulseServerLoop::openRecord(PulseCall& call, const std::string& source)
{
    int error = PA_OK;
    PulseStream* stream =
        PulseRecordStream::connect(*this, m_connection->context(), call.format, source, call.gate, &call, error);
    waitForReady(call, stream, error);
}

void PulseServerLoop::openPlayback(PulseCall& call)
{
    int error = PA_OK;
    PulseStream* stream = PulsePlaybackStream::connect(*this, m_connection->context(), call.sink, call.latency,
                                                       call.playbackGate, &call, error);
    waitForReady(call, stream, error);
}

void PulseServerLoop::waitForReady(PulseCall& call, PulseStream* stream, int error)
{
    if (!stream) {
        fail(call, error);
        return;
    }
    // Listed even if the call has already ended, because reapDoomed() deletes only streams it
    // finds here.
    m_streams.push_back(stream);
    if (call.finished) {
        // libpulse failed it from inside the connect call.
        stream->openingEnded();
        stream->doom();
        return;
    }
    call.opened = stream;
}

void PulseServerLoop::connectionReady()
{
    // A copy, since advance() may finish a call and erase it from m_pending during the loop. It
    // also keeps each call alive until its turn.
    const std::vector<std::shared_ptr<PulseCall>> waiting = m_pending;
    for (const std::shared_ptr<PulseCall>& call : waiting)
        if (!call->finished && !call->begun)
            advance(*call);
}

void PulseServerLoop::connectionFailed(int error)
{
    // Copied for the same reason: fail() removes each call from m_pending.
    const std::vector<std::shared_ptr<PulseCall>> waiting = m_pending;
    for (const std::shared_ptr<PulseCall>& call : waiting)
        fail(*call, error);
}

// --- Streams --------------------------------------------------------------------

void PulseServerLoop::destroy(PulseStream* stream)
{
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
    // An open call still waiting for this stream is failed before the delete, because finish() may
    // still call openingEnded() and doom() on it.
    if (PulseCall* opening = stream->opening())
        fail(*opening, PA_ERR_KILLED);
    delete stream;
}

void PulseServerLoop::reapDoomed()
{
    // destroy() moves the next stream into slot i, so i advances only when nothing was removed.
    // With the second of three doomed, i stays 1 and then meets the former third.
    for (std::size_t i = 0; i < m_streams.size();) {
        if (m_streams[i]->doomed())
            destroy(m_streams[i]);
        else
            ++i;
    }
    m_connection->dropIfFailed();
}

PulseServerLoop::Clock::duration PulseServerLoop::serveStreams(Clock::time_point now)
{
    Clock::duration wait = Clock::duration::max();
    for (PulseStream* stream : m_streams)
        if (stream->inService())
            wait = std::min(wait, stream->serve(now));
    return wait;
}

bool PulseServerLoop::anyRunning() const
{
    return std::any_of(m_streams.begin(), m_streams.end(), [](const PulseStream* s) { return s->running(); });
}

bool PulseServerLoop::anyNeedsServer() const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [](const PulseStream* s) { return s->running() && s->needsServerWhileRunning(); });
}

// --- Waiting ----------------------------------------------------------------------

void PulseServerLoop::dispatchPending()
{
    // Ends when nothing was dispatched or on an error. The cap keeps a flood of events from
    // holding up the streams for good.
    for (int i = 0; i < 4096; ++i)
        if (pa_mainloop_iterate(m_mainloop, 0, nullptr) <= 0)
            break;
}

void PulseServerLoop::waitForServerOrCall(Clock::duration wait)
{
    // -1 waits without a time limit, for when no stream has a deadline.
    int timeoutUs = -1;
    // Rounded up so the thread does not wake just before the deadline: 1.2 µs becomes 2. A wait
    // cut to 60 s merely costs one extra turn of the loop.
    if (wait != Clock::duration::max())
        timeoutUs = clampedCount(std::chrono::ceil<std::chrono::microseconds>(wait).count(), 60'000'000);
    if (pa_mainloop_prepare(m_mainloop, timeoutUs) < 0)
        return;
    if (pa_mainloop_poll(m_mainloop) < 0)
        return;
    pa_mainloop_dispatch(m_mainloop);
}

void PulseServerLoop::waitForCall(Clock::duration wait)
{
    // poll() counts in milliseconds, so 4.2 ms becomes 5. This wait bypasses the main loop and its
    // inbox event, so the inbox is cleared here.
    pollfd descriptor{m_calls.inboxFd(), POLLIN, 0};
    if (::poll(&descriptor, 1, clampedCount(std::chrono::ceil<std::chrono::milliseconds>(wait).count(), 60'000)) > 0)
        m_calls.clearInbox();
}
