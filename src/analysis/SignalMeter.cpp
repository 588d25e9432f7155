// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SignalMeter.h"

#include "analysis/AnalysisConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct Levels
{
    double mean = 0.0;
    double meanSquare = 0.0;
};

// Eight partial sums run side by side: one long chain of additions would
// wait on each addition in turn. The samples are integers below 2^17 in
// magnitude, so the sums (and their squares' sums) are exact in a double for
// any history this program keeps, in whatever order they are added.
constexpr int Lanes = 8;

Levels levelsOver(const float* samples, int first, int last)
{
    double sums[Lanes] = {};
    double squares[Lanes] = {};
    int n = first;
    for (; n + Lanes <= last; n += Lanes) {
        for (int lane = 0; lane < Lanes; ++lane) {
            const double x = samples[n + lane];
            sums[lane] += x;
            squares[lane] += x * x;
        }
    }
    for (; n < last; ++n) {
        const double x = samples[n];
        sums[0] += x;
        squares[0] += x * x;
    }
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int lane = 0; lane < Lanes; ++lane) {
        sum += sums[lane];
        sumSquares += squares[lane];
    }
    const double count = last - first;
    return {sum / count, sumSquares / count};
}

struct Extent
{
    int lowest = 0;
    int highest = 0;
    double sum = 0.0;
};

Extent extentOf(const float* samples, int count)
{
    // In whole numbers, which the compiler keeps in vector registers; the
    // sum of up to 32768 samples below 2^16 in magnitude fits an int.
    int lowest = static_cast<int>(samples[0]);
    int highest = lowest;
    int sum = 0;
    for (int n = 0; n < count; ++n) {
        const int x = static_cast<int>(samples[n]);
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        sum += x;
    }
    return {lowest, highest, static_cast<double>(sum)};
}

struct PeriodRun
{
    int periods = 0;
    double span = 0.0;
    double shortest = 0.0;
    double longest = 0.0;
};

// The periods between \a count crossings of one direction, and the
// shortest and longest of them taken \a perGroup at a time (the span of
// each group of consecutive periods over their number).
PeriodRun periodsOf(const double* crossings, int count, int perGroup)
{
    PeriodRun run;
    if (count < 2)
        return run;
    run.periods = count - 1;
    run.span = crossings[count - 1] - crossings[0];
    const int group = std::clamp(perGroup, 1, run.periods);
    run.shortest = run.longest = (crossings[group] - crossings[0]) / group;
    for (int n = group + 1; n < count; ++n) {
        const double period = (crossings[n] - crossings[n - group]) / group;
        run.shortest = std::min(run.shortest, period);
        run.longest = std::max(run.longest, period);
    }
    return run;
}

// The time at which the straight line that fits samples[first..last] best
// (least squares) passes \a level, or NaN when it neither rises nor falls.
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
        return std::numeric_limits<double>::quiet_NaN();
    return first + centre + (level - sumY / count) / slope;
}

// A crossing as the scans find it: \a outside is the last sample beyond the
// band on the side the signal comes from, \a beyond the first beyond it on
// the other side, \a straddle the sample after which the signal passes the
// level. Indices are below 32768 (SignalMeter::MaxSamples).
std::uint64_t packCrossing(int outside, int beyond, int straddle)
{
    return static_cast<std::uint64_t>(outside & 0xffff) | static_cast<std::uint64_t>(beyond & 0xffff) << 16 |
           static_cast<std::uint64_t>(straddle & 0xffff) << 32;
}

} // namespace

SignalMeter::SignalMeter(int maxSamples)
    : m_model(std::clamp(maxSamples, 1, MaxSamples))
    , m_maxSamples(std::clamp(maxSamples, 1, MaxSamples))
{
    // Crossings of one direction are at least two samples apart; the
    // straight scan writes one more candidate past the last one it keeps.
    const auto most = static_cast<std::size_t>(m_maxSamples / 2 + 1);
    for (Crossings* crossings : {&m_rising, &m_falling}) {
        crossings->found.resize(most + 1);
        crossings->times.resize(most);
        crossings->straddles.resize(most);
    }
}

