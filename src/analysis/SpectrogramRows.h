// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A spectrogram column reduced to the pixel rows of its picture.

#include "analysis/FrequencyAxis.h"

#include <cstdint>
#include <vector>

/// Which bins of a Spectrogram column each pixel row of the picture shows,
/// worked out once per axis. Row 0 is the top (22.05 kHz), the last row the
/// bottom (20 Hz or 0 Hz); row r lies at position height - 1 - r of a
/// FrequencyAxis as high as the picture, and takes the bins whose
/// frequency rounds to that position. A row that holds bins shows the
/// strongest of them, so that no tone is lost where many bins share a row;
/// a row that holds none (the low end of a logarithmic axis, where a bin
/// spans many rows) shows the level interpolated in dB between the two bins
/// around its frequency. The DC bin is never shown.
class SpectrogramRows
{
public:
    SpectrogramRows();

    /// Maps the bins onto \a height rows (at least 2) of \a scale; costs a
    /// logarithm per bin and row when the scale or height changed, nothing
    /// otherwise.
    void setAxis(FrequencyAxis::Scale scale, int height);

    FrequencyAxis::Scale scale() const { return m_scale; }
    int height() const { return static_cast<int>(m_rows.size()); }

    /// The frequency at the centre of \a row.
    double frequency(int row) const;

    /// The row \a hz falls in, or -1 off the axis.
    int rowOf(double hz) const;

    /// The level of \a row, in dB, from \a column (Spectrogram::Bins levels
    /// in hundredths of a dB).
    double level(const std::int16_t* column, int row) const;

    /// The levels of all rows, top first, into \a out (height() values).
    void levels(const std::int16_t* column, float* out) const;

private:
    // The bins first to last when first <= last; otherwise the row lies
    // between bins first and first + 1, at fraction of the way.
    struct Row
    {
        int first = 1;
        int last = 0;
        float fraction = 0.0f;
    };

    std::vector<Row> m_rows;
    FrequencyAxis::Scale m_scale = FrequencyAxis::Logarithmic;
};
