// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/Interlocks.h"

#include "cycle/CycleGlobals.h"

#include <array>

namespace {

// The controls that follow the view.
struct ViewRow {
    // The table rows fill these fields by position, so a reordered or inserted field must be moved
    // in every row as well.
    bool ch1ScrollBar, ch2ScrollBar, timeDivGroup, zoomBox, markerGroup, markerButton, ch1GroundBox,
        ch2GroundBox;
};

// Indexed by ViewMode, so the order of the rows must follow its values 0 to 4.
constexpr std::array<ViewRow, 5> viewTable{{
    {true, false, true, true, false, true, true, false},  // CH1
    {false, true, true, true, false, true, false, true},  // CH2
    {true, true, true, true, true, true, true, true},     // both
    {true, true, false, false, false, false, true, true}, // XY
    {true, false, true, true, false, true, true, true},   // CH1-CH2
}};

void applyView(std::uint8_t viewMode, PanelEnabled& e, bool includeMarkers)
{
    // An unknown view leaves the flags as they were.
    if (viewMode >= viewTable.size())
        return;
    const ViewRow& row = viewTable[viewMode];
    e.Ch1ScrollBar = row.ch1ScrollBar;
    e.Ch2ScrollBar = row.ch2ScrollBar;
    e.TimeDivGroup = row.timeDivGroup;
    e.ZoomBox = row.zoomBox;
    e.Ch1GroundBox = row.ch1GroundBox;
    e.Ch2GroundBox = row.ch2GroundBox;
    if (includeMarkers) {
        e.MarkerGroup = row.markerGroup;
        e.MarkerButton = row.markerButton;
    }
}

void frozen(const CycleState& state, PanelEnabled& e)
{
    // ViewMode and the trigger choices cannot be changed from the panel until the picture is
    // released.
    e.View = e.TriggerSource = e.TriggerSlope = e.TriggerMode = e.TriggerPos = false;
    e.TriggerButton = e.TriggerLabel = false;
    e.OverwriteBox = e.ColorBox = false;
    // The freeze must always be releasable, also when it was taken in the
    // same buffer period as a switch to single mode (which disables the box).
    e.FreezeBox = true;
    // With Add on, the scales, positions and time base are locked too, and only the markers stay
    // usable besides the freeze box.
    if (AddOn) {
        e.VoltDivCh1Group = e.VoltDivCh2Group = false;
        e.TrigScrollBar = e.ShowTriggerBox = false;
        e.Ch1ScrollBar = e.Ch2ScrollBar = e.TimeDivGroup = e.ZoomBox = false;
        e.Ch1GroundBox = e.Ch2GroundBox = false;
        e.MarkerGroup = e.MarkerButton = true;
    } else {
        e.VoltDivCh1Group = e.VoltDivCh2Group = true;
        // With no source, 0 or -1, there is no level to move or show, so both controls are
        // disabled.
        const bool hasSource = state.TrigSource == 1 || state.TrigSource == 2;
        e.TrigScrollBar = e.ShowTriggerBox = hasSource;
        applyView(state.ViewMode, e, true);
    }
}

void live(const CycleState& state, PanelEnabled& e)
{
    e.View = e.VoltDivCh1Group = e.VoltDivCh2Group = e.TriggerSource = true;
    const bool sourceOff = state.TrigSource == 0;
    const bool single = !sourceOff && state.TrigMode == 2;
    e.TriggerSlope = e.TriggerMode = e.TriggerPos = e.TrigScrollBar = e.ShowTriggerBox = !sourceOff;
    // Offered only while single mode is not yet armed: ArmSingleShot sets TrigArmed, and the next
    // live cycle disables the button.
    e.TriggerButton = single && !TrigArmed;
    // With a source chosen the label keeps its state, since nothing here switches it on.
    if (sourceOff)
        e.TriggerLabel = false;
    e.FreezeBox = e.OverwriteBox = !single;
    e.ColorBox = !AddOn;
    // Leaving single mode drops a pending shot, so coming back to it needs a new Arm. The frozen
    // branch does not do this, so an armed shot outlasts a freeze.
    if (!single)
        TrigArmed = false;
    applyView(state.ViewMode, e, true);
}

} // namespace

void UpdateControls(const CycleState& state, PanelState& panel)
{
    if (Frozen)
        frozen(state, panel.enabled);
    else
        live(state, panel.enabled);
}
