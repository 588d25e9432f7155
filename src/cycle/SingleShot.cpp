// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/SingleShot.h"

#include "cycle/CycleGlobals.h"

// Both handlers request the clear before testing Frozen, so a frozen picture leaves the armed and
// held flags as they are.
bool ArmSingleShot()
{
    RedrawRequest = true;
    if (Frozen)
        return false;
    TrigArmed = true;
    SingleHeld = false;
    return true;
}

bool TriggerModeChanged(int mode)
{
    RedrawRequest = true;
    if (Frozen)
        return false;
    if (mode == 2)
        return true;
    SingleHeld = false;
    return false;
}
