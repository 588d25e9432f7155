// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/Measurement.h"

#include "calibration/CalGlobals.h"

#include <algorithm>

std::optional<double> CalibrationFactorFor(std::span<const std::int16_t> rawSamples, double millivolts)
{
    if (rawSamples.empty())
        return std::nullopt;
    const auto [min, max] = std::minmax_element(rawSamples.begin(), rawSamples.end());
    if (*max == *min)
        return std::nullopt;
    return 124 * millivolts / (*max - *min);
}

void MeasureCalibration(std::span<const std::int16_t> rawSamples)
{
    if (rawSamples.empty())
        return;
    const std::optional<double> factor = CalibrationFactorFor(rawSamples, CalValue);
    if (!factor) {
        CalInputFlat = true;
        return;
    }
    CalInputFlat = false;
    CalFactor = *factor;
    CalDone = true;
    CalRequest = false;
}