void SignalMeter::scanSkipping(const float* samples, int count, float level, float upper, float lower)
{
    // Runs to the next sample beyond the band on the other side; only then
    // looks back through the passage just made.
    m_rising.foundCount = 0;
    m_falling.foundCount = 0;
    int n = 0;
    while (n < count && samples[n] <= upper && samples[n] >= lower)
        ++n;
    bool high = n < count && samples[n] > upper;
    for (++n; n < count; ++n) {
        if (high) {
            while (n < count && !(samples[n] < lower))
                ++n;
            if (n == count)
                break;
            int outside = n - 1;
            while (!(samples[outside] > upper))
                --outside;
            int straddle = n - 1;
            while (samples[straddle] < level)
                --straddle;
            m_falling.found[m_falling.foundCount++] = packCrossing(outside, n, straddle);
        } else {
            while (n < count && !(samples[n] > upper))
                ++n;
            if (n == count)
                break;
            int outside = n - 1;
            while (!(samples[outside] < lower))
                --outside;
            int straddle = n - 1;
            while (!(samples[straddle] < level))
                --straddle;
            m_rising.found[m_rising.foundCount++] = packCrossing(outside, n, straddle);
        }
        high = !high;
    }
}

void SignalMeter::scanStraight(const float* samples, int count, float level, float upper, float lower)
{
    // At every sample the crossing that would end there is written down,
    // and kept (its count advanced) only when the signal has just gone
    // beyond the band on the other side.
    int risingCount = 0;
    int fallingCount = 0;
    int side = 0;
    int lastUnder = -1;
    int lastOver = -1;
    int lastBelow = -1;
    int lastAtOrAbove = -1;
    std::uint64_t* rising = m_rising.found.data();
    std::uint64_t* falling = m_falling.found.data();
    for (int n = 0; n < count; ++n) {
        const float x = samples[n];
        const bool isHigh = x > upper;
        const bool isLow = x < lower;
        const bool below = x < level;
        lastBelow = below ? n : lastBelow;
        lastAtOrAbove = below ? lastAtOrAbove : n;
        rising[risingCount] = packCrossing(lastUnder, n, lastBelow);
        falling[fallingCount] = packCrossing(lastOver, n, lastAtOrAbove);
        risingCount += isHigh & (side == -1);
        fallingCount += isLow & (side == 1);
        lastUnder = isLow ? n : lastUnder;
        lastOver = isHigh ? n : lastOver;
        side = isHigh ? 1 : (isLow ? -1 : side);
    }
    m_rising.foundCount = risingCount;
    m_falling.foundCount = fallingCount;
}

void SignalMeter::placeCrossings(Crossings& crossings, const float* samples, double level)
{
    for (int k = 0; k < crossings.foundCount; ++k) {
        const std::uint64_t found = crossings.found[k];
        const int outside = static_cast<int>(found & 0xffff);
        const int beyond = static_cast<int>((found >> 16) & 0xffff);
        int straddle = static_cast<int>(found >> 32);
        // A slow passage through the band: a line through its samples
        // averages their noise (at 20 Hz some 70 samples). Its bias from the
        // curvature of the signal is the same at every crossing of one
        // direction. A fast one is timed later, once the period is known.
        if (beyond - outside - 1 >= MinFitSamples) {
            const double time = fittedCrossing(samples, outside, beyond, level);
            if (time > outside && time < beyond) {
                crossings.times[k] = time;
                straddle = -1;
            }
        }
        crossings.straddles[k] = straddle;
    }
    crossings.count = crossings.foundCount;
}

