// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SineCrossingModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The fitted sine's values at the two samples of the FitSamples that start
// at \a window, less \a level.
template <typename Real>
inline void fitAt(const float* window, Real level, const Real* firstWeights, const Real* secondWeights, Real& first,
                  Real& second)
{
    Real atFirst = 0;
    Real atSecond = 0;
    for (int j = 0; j < SineCrossingModel::FitSamples; ++j) {
        const Real y = window[j] - level;
        atFirst += firstWeights[j] * y;
        atSecond += secondWeights[j] * y;
    }
    first = atFirst;
    second = atSecond;
}

} // namespace

SineCrossingModel::SineCrossingModel(int maxSamples)
    : m_fittedFirst(static_cast<std::size_t>(std::max(maxSamples, 0)))
    , m_fittedSecond(static_cast<std::size_t>(std::max(maxSamples, 0)))
{
}

void SineCrossingModel::setPeriod(double periodSamples)
{
    // Radians per sample, short of the Nyquist limit where the samples no
    // longer tell where the crossing is.
    const double omega = 2.0 * std::numbers::pi / std::max(periodSamples, 2.04);
    m_fitted = periodSamples < MaxFittedPeriod;

    // A sine crossing zero at a fraction v past the first sample has the
    // values -sin(omega v) and sin(omega (1 - v)) there; the straight line
    // through them crosses at u(v) = sin(omega v) / (sin(omega v) +
    // sin(omega (1 - v))). u rises from 0 to 1 with v; tabulate it at even
    // steps of v and turn it round into v at even steps of u.
    double u[Steps + 1];
    for (int j = 0; j <= Steps; ++j) {
        const double v = static_cast<double>(j) / Steps;
        const double before = std::sin(omega * v);
        const double after = std::sin(omega * (1.0 - v));
        u[j] = before / (before + after);
    }
    u[0] = 0.0;
    u[Steps] = 1.0;
    int j = 0;
    for (int k = 0; k <= Steps; ++k) {
        const double target = static_cast<double>(k) / Steps;
        while (j < Steps - 1 && u[j + 1] < target)
            ++j;
        const double step = u[j + 1] - u[j];
        const double within = step > 0.0 ? (target - u[j]) / step : 0.0;
        m_table[k] = (j + std::clamp(within, 0.0, 1.0)) / Steps;
    }

    // Least squares for a and b: the inverse of the 2 x 2 normal matrix
    // applied to each sample's sine and cosine.
    double sines[FitSamples];
    double cosines[FitSamples];
    double ss = 0.0;
    double sc = 0.0;
    double cc = 0.0;
    for (int n = 0; n < FitSamples; ++n) {
        const double t = n - FitBefore;
        sines[n] = std::sin(omega * t);
        cosines[n] = std::cos(omega * t);
        ss += sines[n] * sines[n];
        sc += sines[n] * cosines[n];
        cc += cosines[n] * cosines[n];
    }
    const double determinant = ss * cc - sc * sc;
    for (int n = 0; n < FitSamples; ++n) {
        const double sineWeight = (cc * sines[n] - sc * cosines[n]) / determinant;
        const double cosineWeight = (ss * cosines[n] - sc * sines[n]) / determinant;
        m_firstWeights[n] = cosineWeight;
        m_secondWeights[n] = sineWeight * std::sin(omega) + cosineWeight * std::cos(omega);
        m_firstWeightsF[n] = static_cast<float>(m_firstWeights[n]);
        m_secondWeightsF[n] = static_cast<float>(m_secondWeights[n]);
    }
}

double SineCrossingModel::fraction(double linear) const
{
    // linear lies in [0, 1] when the two values lie on either side of the
    // level, as they always do here; the bounds only keep the index safe.
    const double position = linear * Steps;
    const int k = std::clamp(static_cast<int>(position), 0, Steps - 1);
    const double within = position - k;
    return m_table[k] + within * (m_table[k + 1] - m_table[k]);
}

double SineCrossingModel::crossing(const float* samples, int count, int i, double level) const
{
    double first = samples[i] - level;
    double second = samples[i + 1] - level;
    const int start = i - FitBefore;
    if (m_fitted && start >= 0 && start + FitSamples <= count) {
        double fittedFirst = 0.0;
        double fittedSecond = 0.0;
        fitAt(samples + start, level, m_firstWeights, m_secondWeights, fittedFirst, fittedSecond);
        // The fitted sine at the two samples, if it crosses between them as
        // the samples do (a poor fit to a wave far from a sine may not).
        if ((fittedFirst < 0.0) == (first < 0.0) && (fittedSecond < 0.0) == (second < 0.0)) {
            first = fittedFirst;
            second = fittedSecond;
        }
    }
    return i + fraction(first / (first - second));
}

void SineCrossingModel::fitEverywhere(const float* samples, int count, double level)
{
    // Above 10 kHz a crossing comes every second or third sample, so the fit
    // at every sample costs less than one around each crossing, and runs as
    // one loop over whole vectors. In floats: the samples are integers below
    // 2^17 in magnitude, and the rounding moves a crossing by millionths of
    // a sample.
    const float offset = static_cast<float>(level);
    const int last = std::min(count, static_cast<int>(m_fittedFirst.size())) - FitSamples;
    float* first = m_fittedFirst.data() + FitBefore;
    float* second = m_fittedSecond.data() + FitBefore;
    for (int n = 0; n <= last; ++n)
        fitAt(samples + n, offset, m_firstWeightsF, m_secondWeightsF, first[n], second[n]);
}

void SineCrossingModel::crossings(const float* samples, int count, double level, std::initializer_list<Run> runs)
{
    count = std::min(count, static_cast<int>(m_fittedFirst.size()));
    if (!m_fitted) {
        for (const Run& run : runs) {
            for (int k = 0; k < run.count; ++k) {
                const int i = run.straddles[k];
                if (i < 0)
                    continue;
                const double first = samples[i] - level;
                const double second = samples[i + 1] - level;
                run.times[k] = i + fraction(first / (first - second));
            }
        }
        return;
    }
    fitEverywhere(samples, count, level);
    // The crossings whose fit reaches past either end go the slow way.
    const int lowest = FitBefore;
    const int highest = count - FitSamples + FitBefore;
    for (const Run& run : runs) {
        for (int k = 0; k < run.count; ++k) {
            const int i = run.straddles[k];
            if (i < 0)
                continue;
            if (i < lowest || i > highest) {
                run.times[k] = crossing(samples, count, i, level);
                continue;
            }
            const double first = samples[i] - level;
            const double second = samples[i + 1] - level;
            const double fittedFirst = m_fittedFirst[i];
            const double fittedSecond = m_fittedSecond[i];
            const bool useFit = ((fittedFirst < 0.0) == (first < 0.0)) & ((fittedSecond < 0.0) == (second < 0.0));
            const double from = useFit ? fittedFirst : first;
            const double to = useFit ? fittedSecond : second;
            run.times[k] = i + fraction(from / (from - to));
        }
    }
}
