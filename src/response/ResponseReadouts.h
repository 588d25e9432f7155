// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures read off a response curve, and their texts.

#include "response/ResponseCurve.h"

#include <optional>
#include <string>
#include <vector>

/// The highest gain of a curve and where it lies, and the frequencies
/// where the curve first lies 3 dB below it, below the peak and above it
/// (none where it does not fall that far).
struct ResponseReadouts {
    double peakGainDb = 0.0;
    double peakHz = 0.0;
    std::optional<double> lowerHz; ///< the −3 dB point below the peak
    std::optional<double> upperHz; ///< the −3 dB point above the peak
};

/// The readouts of \a curve (points in rising frequency). The peak is its
/// highest point, refined by a parabola through it and its neighbours over
/// log frequency; a −3 dB point is interpolated linearly (in dB over log
/// frequency) between the two points the level passes between, searching
/// outwards from the peak. An empty curve gives a zero peak and no points.
ResponseReadouts FindResponseReadouts(const std::vector<ResponsePoint>& curve);

/// A frequency in four significant digits: "20.00 Hz", "873.2 Hz",
/// "1.002 kHz", "12.50 kHz".
std::string ResponseFrequencyText(double hz);

/// "Highest gain: 12.04 dB at 1.000 kHz".
std::string PeakText(const ResponseReadouts& readouts);

/// "−3 dB: 873.2 Hz and 1.145 kHz", with "—" for a point the curve does not reach.
std::string HalfPowerText(const ResponseReadouts& readouts);

/// The delay found: "Delay: 68.03 ms (3000.0 frames)", or with reference
/// CH2 "CH1 after CH2: 0.23 ms (10.0 frames)".
std::string DelayText(double delayFrames, bool againstCh2);
