// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's sound output: through a PulseAudio server when one is there,
// else through PortAudio.

#include "capture/BackendChoice.h"
#include "capture/OutputBackend.h"

#include <memory>
#include <string>
#include <vector>

class PortAudioOutput;
class PulseAudioOutput;

/// Plays through the PulseAudio output or the PortAudio output, chosen as
/// the input's SystemInputBackend chooses (BackendChoice): at the first use,
/// and again at each listing or opening while it is PortAudio. A device id
/// names a device of the backend that listed it; after a change of backend
/// it opens the default device.
class SystemOutputBackend : public OutputBackend {
public:
    SystemOutputBackend();
    ~SystemOutputBackend() override;

    std::vector<OutputDevice> outputDevices(std::string* error = nullptr) override;
    std::unique_ptr<OutputStream> open(const std::string& id, std::string& error,
                                       std::chrono::milliseconds latency = DefaultLatency) override;

    /// Whether it plays through a PulseAudio server, as chosen last (the
    /// choice is made first if it never was).
    bool usesServer();

private:
    BackendChoice<OutputBackend, PulseAudioOutput, PortAudioOutput> m_choice;
    OutputBackend* m_listed = nullptr; // the backend of the last listing
};
