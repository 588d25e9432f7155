// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readouts under the screen: the time and voltage under the pointer and
// at the two markers, their difference, and the Max, Min and pp table.

#include "display/SweepGeometry.h"

#include <string>

/// The readout labels' texts.
struct PanelReadouts {
    std::string CursorLabel = "Cursor : ";
    std::string Marker1Label = "Marker 1 : ";
    std::string Marker2Label = "Marker 2 : ";
    std::string MarkerDifLabel = "Marker 1-2 : ";
    std::string V1Label = "CH1";
    std::string V2Label = "CH2";
    std::string V1MaxLabel = "9999.99mV";
    std::string V1MinLabel = "0mV";
    std::string V1ppLabel = "0mV";
    std::string V2MaxLabel = "9999.99mV";
    std::string V2MinLabel = "0mV";
    std::string V2ppLabel = "0mV";
};

/// Time in ms of screen column \a x from the sweep's first frame.
double TimeAt(const SweepGeometry& geometry, double x);

/// Voltage in mV of screen row \a y on the marker channel (CH1 in the
/// CH1-CH2 view, whose trace is drawn on CH1's zero line and scale).
double VoltageAt(const SweepGeometry& geometry, double y);

/// Whether a point in the screen's own coordinates lies on the screen.
bool IsOnScreen(int x, int y);

/// Rewrites \a readouts from the cycle's \a geometry and \a extremes, the
/// pointer (\a pointerX, \a pointerY in screen pixels; the cursor readout
/// shows it only while it is over the screen) and the markers. While
/// \a frozen the Max, Min and pp table keeps what it showed.
void UpdateReadouts(const SweepGeometry& geometry, const SweepExtremes& extremes, int pointerX, int pointerY,
                    bool frozen, PanelReadouts& readouts);
