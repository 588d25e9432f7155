// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's sinks, as a call asks for them.

#include <pulse/context.h>
#include <pulse/introspect.h>

class PulseServerLoop;
struct PulseCall;

/// Asks the server for its default sink and then its sinks, into the call's
/// result, and finishes the call. Runs on the PulseAudio thread.
class PulseSinkList {
public:
    /// Starts asking for \a call on the ready connection \a context.
    static void ask(PulseServerLoop& loop, pa_context* context, PulseCall& call);

private:
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* call);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* call);
};
