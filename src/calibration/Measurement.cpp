// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/Measurement.h"

#include "calibration/CalGlobals.h"

#include <algorithm>
#include <cmath>

std::optional<double> CalibrationFactorFor(std::span<const std::int16_t> rawSamples, double millivolts)
{
    if (rawSamples.empty())
        return std::nullopt;
    const auto [min, max] = std::minmax_element(rawSamples.begin(), rawSamples.end());
    if (*max == *min)
        return std::nullopt;
    const double factor = 124 * millivolts / (*max - *min);
    if (!std::isfinite(factor))
        return std::nullopt;
    return factor;
}

void MeasureCalibration(std::span<const std::int16_t> rawSamples)
{
    if (rawSamples.empty())
        return;
    const std::optional<double> factor = CalibrationFactorFor(rawSamples, CalValue);
    if (!factor) {
        // Flat; a factor that is not finite cannot come from the wizard,
        // which refuses such a value, and is not taken either.
        const auto [min, max] = std::minmax_element(rawSamples.begin(), rawSamples.end());
        CalInputFlat = *min == *max;
        return;
    }
    CalInputFlat = false;
    CalFactor = *factor;
    CalDone = true;
    CalRequest = false;
}
