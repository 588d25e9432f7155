// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum reduced to the pixel columns of its plot.

#include "analysis/FrequencyAxis.h"

#include <vector>

class SpectrumAnalyzer;

/// Which pixel column of a frequency axis each bin of the spectrum falls
/// in, worked out once per axis, and the strongest bin of every column: on
/// a logarithmic axis hundreds of bins share a column at the top while the
/// columns at the bottom hold none. The DC bin and the bins left of the
/// axis belong to no column.
class SpectrumColumns
{
public:
    /// Marks a column that holds no bin.
    static constexpr double Empty = -1.0;

    SpectrumColumns();

    /// Maps the bins onto \a axis; costs a logarithm per bin when the
    /// axis's scale or width changed, nothing otherwise.
    void setAxis(const FrequencyAxis& axis);

    /// The axis's width: the number of columns.
    int columns() const { return m_width; }

    /// The column \a bin falls in, or -1.
    int columnOf(int bin) const { return m_binColumns[static_cast<std::size_t>(bin)]; }

    /// For every column, the greatest averaged power of \a channel's bins
    /// in it, or Empty; \a out is resized to columns() (allocating only
    /// when the width grew).
    void strongest(const SpectrumAnalyzer& spectrum, int channel, std::vector<double>& out) const;

private:
    std::vector<int> m_binColumns;
    FrequencyAxis::Scale m_scale = FrequencyAxis::Logarithmic;
    int m_width = 0;
};
