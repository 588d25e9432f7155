/*
 * Holds two fixed palettes and the seven current colours, which start as copies of the normal
 * palette. Assigning a current colour leaves the palettes untouched, so SetNormalColors can copy
 * the normal values back at any time.
 */
#include "display/Colors.h"

const ColorSet NormalColors{rgb(0, 64, 0),  rgb(0, 112, 0), rgb(0, 160, 0), rgb(0, 255, 0),
                            rgb(0, 255, 0), rgb(0, 192, 0), rgb(0, 192, 0)};
const ColorSet SchemeColors{rgb(0, 0, 0),   rgb(112, 112, 112), rgb(0, 128, 128), rgb(255, 0, 0),
                            rgb(0, 0, 255), rgb(255, 255, 0),   rgb(0, 255, 0)};

Rgb BackColor = NormalColors.back;
Rgb GridColor = NormalColors.grid;
Rgb TrigLineColor = NormalColors.trigLine;
Rgb Ch1Color = NormalColors.ch1;
Rgb Ch2Color = NormalColors.ch2;
Rgb Marker1Color = NormalColors.marker1;
Rgb Marker2Color = NormalColors.marker2;

// Covers all seven current colours; one left out would keep its previous value.
void SetNormalColors()
{
    BackColor = NormalColors.back;
    GridColor = NormalColors.grid;
    TrigLineColor = NormalColors.trigLine;
    Ch1Color = NormalColors.ch1;
    Ch2Color = NormalColors.ch2;
    Marker1Color = NormalColors.marker1;
    Marker2Color = NormalColors.marker2;
}