// The span from the first to the last crossing of \a crossings, those
// between two samples placed on a straight line: over the whole history the
// errors at its two ends hardly count.
double SignalMeter::roughSpan(const Crossings& crossings, const float* samples, double level)
{
    const auto roughTime = [&](int n) {
        const int straddle = crossings.straddles[n];
        if (straddle < 0)
            return crossings.times[n];
        const double first = samples[straddle];
        const double second = samples[straddle + 1];
        return straddle + (level - first) / (second - first);
    };
    return crossings.count < 2 ? 0.0 : roughTime(crossings.count - 1) - roughTime(0);
}

ChannelMeasurement SignalMeter::measure(const float* samples, int count, double mvPerUnit)
{
    ChannelMeasurement result;
    count = std::min(count, m_maxSamples);
    if (count <= 0)
        return result;
    result.available = true;

    const Extent extent = extentOf(samples, count);
    const double mean = extent.sum / count;
    const double peakToPeak = extent.highest - extent.lowest;
    const double unit = std::abs(mvPerUnit);
    result.peakToPeakMv = unit * peakToPeak;

    int first = 0;
    int last = count;
    if (result.peakToPeakMv < MinPeakToPeakMv) {
        result.frequencyStatus = FrequencyStatus::Flat;
    } else {
        // Thresholds in the samples' own type, so that the scans below
        // compare floats; the crossings are timed at this same level.
        const float level = static_cast<float>(mean);
        const float upper = static_cast<float>(mean + peakToPeak / 20.0);
        const float lower = static_cast<float>(mean - peakToPeak / 20.0);
        // Which scan is faster depends on how often the signal crosses; the
        // mean crossings counted without any branch tell.
        int changes = 0;
        for (int n = 1; n < count; ++n)
            changes += (samples[n] < level) != (samples[n - 1] < level);
        if (changes > count / 3)
            scanStraight(samples, count, level, upper, lower);
        else
            scanSkipping(samples, count, level, upper, lower);
        placeCrossings(m_rising, samples, level);
        placeCrossings(m_falling, samples, level);

        const int risingPeriods = std::max(0, m_rising.count - 1);
        const int fallingPeriods = std::max(0, m_falling.count - 1);
        result.wholePeriods = std::max(risingPeriods, fallingPeriods);
        if (result.wholePeriods < 2) {
            result.frequencyStatus = FrequencyStatus::TooFewPeriods;
        } else {
            const double roughPeriod = (roughSpan(m_rising, samples, level) + roughSpan(m_falling, samples, level)) /
                                       (risingPeriods + fallingPeriods);
            m_model.setPeriod(roughPeriod);
            m_model.crossings(samples, count, level,
                              {{m_rising.straddles.data(), m_rising.times.data(), m_rising.count},
                               {m_falling.straddles.data(), m_falling.times.data(), m_falling.count}});
            // A crossing's time may be off by up to half a sample either way
            // (a hard square's edge between two samples is timed half-way):
            // groups of periods long enough make that small beside 5 %.
            const int perGroup = static_cast<int>(std::ceil(MinGroupSamples / roughPeriod));
            const PeriodRun rising = periodsOf(m_rising.times.data(), m_rising.count, perGroup);
            const PeriodRun falling = periodsOf(m_falling.times.data(), m_falling.count, perGroup);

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
            result.periodSpread = (longest - shortest) / period;
            if (result.periodSpread > MaxPeriodSpread) {
                result.frequencyStatus = FrequencyStatus::Irregular;
            } else if (frequency < MinFrequencyHz || frequency > MaxFrequencyHz) {
                result.frequencyStatus = FrequencyStatus::OutOfRange;
            } else {
                result.frequencyStatus = FrequencyStatus::Measured;
                result.frequencyHz = frequency;
                result.periodMs = 1000.0 * period / AnalysisFrameRate;
                // Levels over the longer run's whole periods.
                const Crossings& run = rising.periods >= falling.periods ? m_rising : m_falling;
                first = static_cast<int>(std::lround(run.times[0]));
                last = static_cast<int>(std::lround(run.times[run.count - 1]));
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
