// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which controls are available, by freeze, Add, trigger state and view.

#include "cycle/CycleState.h"
#include "cycle/PanelState.h"

/// Sets the enabled states of \a panel for this cycle from the view, trigger
/// source and mode of \a state and the globals Frozen (as the previous cycle
/// left it), AddOn and TrigArmed; clears TrigArmed outside single mode.
/// "Freeze" stays operable whenever the picture is frozen.
void UpdateControls(const CycleState& state, PanelState& panel);
