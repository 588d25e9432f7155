// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrogramTimeAxis.h"

#include "analysis/Spectrogram.h"

#include <algorithm>
#include <cmath>

// Converts between seconds ago, pixels and column ages on an axis whose right edge is now. Both
// constructor arguments are raised to at least 1, so the divisions by m_span and by the column
// width never meet zero.
SpectrogramTimeAxis::SpectrogramTimeAxis(int spanSeconds, double width)
    : m_span(std::max(1, spanSeconds))
    , m_width(std::max(1.0, width))
{
}

int SpectrogramTimeAxis::columns() const
{
    return static_cast<int>(std::ceil(m_span / Spectrogram::ColumnSeconds));
}

double SpectrogramTimeAxis::columnWidth() const
{
    return m_width * Spectrogram::ColumnSeconds / m_span;
}

double SpectrogramTimeAxis::toPixel(double secondsAgo) const
{
    return m_width * (1.0 - secondsAgo / m_span);
}

int SpectrogramTimeAxis::ageAt(double x) const
{
    if (!(x >= 0.0 && x < m_width))
        return -1;
    return static_cast<int>(std::floor((m_width - x) / columnWidth()));
}

std::vector<GridLine> SpectrogramTimeAxis::gridLines() const
{
    const int step = m_span > 10 ? 5 : 2;
    std::vector<GridLine> lines;
    // Integer division starts at the largest multiple of the step within the span: 12 s with step
    // 5 gives 10, 5, 0.
    for (int seconds = m_span / step * step; seconds >= 0; seconds -= step)
        lines.push_back({static_cast<double>(seconds), true});
    return lines;
}
