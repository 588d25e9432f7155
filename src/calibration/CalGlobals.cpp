#include "calibration/CalGlobals.h"

double CalValue = 0.0;
bool CalRequest = false;
bool CalDone = false;
bool CalInputFlat = false;
