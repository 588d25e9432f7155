// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum's horizontal axis: frequency to pixel and back.

#include "analysis/GridLine.h"

#include <string>
#include <vector>

/// Maps frequencies onto the pixel columns 0 (left edge) to width - 1
/// (right edge), either logarithmically from 20 Hz to 22.05 kHz or linearly
/// from 0 Hz to 22.05 kHz. Positions are fractional and not clamped; on the
/// logarithmic axis a frequency of 0 Hz or below, which has no place on it,
/// lies one whole width left of the plot, where any drawing is clipped.
class FrequencyAxis
{
public:
    enum Scale { Logarithmic, Linear };

    static constexpr double LogLowHz = 20.0;
    static constexpr double HighHz = 22050.0;

    /// An axis \a width pixels wide (at least 2).
    FrequencyAxis(Scale scale, int width);

    Scale scale() const { return m_scale; }
    int width() const { return m_width; }

    /// The lowest frequency shown: 20 Hz or 0 Hz.
    double lowHz() const { return m_scale == Logarithmic ? LogLowHz : 0.0; }

    /// The pixel column of \a hz.
    double toPixel(double hz) const;

    /// The frequency at pixel column \a x.
    double toFrequency(double x) const;

    /// The grid, low to high. Logarithmic: major lines at 100 Hz, 1 kHz and
    /// 10 kHz, minor ones at 2 and 5 times each decade (20 Hz to 20 kHz).
    /// Linear: a major line every 5 kHz, a minor one every kHz.
    std::vector<GridLine> gridLines() const;

    /// A short label for a grid frequency: "20", "500", "1k", "2k", "10k".
    static std::string label(double hz);

private:
    Scale m_scale;
    int m_width;
};
