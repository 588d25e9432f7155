// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Band-limited interpolation between samples, for crossing times that stay
// accurate up to 20 kHz, where a period is only 2.2 samples long and a
// straight line between two samples misses the crossing by a large part of
// a sample.

#include <vector>

/// A Kaiser-windowed sinc kernel of 32 taps, tabulated at 256 phases per
/// sample. Signals below 20 kHz (the audio band under the 22.05 kHz Nyquist
/// limit) are interpolated to within about 0.5 % of their amplitude; for a
/// flat stretch the weights of every phase add up to exactly one.
class SincInterpolator
{
public:
    /// Taps on each side of the interpolated point.
    static constexpr int HalfTaps = 16;
    /// Table phases per sample interval.
    static constexpr int Phases = 256;

    /// Builds the table; this is the only allocation.
    SincInterpolator();

    /// The time (in samples, fractional) at which the band-limited curve
    /// through \a samples crosses \a level between index \a i and i + 1.
    /// samples[i] and samples[i + 1] must lie on opposite sides of \a level
    /// (one below, one at or above), and the indices i - HalfTaps + 1 to
    /// i + HalfTaps must be readable.
    double crossing(const float* samples, int i, double level) const;

    /// The interpolated value at i + phase / Phases (phase 0 to Phases).
    double valueAt(const float* samples, int i, int phase) const;

private:
    std::vector<float> m_table;
};
