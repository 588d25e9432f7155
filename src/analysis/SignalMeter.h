// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frequency, period and levels of one signal from its recent samples.

#include "analysis/ChannelMeasurement.h"
#include "analysis/SineCrossingModel.h"

#include <cstdint>
#include <vector>

/// Measures one signal at a time; one meter serves any number of signals in
/// turn. Storage is taken at construction, measure() allocates nothing.
///
/// The frequency comes from the crossings of the signal's mean: a crossing
/// counts once the signal has gone from beyond one side of a hysteresis band
/// (a tenth of the peak-to-peak value wide, centred on the mean) to beyond
/// the other. Its time is where the signal passes the mean:
/// - when the passage through the band took at least MinFitSamples samples
///   (slow signals), on the least-squares line through those samples, which
///   averages their noise;
/// - otherwise between the two samples on either side of the mean, on a sine
///   of the signal's own period fitted to the samples around them
///   (SineCrossingModel), which stays exact up to 20 kHz, where a straight
///   line through two samples would not. The period for it comes from the
///   same crossings timed on straight lines first: over the whole history
///   their errors at its two ends hardly count.
///
/// Rising and falling crossings each give a run of periods; the period is
/// the time spanned by both runs over the number of periods in them. The
/// signal is regular when the run's periods, taken in groups of consecutive
/// periods that span at least MinGroupSamples samples, spread by no more than
/// MaxPeriodSpread: a single period of a few samples cannot tell a regular
/// signal from an irregular one, as its ends are timed to a fraction of a
/// sample only.
/// Comparing crossings of one direction only makes the result independent of
/// how far the mean of a history that holds a fraction of a period lies from
/// the signal's centre.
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

    /// Largest relative spread (max - min over the mean) of the periods,
    /// taken in groups, that still counts as a steady frequency.
    static constexpr double MaxPeriodSpread = 0.05;

    /// Samples the periods of one group span at least: single periods up to
    /// 689 Hz, two up to 1378 Hz, and 30 of a 20 kHz tone.
    static constexpr double MinGroupSamples = 64.0;

    /// Smallest peak to peak, in millivolts, that has a frequency.
    static constexpr double MinPeakToPeakMv = 1.0;

    /// Samples inside the hysteresis band from which a crossing is timed on
    /// a fitted line rather than between two samples.
    static constexpr int MinFitSamples = 6;

    /// The most samples a meter measures at a time.
    static constexpr int MaxSamples = 32768;

    /// Storage for a history of up to \a maxSamples (at most MaxSamples) samples.
    explicit SignalMeter(int maxSamples);

    /// Measures \a count samples (at most the meter's maxSamples), oldest
    /// first, in raw units (whole numbers below 2^16 in magnitude: CH1, CH2
    /// or their difference) that read \a mvPerUnit millivolts each (negative
    /// for the program's inverted sign; zero reads everything as flat).
    ChannelMeasurement measure(const float* samples, int count, double mvPerUnit);

private:
    // Crossings of one direction: as found by the scan (packed indices, see
    // SignalMeter.cpp), then their times and, for those timed between two
    // samples, the first of the two (-1 for those on a fitted line).
    struct Crossings
    {
        std::vector<std::uint64_t> found;
        int foundCount = 0;
        std::vector<double> times;
        std::vector<int> straddles;
        int count = 0;
    };

    // Two ways to the same crossings: one that skips through the samples
    // between them, fast when they are rare, and one without branches, fast
    // when they come every sample or two.
    void scanSkipping(const float* samples, int count, float level, float upper, float lower);
    void scanStraight(const float* samples, int count, float level, float upper, float lower);
    void placeCrossings(Crossings& crossings, const float* samples, double level);
    static double roughSpan(const Crossings& crossings, const float* samples, double level);

    SineCrossingModel m_model;
    Crossings m_rising;
    Crossings m_falling;
    int m_maxSamples;
};
