// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseSourceList.h"

#include "capture/PulseCall.h"
#include "capture/PulseServerLoop.h"

#include <pulse/introspect.h>

// Asks a PulseAudio server for its sources in two chained requests, first the server's info, then
// the list. Each reply arrives in a callback that gets the PulseCall back as user data, and the
// call carries the pending operation, the default source's name and the growing result. The call
// ends in finish(), fail() or openRecord().
void PulseSourceList::ask(PulseServerLoop& loop, pa_context* context, PulseCall& call)
{
    call.operation = pa_context_get_server_info(context, &PulseSourceList::onServerInfo, &call);
    if (!call.operation)
        loop.fail(call, pa_context_errno(context));
}

void PulseSourceList::onServerInfo(pa_context* context, const pa_server_info* info, void* userData)
{
    auto& call = *static_cast<PulseCall*>(userData);
    PulseServerLoop& loop = *call.loop;
    // The call has one slot for an operation, so this one is released before the next request
    // overwrites the pointer.
    pa_operation_unref(call.operation);
    call.operation = nullptr;
    if (!info) {
        loop.fail(call, pa_context_errno(context));
        return;
    }
    if (info->default_source_name)
        call.defaultSource = info->default_source_name;
    call.operation = pa_context_get_source_info_list(context, &PulseSourceList::onSourceInfo, &call);
    if (!call.operation)
        loop.fail(call, pa_context_errno(context));
}

void PulseSourceList::onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* userData)
{
    auto& call = *static_cast<PulseCall*>(userData);
    PulseServerLoop& loop = *call.loop;
    // Runs once per source with eol 0; a positive eol ends the list and a negative one means the
    // request failed.
    if (eol == 0 && info) {
        call.result.sources.push_back({info->name ? info->name : "", info->description ? info->description : "",
                                       info->monitor_of_sink != PA_INVALID_INDEX, false});
        return;
    }
    pa_operation_unref(call.operation);
    call.operation = nullptr;
    if (eol < 0) {
        loop.fail(call, pa_context_errno(context));
        return;
    }
    for (PulseAudioSource& source : call.result.sources)
        source.isDefault = source.name == call.defaultSource;
    if (call.kind == PulseCall::Kind::ListSources) {
        loop.finish(call);
        return;
    }
    // An open by number: the source of that number, by its name.
    if (call.deviceId >= call.result.sources.size()) {
        // Numbers count from 0 in the server's order: with three sources, 2 is the last and 3 is a
        // bad device.
        call.result.badDevice = true;
        loop.finish(call);
        return;
    }
    // Copied, since clear() destroys the string it comes from.
    const std::string name = call.result.sources[call.deviceId].name;
    call.result.sources.clear();
    loop.openRecord(call, name);
}
