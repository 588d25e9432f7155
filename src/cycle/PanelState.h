// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control panel as plain data: what the buffer cycle reads from the
// controls and what it writes back to them. The main window copies the
// controls into it before a cycle and the changes back after it, so the cycle
// itself never touches a widget.

#include "common/Rgb.h"
#include "display/Readouts.h"

/// Which controls are enabled.
struct PanelEnabled {
    bool View = true;
    bool VoltDivCh1Group = true;
    bool VoltDivCh2Group = true;
    bool TriggerSource = true;
    bool TriggerSlope = true;
    bool TriggerMode = true;
    bool TriggerPos = true;
    bool TriggerButton = true;
    bool TriggerLabel = false;
    bool TrigScrollBar = true;
    bool ShowTriggerBox = true;
    bool OverwriteBox = true;
    bool FreezeBox = true;
    bool ColorBox = true;
    bool Ch1ScrollBar = true;
    bool Ch2ScrollBar = true;
    bool TimeDivGroup = true;
    bool ZoomBox = true;
    bool Ch1GroundBox = true;
    bool Ch2GroundBox = true;
    bool MarkerGroup = true;
    bool MarkerButton = true;

    bool operator==(const PanelEnabled&) const = default;
};

struct PanelState {
    // Selections (-1: none) and positions, with their start values.
    int View = 2;
    int TriggerSource = 0;
    int TriggerSlope = 0;
    int TriggerMode = 0;
    int TriggerPos = 0;
    int TimeDivGroup = 0;
    int VoltDivCh1Group = 0;
    int VoltDivCh2Group = 0;
    int MarkerGroup = 0;
    int TrigScrollBar = 90;
    int Ch1ScrollBar = 100;
    int Ch2ScrollBar = 300;
    int ZoomScrollBar = 0;
    bool ZoomBox = false;
    bool Ch1GroundBox = false;
    bool Ch2GroundBox = false;
    bool OverwriteBox = false;
    bool FreezeBox = false;
    bool ColorBox = false;
    bool ShowTriggerBox = true;

    PanelEnabled enabled;

    // Written by the cycle.
    bool ZoomScrollBarVisible = false;
    const char* VoltDivCh1Caption = " CH1 ";
    const char* VoltDivCh2Caption = " CH2 ";
    Rgb Ch1LabelColor = rgb(0, 0, 0);
    Rgb Ch2LabelColor = rgb(0, 0, 0);
    Rgb TrigLabelColor = rgb(0, 0, 0);

    /// The mouse pointer in the screen's own pixel coordinates.
    int PointerX = -1;
    int PointerY = -1;

    PanelReadouts readouts;
};
