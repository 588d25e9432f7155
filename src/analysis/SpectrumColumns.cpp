// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrumColumns.h"

#include "analysis/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

SpectrumColumns::SpectrumColumns()
    : m_binColumns(SpectrumAnalyzer::Bins, -1)
{
}

void SpectrumColumns::setAxis(const FrequencyAxis& axis)
{
    if (axis.scale() == m_scale && axis.width() == m_width)
        return;
    m_scale = axis.scale();
    m_width = axis.width();
    m_binColumns[0] = -1;
    for (int bin = 1; bin < SpectrumAnalyzer::Bins; ++bin) {
        // A bin that falls on a column's left edge belongs to it, even when
        // the logarithm puts it a rounding error short (the top bin, 22.05 kHz,
        // on the last column).
        const double x = std::floor(axis.toPixel(SpectrumAnalyzer::binFrequency(bin)) + 1e-9);
        m_binColumns[static_cast<std::size_t>(bin)] = x >= 0.0 && x < m_width ? static_cast<int>(x) : -1;
    }
}

void SpectrumColumns::strongest(const SpectrumAnalyzer& spectrum, int channel, std::vector<double>& out) const
{
    out.assign(static_cast<std::size_t>(m_width), Empty);
    for (int bin = 1; bin < SpectrumAnalyzer::Bins; ++bin) {
        const int column = m_binColumns[static_cast<std::size_t>(bin)];
        if (column >= 0)
            out[static_cast<std::size_t>(column)] = std::max(out[static_cast<std::size_t>(column)],
                                                             spectrum.power(channel, bin));
    }
}
