// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output through a PulseAudio server (PulseAudio itself, or
// PipeWire's PulseAudio server): its sinks played to natively through
// libpulse, on the same thread of ours that records.

#include "capture/OutputBackend.h"
#include "capture/PulseAudioThread.h"

#include <chrono>
#include <string>
#include <vector>

/// Lists the PulseAudio server's sinks and opens playback streams on them.
/// Every call goes to the PulseAudio thread (see PulseAudioThread) and waits
/// at most a time limit, as the input's do: a server that stops answering
/// costs the window one bounded wait, and then calls that need its answer
/// fail at once until it answers again.
class PulseAudioOutput : public OutputBackend {
public:
    /// How long listing or opening may take before the server counts as
    /// not answering.
    static constexpr std::chrono::milliseconds OpenLimit{1500};
    /// How long starting, stopping or closing a stream may take.
    static constexpr std::chrono::milliseconds StopLimit{400};

    /// The sinks as devices: the id is the server's name for the sink, the
    /// name its description.
    std::vector<OutputDevice> outputDevices(std::string* error = nullptr) override;
    std::unique_ptr<OutputStream> open(const std::string& id, std::string& error,
                                       std::chrono::milliseconds latency = DefaultLatency) override;

    /// The server's sinks in its order, the default marked. Empty when the
    /// server cannot be asked, and \a error (if given) says why.
    static std::vector<PulseAudioSink> sinks(std::string* error = nullptr);
};
