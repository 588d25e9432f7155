// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/Measurement.h"

#include "calibration/CalGlobals.h"

#include <algorithm>
#include <cmath>

// Turns the spread of a buffer's samples and the entered millivolts into a factor, and stores it
// only when it is finite and within the bound. Otherwise the flags record the reason and the old
// factor stays.
bool IsKeptCalFactor(double factor)
{
    return std::isfinite(factor) && std::abs(factor) <= LargestCalFactor;
}

std::optional<double> CalibrationFactorFor(std::span<const std::int16_t> rawSamples, double millivolts)
{
    if (rawSamples.empty())
        return std::nullopt;
    const auto [min, max] = std::minmax_element(rawSamples.begin(), rawSamples.end());
    // Also keeps the division below from dividing by zero.
    if (*max == *min)
        return std::nullopt;
    // The samples are promoted to int, so even a spread of 65535 cannot overflow. 500 mV over a
    // spread of 31000 gives 124 × 500 / 31000 = 2.
    const double factor = 124 * millivolts / (*max - *min);
    if (!IsKeptCalFactor(factor))
        return std::nullopt;
    return factor;
}

void MeasureCalibration(std::span<const std::int16_t> rawSamples)
{
    if (rawSamples.empty())
        return;
    const std::optional<double> factor = CalibrationFactorFor(rawSamples, CalValue);
    if (!factor) {
        // Flat, or too small a signal for the value entered (the wizard
        // refuses a value too large for any signal).
        const auto [min, max] = std::minmax_element(rawSamples.begin(), rawSamples.end());
        // Empty input has already returned, so a buffer that is not flat can only have failed the
        // bound.
        CalInputFlat = *min == *max;
        CalFactorOutOfRange = !CalInputFlat;
        return;
    }
    CalInputFlat = false;
    CalFactorOutOfRange = false;
    CalFactor = *factor;
    CalDone = true;
    CalRequest = false;
}
