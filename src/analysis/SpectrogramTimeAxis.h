// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrogram's horizontal axis: time ago to pixel and back.

#include "analysis/GridLine.h"

#include <vector>

/// Maps the last spanSeconds seconds onto a picture \a width pixels wide:
/// the newest column ends at the right edge (x = width, "now"), and the
/// left edge (x = 0) lies spanSeconds ago. Each column takes
/// Spectrogram::ColumnSeconds of it; positions are fractional.
class SpectrogramTimeAxis
{
public:
    /// An axis of \a spanSeconds (10 or 30 in the window) over \a width pixels (at least 1).
    SpectrogramTimeAxis(int spanSeconds, double width);

    int spanSeconds() const { return m_span; }
    double width() const { return m_width; }

    /// Columns needed to fill the width, the one cut by the left edge included.
    int columns() const;

    /// Width of one column in pixels.
    double columnWidth() const;

    /// The x position of \a secondsAgo.
    double toPixel(double secondsAgo) const;

    /// The age of the column under position \a x (0: the newest), or -1
    /// left or right of the picture.
    int ageAt(double x) const;

    /// A line every 2 s (10 s shown) or 5 s (30 s shown), from the span down
    /// to 0, every one major.
    std::vector<GridLine> gridLines() const;

private:
    int m_span;
    double m_width;
};
