#pragma once
// The capture backend of the program: the default (or a chosen) input device
// through PortAudio, 16-bit interleaved at the format's rate.

#include "capture/WaveInBackend.h"

#include <string>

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

private:
    bool ensureInitialised(MMRESULT& error);
    bool m_initialised = false;
};
