// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display's state that lives for the whole run: the seven colours of the
// screen and the markers, and the places of the mouse pointer and the two
// markers over the screen. All of it is read and written on the GUI thread.

#include "common/Rgb.h"

#include <cstdint>

extern Rgb BackColor;     ///< screen background
extern Rgb GridColor;     ///< graticule
extern Rgb TrigLineColor; ///< trigger-level line
extern Rgb Ch1Color;      ///< CH1, XY and CH1-CH2 traces
extern Rgb Ch2Color;      ///< CH2 trace
extern Rgb Marker1Color;
extern Rgb Marker2Color;

/// The pointer and the markers in screen pixels; an x of -1 means "not set".
extern std::int32_t CursorX, CursorY;
extern std::int32_t Marker1X, Marker1Y;
extern std::int32_t Marker2X, Marker2Y;

/// The start values: the normal colour scheme, no pointer and no markers.
void ResetDisplayGlobals();
