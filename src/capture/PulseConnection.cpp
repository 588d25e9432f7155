// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseConnection.h"

#include "capture/PulseCall.h"
#include "capture/PulseServerLoop.h"

#include <pulse/proplist.h>

int PulseConnection::ensure()
{
    dropIfFailed();
    if (m_context)
        return PA_OK;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ostrel");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "io.github.ostrel.Ostrel");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "io.github.ostrel.Ostrel");
    pa_proplist_sets(properties, "context.force.disable.shm", "yes");
    m_context = pa_context_new_with_proplist(m_api, "Ostrel", properties);
    pa_proplist_free(properties);
    if (!m_context)
        return PA_ERR_INTERNAL;
    m_ready = false;
    m_failed = false;
    pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
    // Never start a server of our own: no server means another backend.
    int error = PA_OK;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        error = PulseErrorOr(pa_context_errno(m_context), PA_ERR_CONNECTIONREFUSED);
    else if (m_failed) // libpulse may report a failure from inside the connect call
        error = m_error;
    if (error != PA_OK)
        drop();
    return error;
}

void PulseConnection::drop()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_ready = false;
    m_failed = false;
}

void PulseConnection::onState(pa_context* context, void* self)
{
    auto* me = static_cast<PulseConnection*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        me->m_ready = true;
        me->m_loop.connectionReady();
        return;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Every call that waits for this server fails with it; the streams
        // hear of it through their own state.
        me->m_error = PulseErrorOr(pa_context_errno(context), PA_ERR_CONNECTIONTERMINATED);
        me->m_ready = false;
        me->m_failed = true;
        me->m_loop.connectionFailed(me->m_error);
        return;
    default:
        return;
    }
}
