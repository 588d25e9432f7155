// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's version texts, and the one place that gives every global of
// the program its start value.

#include <QString>

extern QString VersionText; ///< "1.01", shown by the About window
extern QString VersionDate; ///< "5 May 2003"

/// Sets every global of the shell, the calibration, the cycle and the display
/// to its start value (the factor 1.0 before the calibration file is read).
/// The capture layer's (ResetCaptureGlobals) are not among them: the input
/// is chosen and installed before the window that calls this exists.
void ResetAllGlobals();
