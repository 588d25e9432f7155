// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measured frequency response, bin by bin.

#include <cstddef>
#include <vector>

/// The response the analysis found, on the frequency grid of its windowed
/// impulse response: gain and phase at the bins from the one at or below
/// the start frequency to the one at or above the end frequency.
struct ResponseSpectrum {
    double binHz = 0.0;         ///< the spacing of the bins
    std::size_t firstBin = 0;   ///< the bin of gainDb[0] and phaseDeg[0]
    std::vector<double> gainDb; ///< 20·log10 |H|
    /// arg H in degrees with the delay removed, unwrapped upwards from the
    /// first bin, which lies within ±180°.
    std::vector<double> phaseDeg;
    /// Reference "sent": the delay of the whole path, in frames, found to a
    /// fraction of a frame. Reference CH2: how much later CH1's response
    /// comes than CH2's.
    double delayFrames = 0.0;
    double startHz = 0.0; ///< the band the curve is shown over
    double endHz = 0.0;

    /// The frequency of gainDb[i].
    double frequency(std::size_t i) const { return binHz * static_cast<double>(firstBin + i); }
    bool empty() const { return gainDb.empty(); }
};
