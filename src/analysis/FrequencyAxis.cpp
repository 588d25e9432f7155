// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/FrequencyAxis.h"

#include "common/NumberText.h"

#include <algorithm>
#include <cmath>

// Converts between frequency and pixel column on a linear or logarithmic axis and supplies its
// grid and labels. The two conversions are inverses for frequencies the axis can place. The width
// is raised to at least 2, so the span they divide by is never zero.
FrequencyAxis::FrequencyAxis(Scale scale, int width)
    : m_scale(scale)
    , m_width(std::max(2, width))
{
}

double FrequencyAxis::toPixel(double hz) const
{
    const double span = m_width - 1;
    if (m_scale == Linear)
        return span * hz / HighHz;
    if (!(hz > 0.0))
        return -static_cast<double>(m_width);
    // Equal frequency ratios cover equal distances: 20 Hz maps to 0 and 22050 Hz to the last
    // column.
    return span * std::log(hz / LogLowHz) / std::log(HighHz / LogLowHz);
}

double FrequencyAxis::toFrequency(double x) const
{
    const double fraction = x / (m_width - 1);
    if (m_scale == Linear)
        return fraction * HighHz;
    return LogLowHz * std::exp(fraction * std::log(HighHz / LogLowHz));
}

std::vector<GridLine> FrequencyAxis::gridLines() const
{
    std::vector<GridLine> lines;
    if (m_scale == Linear) {
        for (int khz = 1; khz * 1000.0 <= HighHz; ++khz)
            lines.push_back({khz * 1000.0, khz % 5 == 0});
        return lines;
    }
    for (double decade = 10.0; decade < HighHz; decade *= 10.0) {
        for (int step : {1, 2, 5}) {
            const double hz = decade * step;
            // Trims the outer decades: 10 Hz and 50 kHz are dropped, while 20 Hz and 20 kHz stay.
            if (hz >= LogLowHz && hz <= HighHz)
                lines.push_back({hz, step == 1});
        }
    }
    return lines;
}

std::string FrequencyAxis::label(double hz)
{
    if (hz >= 1000.0)
        return std::to_string(RoundHalfEven(hz / 1000.0)) + "k";
    return std::to_string(RoundHalfEven(hz));
}
