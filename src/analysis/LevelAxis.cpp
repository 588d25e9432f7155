// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/LevelAxis.h"

#include <algorithm>

// Converts linearly between level and pixel row; a height of at least 2 keeps toLevel() from
// dividing by zero.
LevelAxis::LevelAxis(int height)
    : m_height(std::max(2, height))
{
}

double LevelAxis::toPixel(double db) const
{
    // At a height of 161, 0 dB falls on row 20.
    return (m_height - 1) * (TopDb - db) / (TopDb - BottomDb);
}

double LevelAxis::toLevel(double y) const
{
    return TopDb - y / (m_height - 1) * (TopDb - BottomDb);
}

std::vector<GridLine> LevelAxis::gridLines() const
{
    std::vector<GridLine> lines;
    for (double db = TopDb; db >= BottomDb; db -= GridStepDb)
        lines.push_back({db, true});
    return lines;
}
