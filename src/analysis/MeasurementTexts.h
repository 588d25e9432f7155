// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readout texts of one signal's measurement.

#include "analysis/ChannelMeasurement.h"

#include <string>

/// The texts the Measurements window shows for one signal, each a number
/// with two decimals ("." always, a leading "-" when negative) and its unit
/// without a space, or "—" (U+2014) when the value is not available:
/// - frequency in Hz: "1000.00Hz", "20000.00Hz";
/// - period in ms from 1 ms up ("1.00ms", "50.00ms"), in µs below
///   ("50.00µs", "999.50µs"), so that it keeps four figures at 20 kHz;
/// - RMS (AC and total), mean and peak to peak in mV: "70.71mV".
/// A value too long for its readout, or no finite number, is written as
/// writeValueText writes it: "1.23e+06mV", "overflow".
/// Setting them again reuses the strings' storage, so a window that keeps
/// one MeasurementTexts allocates nothing per buffer.
struct MeasurementTexts
{
    std::string frequency;
    std::string period;
    std::string rmsAc;
    std::string rmsTotal;
    std::string mean;
    std::string peakToPeak;

    /// Writes the texts of \a measurement.
    void set(const ChannelMeasurement& measurement);
};
