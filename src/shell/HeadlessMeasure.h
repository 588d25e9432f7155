// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --measure: the distortion figures of a sound file, without a window.

#include "analysis/DistortionFigures.h"

#include <array>
#include <string>

struct CommandLine;

/// What MeasureSoundFile found.
struct SoundFileFigures
{
    std::string error; ///< why the file could not be measured; empty when it was
    std::string what;  ///< what was measured: "32768 frames from 0.00 s", ...
    int blocks = 0;    ///< records of 32768 frames measured
    std::array<DistortionFigures, 2> channels{}; ///< CH1, CH2
};

/// The figures of CH1 and CH2 of the sound file \a path (its name's bytes),
/// read as --play reads it (44100 Hz, a mono file on both channels): of the
/// DistortionAnalyzer::Size frames from \a fromSeconds into it, or with
/// \a all the average (DistortionAverage) over all consecutive records of
/// that many frames from there on; a record cut short at the end is left
/// out. Through the same analysis as the Distortion window, unweighted. An
/// error when the file cannot be read or holds too few frames.
SoundFileFigures MeasureSoundFile(const std::string& path, double fromSeconds, bool all);

/// Carries out --measure of \a options: prints the figures as a table or as
/// JSON and returns 0, or prints why not and returns 2.
int RunMeasure(const CommandLine& options);
