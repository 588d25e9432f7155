// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration measurement, taken on the raw samples of one full buffer.

#include <cstdint>
#include <optional>
#include <span>

/// The factor that makes the peak-to-peak value of \a rawSamples (both
/// channels take part) read as \a millivolts: 124 × mV / (max - min). None
/// for a flat buffer (all values equal), an empty one, or a factor that is
/// not finite.
std::optional<double> CalibrationFactorFor(std::span<const std::int16_t> rawSamples, double millivolts);

/// Takes the pending measurement on \a rawSamples with the entered CalValue:
/// sets CalFactor and ends the request (CalDone set, CalRequest cleared). A
/// flat buffer gives no factor: CalFactor stays, the request stays pending
/// for the next buffer and CalInputFlat is set.
void MeasureCalibration(std::span<const std::int16_t> rawSamples);
