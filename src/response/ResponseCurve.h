// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The response as a curve over a logarithmic frequency axis, smoothed if
// asked.

#include "response/ResponseSpectrum.h"

#include <vector>

/// Smoothing over a fraction of an octave around each point (None: the
/// response between bins, interpolated).
enum class ResponseSmoothing { None = 0, Third = 3, Sixth = 6, Twelfth = 12, TwentyFourth = 24 };

/// One point of a curve.
struct ResponsePoint {
    double hz = 0.0;
    double gainDb = 0.0;
    double phaseDeg = 0.0;
};

/// The points the CSV table holds: 24 an octave.
inline constexpr int ResponseCsvPointsPerOctave = 24;
/// The points the plot draws and the readouts are read from: 96 an octave.
inline constexpr int ResponsePlotPointsPerOctave = 96;

/// The response of \a spectrum at start·2^(i / pointsPerOctave) for every i
/// that stays at or below the end frequency. Without smoothing, gain and
/// phase are interpolated linearly between the bins around each point;
/// smoothed over 1/n octave, the gain is the mean power and the phase the
/// mean phase over the n-th of an octave centred on the point (on a
/// logarithmic axis; cut at the start and end frequencies), both of the
/// response interpolated linearly between bins.
std::vector<ResponsePoint> ResponseCurve(const ResponseSpectrum& spectrum, ResponseSmoothing smoothing,
                                         int pointsPerOctave);
