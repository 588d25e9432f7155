// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Globals.h"

#include "calibration/CalGlobals.h"
#include "common/Version.h"
#include "cycle/CycleGlobals.h"
#include "display/DisplayGlobals.h"

// Defines the version texts, which begin empty and are filled by ResetAllGlobals after it has
// reset the calibration, cycle and display globals.
QString VersionText;
QString VersionDate;

void ResetAllGlobals()
{
    ResetCalibrationGlobals();
    ResetCycleGlobals();
    ResetDisplayGlobals();
    VersionText = QString::fromLatin1(OstrelVersion);
    VersionDate = QString::fromLatin1(OstrelVersionDate);
}
