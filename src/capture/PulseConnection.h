// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PulseAudio thread's connection to the server.

#include <pulse/context.h>
#include <pulse/mainloop-api.h>

class PulseServerLoop;

/// The connection (pa_context): made when a call needs the server, kept
/// while it holds, and dropped once it failed, so that the next call that
/// needs the server connects afresh. Never starts a server of its own. Runs
/// on the PulseAudio thread.
class PulseConnection {
public:
    PulseConnection(PulseServerLoop& loop, pa_mainloop_api* api) : m_loop(loop), m_api(api) {}
    ~PulseConnection() { drop(); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    /// Starts connecting unless connected or connecting; PA_OK, or the
    /// error when that failed at once. Outside libpulse's callbacks.
    int ensure();
    /// Whether the server answered and the connection can be used.
    bool ready() const { return m_ready; }
    pa_context* context() const { return m_context; }
    /// Frees a connection that failed. Outside libpulse's callbacks.
    void dropIfFailed()
    {
        if (m_failed)
            drop();
    }

private:
    void drop();
    static void onState(pa_context* context, void* self);

    PulseServerLoop& m_loop;
    pa_mainloop_api* m_api;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    int m_error = 0; // why it failed
};
