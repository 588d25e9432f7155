// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseStream.h"

#include "capture/PulseCall.h"
#include "capture/PulseServerLoop.h"

#include <pulse/context.h>

// Follows one server stream from its opening to its end through libpulse's state callback. While
// m_opening is set, a state change answers that open call; later, a failure goes to report() if
// the stream was running. start() and stop() switch m_running and ask the server to uncork or
// cork.
PulseStream::PulseStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening)
    : m_loop(loop), m_stream(stream), m_opening(opening)
{
    pa_stream_set_state_callback(m_stream, &PulseStream::onState, this);
}

PulseStream::~PulseStream()
{
    // Callbacks go first: disconnecting changes the state, and onState() would then run on an
    // object already being destroyed.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    if (state == PA_STREAM_READY || state == PA_STREAM_CREATING)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

int PulseStream::start()
{
    if (m_failed || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return PulseErrorOr(pa_context_errno(pa_stream_get_context(m_stream)), PA_ERR_BADSTATE);
    // began() runs before m_running is set and before the uncork request is sent.
    began(Clock::now());
    m_running = true;
    cork(false);
    return PA_OK;
}

void PulseStream::stop()
{
    // Cleared first, so that a failure after the stop sets m_failed but is not reported.
    m_running = false;
    cork(true);
}

void PulseStream::cork(bool paused)
{
    if (m_failed || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    // Dropping the reference does not cancel the request; no callback is given, so nobody learns
    // its outcome.
    if (pa_operation* operation = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseStream::onState(pa_stream* stream, void* self)
{
    auto* me = static_cast<PulseStream*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        if (PulseCall* opening = me->m_opening) {
            opening->result.stream = me;
            me->m_loop.finish(*opening);
        }
        return;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        pa_context* context = pa_stream_get_context(stream);
        const int error = PulseErrorOr(pa_context_errno(context), PA_ERR_KILLED);
        me->m_failed = true;
        if (PulseCall* opening = me->m_opening) {
            me->m_loop.fail(*opening, error);
            return;
        }
        if (me->m_running) {
            // Cleared before report(), so a further end state finds the stream not running and the
            // owner is told once.
            me->m_running = false;
            // A context that is no longer ready means the connection went, not just this stream.
            const bool serverLost = pa_context_get_state(context) != PA_CONTEXT_READY;
            me->report(serverLost ? StreamFailure::ServerLost : StreamFailure::StreamFailed, error);
        }
        return;
    }
    default:
        return;
    }
}
