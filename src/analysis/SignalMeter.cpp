// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SignalMeter.h"

#include "analysis/AnalysisConstants.h"

#include <algorithm>
#include <cmath>

namespace {

struct Levels
{
    double mean = 0.0;
    double meanSquare = 0.0;
};

Levels levelsOver(const float* samples, int first, int last)
{
    // The samples are integers below 2^17 in magnitude, so these sums are
    // exact in a double for any history length this program uses.
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int n = first; n < last; ++n) {
        const double x = samples[n];
        sum += x;
        sumSquares += x * x;
    }
    const double count = last - first;
    return {sum / count, sumSquares / count};
}

struct PeriodRun
{
    int periods = 0;
    double span = 0.0;
    double shortest = 0.0;
    double longest = 0.0;
};

PeriodRun periodsOf(const double* crossings, int count)
{
    PeriodRun run;
    if (count < 2)
        return run;
    run.periods = count - 1;
    run.span = crossings[count - 1] - crossings[0];
    run.shortest = run.longest = crossings[1] - crossings[0];
    for (int n = 2; n < count; ++n) {
        const double period = crossings[n] - crossings[n - 1];
        run.shortest = std::min(run.shortest, period);
        run.longest = std::max(run.longest, period);
    }
    return run;
}

// The time at which the straight line that fits samples[first..last] best
// (least squares) passes \a level, or NaN when it does not rise or fall.
double fittedCrossing(const float* samples, int first, int last, double level)
{
    const int count = last - first + 1;
    const double centre = 0.5 * (last - first);
    double sumY = 0.0;
    double sumTY = 0.0;
    double sumTT = 0.0;
    for (int n = 0; n < count; ++n) {
        const double t = n - centre;
        const double y = samples[first + n];
        sumY += y;
        sumTY += t * y;
        sumTT += t * t;
    }
    const double slope = sumTY / sumTT;
    if (slope == 0.0 || !std::isfinite(slope))
        return std::nan("");
    return first + centre + (level - sumY / count) / slope;
}

} // namespace

double SignalMeter::crossingTime(const float* samples, int outside, int beyond, int straddle, double level) const
{
    // Enough samples inside the band: a line fitted through them averages
    // the noise of each (at 20 Hz some 70 samples); the band-limited curve
    // would follow the noise. The fit's bias from the curvature of the
    // signal is the same at every crossing of one direction.
    if (beyond - outside - 1 >= MinFitSamples) {
        const double time = fittedCrossing(samples, outside, beyond, level);
        if (time > outside && time < beyond)
            return time;
    }
    return m_interpolator.crossing(samples, straddle, level);
}

SignalMeter::SignalMeter(int maxSamples)
    : m_rising(static_cast<std::size_t>(maxSamples / 2 + 1))
    , m_falling(static_cast<std::size_t>(maxSamples / 2 + 1))
    , m_maxSamples(maxSamples)
{
}

ChannelMeasurement SignalMeter::measure(const float* samples, int count, double mvPerUnit)
{
    ChannelMeasurement result;
    count = std::min(count, m_maxSamples);
    if (count <= 0)
        return result;
    result.available = true;

    float lowest = samples[0];
    float highest = samples[0];
    double sum = 0.0;
    for (int n = 0; n < count; ++n) {
        lowest = std::min(lowest, samples[n]);
        highest = std::max(highest, samples[n]);
        sum += samples[n];
    }
    const double mean = sum / count;
    const double peakToPeak = static_cast<double>(highest) - lowest;
    const double unit = std::abs(mvPerUnit);
    result.peakToPeakMv = unit * peakToPeak;

    int first = 0;
    int last = count;
    if (result.peakToPeakMv < MinPeakToPeakMv) {
        result.frequencyStatus = FrequencyStatus::Flat;
    } else {
        const double upper = mean + peakToPeak / 20.0;
        const double lower = mean - peakToPeak / 20.0;
        // The interpolator reads HalfTaps samples on either side of a
        // crossing, so crossings nearer the ends are not timed.
        const int firstTimed = SincInterpolator::HalfTaps - 1;
        const int lastTimed = count - 1 - SincInterpolator::HalfTaps;
        int risingCount = 0;
        int fallingCount = 0;
        int lastBelow = -1;
        int lastAbove = -1;
        int lastUnderBand = -1;
        int lastOverBand = -1;
        int state = 0;
        for (int n = 0; n < count; ++n) {
            const double x = samples[n];
            if (x < mean)
                lastBelow = n;
            else
                lastAbove = n;
            if (x > upper) {
                // lastBelow + 1 is at or above the mean: the crossing lies
                // between lastBelow and the sample after it.
                if (state == -1 && lastBelow >= firstTimed && lastBelow <= lastTimed)
                    m_rising[risingCount++] = crossingTime(samples, lastUnderBand, n, lastBelow, mean);
                state = 1;
                lastOverBand = n;
            } else if (x < lower) {
                if (state == 1 && lastAbove >= firstTimed && lastAbove <= lastTimed)
                    m_falling[fallingCount++] = crossingTime(samples, lastOverBand, n, lastAbove, mean);
                state = -1;
                lastUnderBand = n;
            }
        }

        const PeriodRun rising = periodsOf(m_rising.data(), risingCount);
        const PeriodRun falling = periodsOf(m_falling.data(), fallingCount);
        result.wholePeriods = std::max(rising.periods, falling.periods);
        if (result.wholePeriods < 2) {
            result.frequencyStatus = FrequencyStatus::TooFewPeriods;
        } else {
            const double period = (rising.span + falling.span) / (rising.periods + falling.periods);
            double shortest = period;
            double longest = period;
            for (const PeriodRun* run : {&rising, &falling}) {
                if (run->periods > 0) {
                    shortest = std::min(shortest, run->shortest);
                    longest = std::max(longest, run->longest);
                }
            }
            const double frequency = AnalysisFrameRate / period;
            if ((longest - shortest) / period > MaxPeriodSpread) {
                result.frequencyStatus = FrequencyStatus::Irregular;
            } else if (frequency < MinFrequencyHz || frequency > MaxFrequencyHz) {
                result.frequencyStatus = FrequencyStatus::OutOfRange;
            } else {
                result.frequencyStatus = FrequencyStatus::Measured;
                result.frequencyHz = frequency;
                result.periodMs = 1000.0 * period / AnalysisFrameRate;
                // Levels over the longer run's whole periods.
                const bool useRising = rising.periods >= falling.periods;
                const double* crossings = useRising ? m_rising.data() : m_falling.data();
                const int crossingCount = useRising ? risingCount : fallingCount;
                first = static_cast<int>(std::lround(crossings[0]));
                last = static_cast<int>(std::lround(crossings[crossingCount - 1]));
            }
        }
    }

    const Levels levels = levelsOver(samples, first, last);
    const double variance = std::max(0.0, levels.meanSquare - levels.mean * levels.mean);
    // Adding zero turns the -0.0 of a zero mean times a negative unit into 0.0.
    result.meanMv = mvPerUnit * levels.mean + 0.0;
    result.rmsTotalMv = unit * std::sqrt(levels.meanSquare);
    result.rmsAcMv = unit * std::sqrt(variance);
    return result;
}
