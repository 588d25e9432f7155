// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's sound inputs: through a PulseAudio server when one is there,
// else through PortAudio.

#include "capture/WaveInBackend.h"

#include <memory>
#include <string>
#include <vector>

class PortAudioBackend;
class PulseAudioBackend;

/// Records through the PulseAudio backend when a server answers (or is there
/// but stuck: then that backend says so), else through the PortAudio
/// backend. The choice is made at the first use (waiting at most
/// PulseAudioBackend::ProbeLimit) and, while it is PortAudio, made again each
/// time the devices are counted, listed or opened: a server that starts
/// later is picked up. Both backends live as long as this one, so a stream
/// goes on through the one that opened it. A device chosen names a device
/// of the backend in use; a change of backend goes back to the default
/// input.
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
    /// The backend to use now, chosen again while it is PortAudio.
    WaveInBackend& choose();

    std::unique_ptr<PulseAudioBackend> m_pulseAudio;
    std::unique_ptr<PortAudioBackend> m_portAudio;
    WaveInBackend* m_current = nullptr;
};
