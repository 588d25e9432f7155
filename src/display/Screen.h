// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope screen's background: colour scheme, graticule and trigger line.

#include "display/RasterCanvas.h"

/// Width and height of the screen in pixels.
constexpr int ScreenWidth = 442;
constexpr int ScreenHeight = 401;

/// Clears \a screen to BackColor and draws the dotted 10 × 10 graticule and,
/// when \a showTriggerLine, the dashed trigger-level line at row
/// \a triggerLineY. Leaves the pen solid.
void DrawScreen(RasterCanvas& screen, bool showTriggerLine, int triggerLineY);

/// Colours of the captions under the three vertical scroll bars.
struct CaptionColors {
    Rgb ch1, ch2, trig;
};

/// Sets the five screen colours to the Color scheme (\a colorScheme) or the
/// normal one and returns the captions' colours: black in the normal scheme,
/// the colour of their lines in the Color scheme. Marker colours stay.
CaptionColors ApplyColorScheme(bool colorScheme);

/// Column of vertical graticule line \a i (0..10): i × 44.1, halves to even.
int GraticuleColumn(int i);
