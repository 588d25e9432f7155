// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Arm button and the trigger-mode group do to the single shot. Each
// asks the next cycle to clear the screen; while the picture is frozen that
// is all they do.

/// The Arm button: arms the single shot and drops a held one. Returns true
/// when the button is to be disabled and the screen cleared at once.
bool ArmSingleShot();

/// A new choice \a mode in the trigger-mode group (0 auto, 1 norm, 2 single):
/// a switch to single clears the screen at once (returns true); any other
/// mode drops a held shot.
bool TriggerModeChanged(int mode);
