// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws the sweeps of the current view and measures their extremes.

#include "display/RasterCanvas.h"
#include "display/SweepGeometry.h"

#include <cstdint>
#include <span>

/// Draws CH1, CH2, XY and CH1-CH2 from \a samples (calibrated, interleaved by
/// frame), as the view flags of \a geometry ask, one polyline each with a
/// solid pen, every frame a segment, and returns their extremes in mV. A
/// read outside \a samples gives 0. Extremes of traces the view does not
/// draw are 0.
SweepExtremes PlotTraces(const SweepGeometry& geometry, std::span<const std::int16_t> samples, RasterCanvas& screen);
