// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum's vertical axis: level to pixel and back.

#include "analysis/GridLine.h"

#include <vector>

/// Maps levels from +20 dB (row 0, the top edge) down to -140 dB (row
/// height - 1, the bottom edge). Positions are fractional and not clamped.
class LevelAxis
{
public:
    static constexpr double TopDb = 20.0;
    static constexpr double BottomDb = -140.0;
    static constexpr double GridStepDb = 10.0;

    /// An axis \a height pixels high (at least 2).
    explicit LevelAxis(int height);

    int height() const { return m_height; }

    /// The pixel row of \a db.
    double toPixel(double db) const;

    /// The level at pixel row \a y.
    double toLevel(double y) const;

    /// A line every 10 dB from -140 to +20 dB, top to bottom; every one major.
    std::vector<GridLine> gridLines() const;

private:
    int m_height;
};
