#pragma once
// The screen's colours: seven globals and the two schemes they switch between.

#include "display/RasterCanvas.h"

extern Rgb BackColor;
extern Rgb GridColor;
extern Rgb TrigLineColor;
extern Rgb Ch1Color;
extern Rgb Ch2Color;
extern Rgb Marker1Color;
extern Rgb Marker2Color;

/// One scheme's values of the seven colours.
struct ColorSet {
    Rgb back, grid, trigLine, ch1, ch2, marker1, marker2;
};

/// The normal scheme (Color box unchecked) and the Color scheme (checked).
extern const ColorSet NormalColors;
extern const ColorSet SchemeColors;

/// The shade of the "Triggered" label in both schemes.
constexpr Rgb TriggeredTextColor = rgb(0, 208, 0);

/// Sets all seven globals to the normal scheme (start-up).
void SetNormalColors();
