// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The server's sources, as a call asks for them.

#include <pulse/context.h>
#include <pulse/introspect.h>

class PulseServerLoop;
struct PulseCall;

/// Asks the server for its default source and then its sources, into the
/// call's result; a listing call is then finished, an open by number goes on
/// to open the source of that number. Runs on the PulseAudio thread.
class PulseSourceList {
public:
    /// Starts asking for \a call on the ready connection \a context.
    static void ask(PulseServerLoop& loop, pa_context* context, PulseCall& call);

private:
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* call);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* call);
};
