// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixed quantities of the analysis: the capture format, the length of the
// history the measurements and the spectrum look at, and the units.

#include <string_view>

/// Frames per second of the capture.
inline constexpr int AnalysisFrameRate = 44100;

/// Frames per channel of one captured buffer (100 ms).
inline constexpr int AnalysisBufferFrames = 4410;

/// Frames per channel kept in the history: the length of the spectrum's FFT.
inline constexpr int AnalysisHistoryFrames = 8192;

/// Calibrated units per millivolt; a calibrated value v reads -v / 124 mV.
inline constexpr double AnalysisUnitsPerMv = 124.0;

/// Raw peak value of a full-scale sine, the reference of 0 dBFS.
inline constexpr double AnalysisFullScale = 32768.0;

/// Lowest level a spectrum reads, in place of -infinity for an empty bin.
inline constexpr double AnalysisFloorDb = -200.0;

/// The text of a value that is not available: an em dash in UTF-8.
inline constexpr std::string_view AnalysisNotAvailable = "\xE2\x80\x94";
