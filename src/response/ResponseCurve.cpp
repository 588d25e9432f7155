// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseCurve.h"

#include <algorithm>
#include <cmath>

namespace {

/// A function given at the bins, linear between them, and its running
/// integral, so that its mean over any stretch costs two look-ups.
class PiecewiseLinear
{
public:
    // The integral is sized from m_values, not from the parameter, which has been moved from by
    // then.
    explicit PiecewiseLinear(std::vector<double> values) : m_values(std::move(values)), m_integral(m_values.size(), 0.0)
    {
        // Trapezoids of width one bin: entry i is the exact integral of the linear function from
        // bin 0 to bin i.
        for (std::size_t i = 1; i < m_values.size(); ++i)
            m_integral[i] = m_integral[i - 1] + 0.5 * (m_values[i - 1] + m_values[i]);
    }

    /// The value at \a x bins from the first, x within the bins.
    double at(double x) const
    {
        const auto [i, u] = split(x);
        // On the last bin there is no right neighbour to interpolate towards.
        if (i + 1 >= m_values.size())
            return m_values.back();
        return m_values[i] + u * (m_values[i + 1] - m_values[i]);
    }

    /// The mean over [low, high] (bins from the first).
    double mean(double low, double high) const
    {
        // A band of almost no width would divide by nearly zero, so the value at its middle stands
        // for the mean. The negated test also catches high below low.
        if (!(high - low > 1e-9))
            return at(0.5 * (low + high));
        return (integral(high) - integral(low)) / (high - low);
    }

private:
    std::pair<std::size_t, double> split(double x) const
    {
        // Positions outside the bins are clamped to the nearest end. An empty vector would wrap
        // size() - 1 round, so ResponseCurve() returns before building one.
        const double last = static_cast<double>(m_values.size() - 1);
        x = std::clamp(x, 0.0, last);
        const auto i = static_cast<std::size_t>(std::floor(x));
        return {i, x - static_cast<double>(i)};
    }

    double integral(double x) const
    {
        const auto [i, u] = split(x);
        if (i + 1 >= m_values.size())
            return m_integral.back();
        const double a = m_values[i];
        const double b = m_values[i + 1];
        // The whole bins before x, then the part of the line up to u. With a = 2, b = 4 and u =
        // 0.5 that part is 1 + 0.25 = 1.25.
        return m_integral[i] + a * u + 0.5 * (b - a) * u * u;
    }

    // Must stay declared before m_integral, whose initializer reads its size.
    std::vector<double> m_values;
    std::vector<double> m_integral;
};

} // namespace

std::vector<ResponsePoint> ResponseCurve(const ResponseSpectrum& spectrum, ResponseSmoothing smoothing,
                                         int pointsPerOctave)
{
    std::vector<ResponsePoint> curve;
    if (spectrum.empty() || pointsPerOctave < 1 || !(spectrum.endHz > spectrum.startHz))
        return curve;
    // Smoothing averages power, not decibels: the mean of 0 dB and 10 dB is that of 1 and 10, 5.5,
    // or 7.40 dB.
    std::vector<double> power(spectrum.gainDb.size());
    std::transform(spectrum.gainDb.begin(), spectrum.gainDb.end(), power.begin(),
                   [](double db) { return std::pow(10.0, db / 10.0); });
    const PiecewiseLinear gain(spectrum.gainDb);
    const PiecewiseLinear meanPower(std::move(power));
    const PiecewiseLinear phase(spectrum.phaseDeg);
    // Bins are counted from the first one stored: with binHz 2 and firstBin 10, 30 Hz lies at 5.
    const auto binOf = [&](double hz) { return hz / spectrum.binHz - static_cast<double>(spectrum.firstBin); };
    const double lowest = binOf(spectrum.startHz);
    const double highest = binOf(spectrum.endHz);
    const int fraction = static_cast<int>(smoothing);
    // Half the band as a frequency ratio: for a third of an octave 2^(1/6), about 1.122, so 1000
    // Hz averages from about 891 to 1122 Hz.
    const double halfBand = fraction > 0 ? std::exp2(0.5 / fraction) : 1.0;

    // The small addend keeps the end point when rounding leaves a whole number of steps just
    // short: 10 octaves at 24 points give 240 steps and 241 points.
    const int count = static_cast<int>(std::floor(pointsPerOctave * std::log2(spectrum.endHz / spectrum.startHz) + 1e-9)) + 1;
    curve.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ResponsePoint point;
        point.hz = spectrum.startHz * std::exp2(static_cast<double>(i) / pointsPerOctave);
        const double at = binOf(point.hz);
        if (fraction == 0) {
            point.gainDb = gain.at(at);
            point.phaseDeg = phase.at(at);
        } else {
            const double low = std::max(lowest, binOf(point.hz / halfBand));
            const double high = std::min(highest, binOf(point.hz * halfBand));
            // The floor keeps the logarithm finite when the mean power is zero; it reads as -300
            // dB.
            point.gainDb = 10.0 * std::log10(std::max(meanPower.mean(low, high), 1e-30));
            point.phaseDeg = phase.mean(low, high);
        }
        curve.push_back(point);
    }
    return curve;
}
