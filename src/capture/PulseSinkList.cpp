// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseSinkList.h"

#include "capture/PulseCall.h"
#include "capture/PulseServerLoop.h"

// Fills a call's sink list in two chained requests: the server info gives the default sink's name,
// then each sink arrives in its own callback until the end marker, when the default is marked and
// the call finished. call.operation holds the request under way, so finish() can cancel it.
void PulseSinkList::ask(PulseServerLoop& loop, pa_context* context, PulseCall& call)
{
    call.operation = pa_context_get_server_info(context, &PulseSinkList::onServerInfo, &call);
    if (!call.operation)
        loop.fail(call, pa_context_errno(context));
}

void PulseSinkList::onServerInfo(pa_context* context, const pa_server_info* info, void* userData)
{
    auto& call = *static_cast<PulseCall*>(userData);
    PulseServerLoop& loop = *call.loop;
    // This request is done; its reference goes before the next one takes the field or fail() would
    // cancel it.
    pa_operation_unref(call.operation);
    call.operation = nullptr;
    if (!info) {
        loop.fail(call, pa_context_errno(context));
        return;
    }
    if (info->default_sink_name)
        call.defaultSink = info->default_sink_name;
    call.operation = pa_context_get_sink_info_list(context, &PulseSinkList::onSinkInfo, &call);
    if (!call.operation)
        loop.fail(call, pa_context_errno(context));
}

void PulseSinkList::onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* userData)
{
    auto& call = *static_cast<PulseCall*>(userData);
    PulseServerLoop& loop = *call.loop;
    if (eol == 0 && info) {
        call.result.sinks.push_back({info->name ? info->name : "", info->description ? info->description : "", false});
        return;
    }
    // Reached once, at the end of the list (positive eol) or on an error (negative).
    pa_operation_unref(call.operation);
    call.operation = nullptr;
    if (eol < 0) {
        loop.fail(call, pa_context_errno(context));
        return;
    }
    for (PulseAudioSink& sink : call.result.sinks)
        sink.isDefault = sink.name == call.defaultSink;
    loop.finish(call);
}
