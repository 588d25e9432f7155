// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseAxes.h"

#include <algorithm>
#include <cmath>

// Converts between plot values and pixels and lists the grid lines, for a logarithmic axis across
// and a linear one upwards. Both hold at least 2 pixels, so that the divisor or factor of size
// less one is never 0. fit() picks the linear axis's ends and step, which toPixel() and
// gridLines() then share.
LogFrequencyScale::LogFrequencyScale(double lowHz, double highHz, int width)
    : m_low(lowHz), m_high(highHz), m_width(std::max(2, width))
{
}

double LogFrequencyScale::toPixel(double hz) const
{
    // Zero, negatives and NaN have no usable logarithm; they get a finite place left of the plot.
    if (!(hz > 0.0))
        return -static_cast<double>(m_width);
    return (m_width - 1) * std::log(hz / m_low) / std::log(m_high / m_low);
}

double LogFrequencyScale::toFrequency(double x) const
{
    return m_low * std::pow(m_high / m_low, x / (m_width - 1));
}

std::vector<PlotGridLine> LogFrequencyScale::gridLines() const
{
    std::vector<PlotGridLine> lines;
    // The tolerance keeps an end that is itself a grid value (20 Hz, 20 kHz).
    const double low = m_low * (1.0 - 1e-9);
    const double high = m_high * (1.0 + 1e-9);
    // Starts at the power of ten at or below the low end: for 20 Hz that is 10, whose first line
    // is dropped and whose 20 and 50 are kept.
    for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high; decade *= 10.0) {
        for (int step : {1, 2, 5}) {
            const double hz = decade * step;
            if (hz >= low && hz <= high)
                lines.push_back({hz, step == 1});
        }
    }
    return lines;
}

std::string LogFrequencyScale::label(double hz)
{
    if (hz >= 1000.0)
        return std::to_string(std::lround(hz / 1000.0)) + "k";
    if (hz >= 1.0)
        return std::to_string(std::lround(hz));
    // Below 1 Hz: one decimal is enough for the 1-2-5 grid.
    const long tenths = std::lround(hz * 10.0);
    return "0." + std::to_string(tenths);
}

LinearScale LinearScale::fit(double low, double high, double span, const std::vector<double>& steps, int most,
                             int height)
{
    // Written so that NaN lands here too.
    if (!(high >= low)) {
        low = 0.0;
        high = 0.0;
    }
    if (high - low < span) {
        const double middle = 0.5 * (low + high);
        low = middle - 0.5 * span;
        high = middle + 0.5 * span;
    }
    // If no step keeps to the limit, the last and coarsest one stands, even with more lines than
    // asked.
    double step = steps.empty() ? 1.0 : steps.back();
    for (double candidate : steps) {
        // Counts the lines after rounding outwards: -13 to 4 with step 5 becomes -15 to 5, which
        // is 1 + 3 + 1 = 5 lines.
        const double lines = std::ceil(high / candidate) - std::floor(low / candidate) + 1.0;
        if (lines <= most) {
            step = candidate;
            break;
        }
    }
    return LinearScale(std::floor(low / step) * step, std::ceil(high / step) * step, step, height);
}

LinearScale::LinearScale(double bottom, double top, double step, int height)
    : m_bottom(bottom), m_top(top > bottom ? top : bottom + step), m_step(step), m_height(std::max(2, height))
{
}

double LinearScale::toPixel(double value) const
{
    return (m_height - 1) * (m_top - value) / (m_top - m_bottom);
}

std::vector<PlotGridLine> LinearScale::gridLines() const
{
    std::vector<PlotGridLine> lines;
    // Whole-number multiples avoid a growing rounding error and make 0 a major line: -15 to 5 by 5
    // runs from -3 to 1, with -10 and 0 major.
    const long first = std::lround(m_bottom / m_step);
    const long last = std::lround(m_top / m_step);
    for (long i = first; i <= last; ++i)
        lines.push_back({static_cast<double>(i) * m_step, i % 2 == 0});
    return lines;
}
