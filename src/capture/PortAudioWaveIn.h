// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture backend of the program: the default (or a chosen) input device
// through PortAudio, 16-bit interleaved at the format's rate.

#include "capture/WaveInBackend.h"

#include <string>
#include <vector>

/// One PortAudio device that records, as the command line lists it.
struct PortAudioInput {
    int index = -1;        ///< PortAudio's device index
    std::string name;
    std::string hostApi;   ///< name of the host API (ALSA, JACK, ...)
    int channels = 0;      ///< most input channels it offers
    bool isDefault = false; ///< PortAudio's default input
};

/// Counts and opens PortAudio input devices. PortAudio is initialised on
/// first use and terminated when the backend is destroyed.
class PortAudioBackend : public WaveInBackend {
public:
    PortAudioBackend();
    ~PortAudioBackend() override;

    UINT deviceCount() override;
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                       MMRESULT& error) override;
    std::string errorText(MMRESULT code) const override;

    /// The result code that carries a PortAudio error.
    static MMRESULT codeFor(int paError);

    /// Records from the PortAudio device \a index when the default input
    /// (WAVE_MAPPER) is opened; -1 goes back to PortAudio's default input.
    void setInputDevice(int index) { m_inputDevice = index; }

    /// The devices that record, in PortAudio's order. When PortAudio cannot
    /// start the list is empty and \a error (if given) says why.
    static std::vector<PortAudioInput> inputDevices(std::string* error = nullptr);

private:
    bool ensureInitialised(MMRESULT& error);
    bool m_initialised = false;
    int m_inputDevice = -1;
};
