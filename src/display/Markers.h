// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two markers on the transparent overlay over the screen.

#include "display/RasterCanvas.h"

#include <QRect>

/// Clears \a overlay to black (transparent) and draws each marker that is set
/// as a 15-pixel cross in its colour with its name "M1" or "M2" beside it.
void DrawMarkers(RasterCanvas& overlay);

/// The part of the overlay that the markers that are set can cover (an
/// empty rectangle when none is set).
QRect MarkersArea();

/// Top-left corner of a marker's name for a marker at (x, y): down and right
/// in the top-left 20 × 20 corner, up and left elsewhere.
void MarkerLabelPosition(int x, int y, int& labelX, int& labelY);
