#pragma once
// The readouts under the screen: the time and voltage under the pointer and
// at the two markers, their difference, and the Max, Min and pp table.

#include "cycle/CycleState.h"
#include "cycle/PanelState.h"

/// Time in ms of screen column \a x from the sweep's first frame.
double TimeAt(const CycleState& state, double x);

/// Voltage in mV of screen row \a y on the marker channel (CH1 in the
/// CH1-CH2 view, whose trace is drawn on CH1's zero line and scale).
double VoltageAt(const CycleState& state, double y);

/// Whether a point in the screen's own coordinates lies on the screen.
bool IsOnScreen(int x, int y);

/// Rewrites the readout texts of \a panel from \a state, the pointer, the
/// markers and, unless Frozen, the extremes.
void UpdateReadouts(const CycleState& state, PanelState& panel);
