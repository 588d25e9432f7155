// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step from the generator's values to 16-bit samples.

#include "common/NumberText.h"
#include "generator/RandomBits.h"

#include <cstdint>

/// Scales a value in [-1, 1] to a peak of FullScale and rounds it to a
/// 16-bit sample with triangular (TPDF) dither of one step either way: the
/// difference of two independent uniform values, which makes the error's mean
/// and power independent of the signal, so that rounding adds a steady hiss
/// and no distortion. With the dither's room below 32767 no value in
/// [-1, 1] can round beyond the 16-bit range.
class TpdfQuantizer {
public:
    static constexpr double FullScale = 32766.0;

    /// Starts the dither's sequence that \a seed gives. Runs on the audio thread.
    void reseed(std::uint64_t seed) noexcept { m_random.reseed(seed); }

    /// Runs on the audio thread.
    std::int16_t operator()(double value) noexcept
    {
        const std::uint64_t bits = m_random.next();
        constexpr double unit = 1.0 / 4294967296.0; // 2^-32
        const double dither = (static_cast<double>(bits >> 32) - static_cast<double>(bits & 0xFFFFFFFFu)) * unit;
        return static_cast<std::int16_t>(RoundHalfEven(value * FullScale + dither));
    }

private:
    RandomBits m_random;
};
