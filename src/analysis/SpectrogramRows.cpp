// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrogramRows.h"

#include "analysis/Spectrogram.h"

#include <algorithm>
#include <cmath>

// Assigns spectrum bins to pixel rows once per axis, then reduces any column to those rows.
// setAxis() builds the table in two passes, first giving bins to rows, then filling rows left
// empty with an interpolation position. level() tells the two kinds apart by whether first exceeds
// last.
SpectrogramRows::SpectrogramRows()
{
    setAxis(FrequencyAxis::Logarithmic, 2);
}

void SpectrogramRows::setAxis(FrequencyAxis::Scale scale, int height)
{
    height = std::max(2, height);
    if (scale == m_scale && height == this->height())
        return;
    // Scale and row count must be set before the second pass, because frequency() reads both.
    m_scale = scale;
    m_rows.assign(static_cast<std::size_t>(height), Row());
    const FrequencyAxis axis(scale, height);
    for (int bin = 1; bin < Spectrogram::Bins; ++bin) {
        const double position = std::round(axis.toPixel(Spectrogram::binFrequency(bin)));
        if (position < 0.0 || position >= height)
            continue;
        Row& row = m_rows[static_cast<std::size_t>(height - 1 - static_cast<int>(position))];
        // A fresh Row is an empty range, so its first bin sets the start; bins come in ascending
        // order, so the end just follows.
        if (row.first > row.last)
            row.first = bin;
        row.last = bin;
    }
    for (int r = 0; r < height; ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        if (row.first <= row.last)
            continue;
        const double bin = frequency(r) / Spectrogram::binFrequency(1);
        // Bin position 3.4 gives below 3 and fraction 0.4. The upper limit keeps first + 1 inside
        // the column, the lower one keeps DC out.
        const int below = std::clamp(static_cast<int>(std::floor(bin)), 1, Spectrogram::Bins - 2);
        row.first = below;
        // Keeps last under first, which marks the row as interpolated.
        row.last = below - 1;
        row.fraction = static_cast<float>(std::clamp(bin - below, 0.0, 1.0));
    }
}

double SpectrogramRows::frequency(int row) const
{
    const FrequencyAxis axis(m_scale, height());
    return axis.toFrequency(height() - 1 - row);
}

int SpectrogramRows::rowOf(double hz) const
{
    const FrequencyAxis axis(m_scale, height());
    const double position = std::round(axis.toPixel(hz));
    // Written as a negation so that a NaN position also yields -1.
    if (!(position >= 0.0 && position < height()))
        return -1;
    return height() - 1 - static_cast<int>(position);
}

double SpectrogramRows::level(const std::int16_t* column, int row) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (r.first <= r.last)
        return *std::max_element(column + r.first, column + r.last + 1) * Spectrogram::LevelStepDb;
    const double below = column[r.first];
    const double above = column[r.first + 1];
    return (below + r.fraction * (above - below)) * Spectrogram::LevelStepDb;
}

void SpectrogramRows::levels(const std::int16_t* column, float* out) const
{
    const int rows = height();
    for (int r = 0; r < rows; ++r)
        out[r] = static_cast<float>(level(column, r));
}
