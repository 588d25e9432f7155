// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayGlobals.h"

#include "display/Colors.h"

// NormalColors is constexpr in Colors.h, so these start values are constants and do not depend on
// the initialisation order of other source files.
Rgb BackColor = NormalColors.back;
Rgb GridColor = NormalColors.grid;
Rgb TrigLineColor = NormalColors.trigLine;
Rgb Ch1Color = NormalColors.ch1;
Rgb Ch2Color = NormalColors.ch2;
Rgb Marker1Color = NormalColors.marker1;
Rgb Marker2Color = NormalColors.marker2;

std::int32_t CursorX = -1, CursorY = 0;
std::int32_t Marker1X = -1, Marker1Y = 0;
std::int32_t Marker2X = -1, Marker2Y = 0;

// Repeats the initialisers above by hand, so a changed start value has to be changed in both
// places.
void ResetDisplayGlobals()
{
    BackColor = NormalColors.back;
    GridColor = NormalColors.grid;
    TrigLineColor = NormalColors.trigLine;
    Ch1Color = NormalColors.ch1;
    Ch2Color = NormalColors.ch2;
    Marker1Color = NormalColors.marker1;
    Marker2Color = NormalColors.marker2;
    CursorX = -1;
    CursorY = 0;
    Marker1X = -1;
    Marker1Y = 0;
    Marker2X = -1;
    Marker2Y = 0;
}
