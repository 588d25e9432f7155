#pragma once
// The calibration measurement, taken inside the buffer cycle on the raw
// samples of one full buffer.

#include <cstdint>

/// Sets CalFactor so that the buffer's peak-to-peak value (both channels
/// take part) reads as CalValue mV, then ends the request (CalDone set,
/// CalRequest cleared). A flat buffer (all values equal) gives no factor:
/// CalFactor stays, the request stays pending for the next buffer and
/// CalInputFlat is set.
void MeasureCalibration(const std::int16_t* rawSamples, int count);
