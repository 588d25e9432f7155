// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// White and pink noise from a seed.

#include "generator/RandomBits.h"

#include <cstdint>

/// Noise with the RMS of a sine of peak 1 (1 / sqrt 2). White noise is the
/// sum of twelve uniform values per sample (nearly Gaussian, never beyond
/// 6 sigma, and the same bits on every machine); pink noise is that white
/// noise through Paul Kellet's refined pinking filter (a sum of six
/// one-pole filters for 44.1 kHz, within 0.05 dB of -3.01 dB per octave
/// from 9 Hz up), scaled by the filter's power gain.
class NoiseSource {
public:
    NoiseSource();

    /// Starts the sequence of \a seed afresh, the pink filter empty. Runs on
    /// the audio thread.
    void restart(std::uint64_t seed) noexcept;

    /// Goes on with the sequence of \a seed from here, the pink filter as it
    /// is (no jump in its slow parts). Runs on the audio thread.
    void reseed(std::uint64_t seed) noexcept { m_random.reseed(seed); }

    /// Writes \a frames samples of white noise, and the same through the
    /// pinking filter. Runs on the audio thread.
    void render(double* white, double* pink, int frames) noexcept;

private:
    /// One white sample. Runs on the audio thread.
    double white() noexcept;

    RandomBits m_random;
    double m_pinkGain = 1.0;
    double m_state[7] = {};
};
