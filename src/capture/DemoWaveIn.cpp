// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/DemoWaveIn.h"

#include "capture/PacedStream.h"

#include <cmath>
#include <numbers>

namespace {

/// Plays DemoWaveIn's signal from its start.
class DemoStream : public PacedStream {
public:
    using PacedStream::PacedStream;

protected:
    void render(std::int16_t* out, std::size_t frames) override
    {
        DemoWaveIn::Render(m_next, out, frames);
        m_next = (m_next + frames) % DemoWaveIn::Rate;
    }

private:
    std::uint64_t m_next = 0;
};

} // namespace

void DemoWaveIn::Render(std::uint64_t first, std::int16_t* out, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i) {
        // Whole cycles fit in a second: work on the phase in frames of it, so
        // that the signal neither drifts nor loses precision over a long run.
        const std::uint64_t frame = (first + i) % Rate;
        const double sinePhase = static_cast<double>(frame * SineHz % Rate) / Rate;
        const bool squareHigh = frame * SquareHz % Rate < Rate / 2;
        // A value v stands for -v/124 mV: the voltage rises first.
        const double sine = std::sin(2 * std::numbers::pi * sinePhase);
        out[2 * i] = static_cast<std::int16_t>(-std::lround(SineAmplitude * sine));
        out[2 * i + 1] = static_cast<std::int16_t>(squareHigh ? -SquareAmplitude : SquareAmplitude);
    }
}

WaveInStream* DemoWaveIn::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                                   MMRESULT& error)
{
    if (deviceId != 0 && deviceId != WAVE_MAPPER) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (!PacedStream::AcceptsFormat(format)) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    return new DemoStream(callbackWindow, format, instance);
}
