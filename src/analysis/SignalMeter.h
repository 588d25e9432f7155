// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frequency, period and levels of one signal from its recent samples.

#include "analysis/ChannelMeasurement.h"
#include "analysis/SincInterpolator.h"

#include <vector>

/// Measures one signal at a time; one meter serves any number of signals in
/// turn. Storage is taken at construction, measure() allocates nothing.
///
/// The frequency comes from the crossings of the signal's mean: a crossing
/// counts once the signal has gone from beyond one side of a hysteresis band
/// (a tenth of the peak-to-peak value wide, centred on the mean) to beyond
/// the other. Its time is where the signal passes the mean: when the passage
/// through the band took at least MinFitSamples samples (slow signals), on
/// the least-squares line through those samples, which averages their noise;
/// otherwise on the band-limited curve through the samples around the
/// crossing (SincInterpolator), which stays exact up to 20 kHz. Rising and falling
/// crossings each give a run of periods; the period is the time spanned by
/// both runs over the number of periods in them. Comparing crossings of one
/// direction only makes the result independent of how far the mean of a
/// history that holds a fraction of a period lies from the signal's centre.
///
/// The levels are taken over the whole periods between the outermost
/// crossings when the frequency is known (so a history that holds 3.7
/// periods of 20 Hz still reads the RMS of a sine), otherwise over the whole
/// history. The peak-to-peak value is always that of the whole history.
class SignalMeter
{
public:
    /// Lowest and highest frequency read, with a 0.5 % margin beyond the
    /// 20 Hz to 20 kHz band so that a tone at its ends is not lost to its own
    /// measurement error.
    static constexpr double MinFrequencyHz = 19.9;
    static constexpr double MaxFrequencyHz = 20100.0;

    /// Largest relative spread (max - min over the mean) of single periods
    /// that still counts as a steady frequency.
    static constexpr double MaxPeriodSpread = 0.05;

    /// Smallest peak to peak, in millivolts, that has a frequency.
    static constexpr double MinPeakToPeakMv = 1.0;

    /// Samples inside the hysteresis band from which a crossing is timed on
    /// a fitted line rather than on the interpolated curve.
    static constexpr int MinFitSamples = 6;

    /// Storage for a history of up to \a maxSamples samples.
    explicit SignalMeter(int maxSamples);

    /// Measures \a count samples (at most the meter's maxSamples), oldest
    /// first, in raw units that read \a mvPerUnit millivolts each (negative
    /// for the program's inverted sign; zero reads everything as flat).
    ChannelMeasurement measure(const float* samples, int count, double mvPerUnit);

private:
    // The time of a crossing of \a level: \a outside is the last sample
    // beyond the band on the side the signal comes from, \a beyond the first
    // beyond it on the other side, \a straddle the sample after which the
    // signal passes \a level.
    double crossingTime(const float* samples, int outside, int beyond, int straddle, double level) const;

    SincInterpolator m_interpolator;
    std::vector<double> m_rising;
    std::vector<double> m_falling;
    int m_maxSamples;
};
