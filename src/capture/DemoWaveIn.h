// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A built-in test signal as the input device, for trying the scope without
// any sound input.

#include "capture/WaveInBackend.h"

#include <cstddef>
#include <cstdint>

/// A capture backend with one device that plays a fixed signal in real time:
/// CH1 (left) a 1 kHz sine of 200 mV peak to peak, CH2 (right) a 500 Hz
/// square of 100 mV peak to peak, both at the calibration factor 1.
class DemoWaveIn : public WaveInBackend {
public:
    /// Raw peaks: 124 units per mV, so ±100 mV and ±50 mV.
    static constexpr int SineAmplitude = 12400;
    static constexpr int SquareAmplitude = 6200;
    static constexpr int SineHz = 1000;
    static constexpr int SquareHz = 500;
    static constexpr int Rate = 44100;

    /// Writes frames \a first .. \a first + \a frames - 1 of the signal,
    /// interleaved stereo, to \a out. The signal repeats every second.
    static void Render(std::uint64_t first, std::int16_t* out, std::size_t frames);

    UINT deviceCount() override { return 1; }
    /// Opens the one device (0 or WAVE_MAPPER) for 44100 Hz stereo 16-bit;
    /// any other format gives WAVERR_BADFORMAT.
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
};
