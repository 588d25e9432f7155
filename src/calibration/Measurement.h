// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration measurement, taken on the raw samples of one full buffer.

#include <cstdint>
#include <optional>
#include <span>

/// The largest calibration factor kept, of either sign. A calibration in the
/// recommended range (100 to 500 mV) gives at most 124 × 500 / 1 = 62000, on
/// a reference that moves the input by a single step; with this bound every
/// value the readouts take from a 16-bit input stays within ±5.3e7 mV
/// (65535 × 100000 / 124), a finite number they can show.
inline constexpr double LargestCalFactor = 100000.0;

/// The largest value in mV a calibration can be made with: a reference that
/// fills the whole input (65535 steps) gives LargestCalFactor.
inline constexpr double LargestCalValue = LargestCalFactor * 65535.0 / 124.0;

/// Whether \a factor is one the program keeps: finite and no larger than
/// LargestCalFactor either way. Zero and negative factors are kept as they are.
bool IsKeptCalFactor(double factor);

/// The factor that makes the peak-to-peak value of \a rawSamples (both
/// channels take part) read as \a millivolts: 124 × mV / (max - min). None
/// for a flat buffer (all values equal), an empty one, or a factor that is
/// not kept (see IsKeptCalFactor).
std::optional<double> CalibrationFactorFor(std::span<const std::int16_t> rawSamples, double millivolts);

/// Takes the pending measurement on \a rawSamples with the entered CalValue:
/// sets CalFactor and ends the request (CalDone set, CalRequest cleared). A
/// flat buffer, or one that gives a factor not kept, gives no factor:
/// CalFactor stays, the request stays pending for the next buffer and
/// CalInputFlat or CalFactorOutOfRange says why.
void MeasureCalibration(std::span<const std::int16_t> rawSamples);
