// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables that turn the panel's selections into the cycle's numbers:
// volts per division, time per division and the view.

#include <cstdint>

/// mV per division of a volts/div item, or 0 for an index outside the table.
int MillivoltsPerDiv(int itemIndex);

/// Units per pixel of a volts/div item (mV per division × 124 / 40), 620.0
/// for an index outside the table.
double ScaleOf(int itemIndex);

/// Milliseconds per division of a time/div item, 1.0 outside the table.
double TimeDivOf(int itemIndex);

/// What a view shows and how it labels the panel.
struct ViewDecoding {
    bool showCh1, showCh2, showXY, showDiff;
    const char* voltDivCh1Caption;
    const char* voltDivCh2Caption;
    bool forcesMarkerGroup; ///< the view sets the marker channel itself
    int markerGroupIndex;   ///< the forced selection, -1 for none
};

/// The decoding of view \a viewMode, or nullptr for a value outside the table.
const ViewDecoding* DecodeView(std::uint8_t viewMode);
