#pragma once
// Draws the sweeps of the current view from the display buffer and measures
// their extremes.

#include "cycle/CycleState.h"
#include "display/RasterCanvas.h"

/// Draws CH1, CH2, XY and CH1-CH2, as the view flags of \a state ask, one
/// polyline each with a solid pen, every frame a segment; sets the four
/// extremes in mV. Reads past the filled part of DisplayBuffer give 0.
void PlotTraces(CycleState& state, RasterCanvas& screen);
