#include "calibration/Measurement.h"

#include "calibration/CalGlobals.h"
#include "cycle/CycleGlobals.h"

void MeasureCalibration(const std::int16_t* rawSamples, int count)
{
    if (!rawSamples || count <= 0)
        return;
    int max = rawSamples[0];
    int min = rawSamples[0];
    for (int i = 1; i < count; ++i) {
        if (rawSamples[i] > max)
            max = rawSamples[i];
        if (rawSamples[i] < min)
            min = rawSamples[i];
    }
    if (max == min) {
        CalInputFlat = true;
        return;
    }
    CalInputFlat = false;
    CalFactor = 124 * CalValue / (max - min);
    CalDone = true;
    CalRequest = false;
}
