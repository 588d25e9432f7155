// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/CalGlobals.h"

// Holds the state the wizard and the measurement exchange; the reset repeats these initial values,
// so both lists must change together.
double CalFactor = 1.0;
double CalValue = 0.0;
bool CalRequest = false;
bool CalDone = false;
bool CalInputFlat = false;
bool CalFactorOutOfRange = false;

void ResetCalibrationGlobals()
{
    CalFactor = 1.0;
    CalValue = 0.0;
    CalRequest = false;
    CalDone = false;
    CalInputFlat = false;
    CalFactorOutOfRange = false;
}
