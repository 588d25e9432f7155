// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sweep on the screen as a table of numbers: which frames each trace of
// a view draws, and the CSV text of their times and voltages.

#include "display/SweepGeometry.h"

#include <cstdint>
#include <span>
#include <string>

/// Decimals of the time column (ms) and of the voltage columns (mV). A frame
/// lasts 0.0227 ms; one calibrated unit is 0.008 mV.
constexpr int SweepTimeDecimals = 4;
constexpr int SweepMillivoltDecimals = 3;

/// The four traces PlotTraces draws.
enum class SweepTrace { Ch1, Ch2, XY, Difference };

/// A run of frames: \a first and the count - 1 frames after it.
struct SweepFrames {
    std::int64_t first = 0;
    int count = 0;
};

/// The frames \a trace draws with \a geometry, as the plot
/// takes them: the time traces start at TrigIndex / 2 - TrigPreFrames +
/// ZoomOffset and stop at column 441 (CH2 by the rounded column, so at
/// 5 ms/div unzoomed it takes two more frames); XY starts at TrigIndex / 2
/// and takes 441 × TimeDiv + 1 frames.
SweepFrames TraceFrames(const SweepGeometry& geometry, SweepTrace trace);

/// The sweep drawn with \a geometry from the calibrated \a samples
/// (interleaved by frame; reads outside them give 0, as on the screen) as
/// CSV text, lines ending in "\n", "." as decimal point.
///
/// The header names the columns: "time_ms" and then, by the view flags,
/// "CH1_mV", "CH2_mV" and "CH1-CH2_mV" for the time views, or "X_CH1_mV",
/// "Y_CH2_mV" for XY. Each row is one frame: its time in ms after the
/// sweep's first frame (frames / 44.1) and each trace's voltage there. A
/// column holds exactly the frames its trace draws: in view "both" at
/// 5 ms/div unzoomed the last two rows, drawn by CH2 alone, leave CH1 empty.
/// A disconnected channel reads 0; the difference is CH1 minus CH2, each
/// scaled by its own volts/div and converted with CH1's, like its trace and
/// readouts. Without a sweep (Triggered clear) the table has the header only.
std::string SweepTable(const SweepGeometry& geometry, std::span<const std::int16_t> samples);
