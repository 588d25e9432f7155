// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stimulus: an exponential sine sweep in 16-bit samples.

#include "response/ResponseSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// An exponential sine sweep, sin(2π·f1·L·(e^(t/L) − 1)) with
/// L = T / ln(f2 / f1), from the start frequency f1 up to the end frequency
/// f2 over T seconds, its peak at the settings' level (0 dBFS: a full-scale
/// sine, 32768). It begins at a zero of the sine and fades in over the time
/// it takes to rise a sixth of an octave and out over the last 24th of an
/// octave (each at most a quarter of the sweep), with a raised cosine, so
/// that neither end clicks; the band from f1 to f2 keeps its level where it
/// matters, and the analysis divides by what was sent anyway.
class ExponentialSweep
{
public:
    /// The sweep of \a settings, which must be valid (see ResponseSettingsProblem).
    explicit ExponentialSweep(const ResponseSettings& settings);

    /// Its frames: T seconds, rounded to whole frames.
    std::size_t frames() const { return m_samples.size(); }
    /// The samples as sent, one per frame.
    const std::vector<std::int16_t>& samples() const { return m_samples; }

    /// The peak value the sweep reaches between its fades.
    double amplitude() const { return m_amplitude; }
    /// The lengths of the two fades in frames.
    std::size_t fadeInFrames() const { return m_fadeIn; }
    std::size_t fadeOutFrames() const { return m_fadeOut; }

    /// Interleaved stereo frames for the output: the sweep on the Left, and
    /// on the Right too when \a right (else silence there).
    std::vector<std::int16_t> stereo(bool right) const;

private:
    std::vector<std::int16_t> m_samples;
    double m_amplitude = 0.0;
    std::size_t m_fadeIn = 0;
    std::size_t m_fadeOut = 0;
};
