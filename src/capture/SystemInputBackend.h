// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's sound inputs: through a PulseAudio server when one is there,
// else through PortAudio.

#include "capture/BackendChoice.h"
#include "capture/WaveInBackend.h"

#include <memory>
#include <string>
#include <vector>

class PortAudioBackend;
class PulseAudioBackend;

/// Records through the PulseAudio backend or the PortAudio backend
/// (BackendChoice), chosen at the first use and, while it is PortAudio, again
/// each time the devices are counted, listed or opened. A device chosen names
/// a device of the backend in use; a change of backend goes back to the
/// default input.
class SystemInputBackend : public WaveInBackend {
public:
    SystemInputBackend();
    ~SystemInputBackend() override;

    UINT deviceCount() override;
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
    /// The text of a code of either backend.
    std::string errorText(MMRESULT code) const override;
    std::vector<InputDevice> inputDevices(std::string* error = nullptr) override;
    void chooseInputDevice(const std::string& id) override;
    std::string chosenInputDevice() const override;

    /// Whether it records through a PulseAudio server, as chosen last (the
    /// choice is made first if it never was).
    bool usesServer();

private:
    BackendChoice<WaveInBackend, PulseAudioBackend, PortAudioBackend> m_choice;
};
