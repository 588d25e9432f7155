// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output of the sound system without a PulseAudio server: the
// default (or a chosen) output device through PortAudio.

#include "capture/OutputBackend.h"

#include <chrono>
#include <string>
#include <vector>

/// Lists PortAudio's output devices and opens streams on them. Every
/// PortAudio call runs on the PortAudio worker thread and is waited for at
/// most a time limit, as the input's are. Listing reads the devices afresh;
/// a device is known by its name, so that it is found again after the list
/// changed. PortAudio stays initialised while this backend lives.
class PortAudioOutput : public OutputBackend {
public:
    /// How long listing, opening or starting may take before the sound
    /// system counts as not answering.
    static constexpr std::chrono::milliseconds OpenLimit{1500};
    /// How long stopping or closing a stream may take.
    static constexpr std::chrono::milliseconds StopLimit{400};

    PortAudioOutput();
    ~PortAudioOutput() override;
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    /// The devices that play; their ids are their names.
    std::vector<OutputDevice> outputDevices(std::string* error = nullptr) override;
    std::unique_ptr<OutputStream> open(const std::string& id, std::string& error,
                                       std::chrono::milliseconds latency = DefaultLatency) override;
};
