// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The distortion figures of one channel as the values the Distortion
// window, its copy and its CSV show: one place for their order, units and
// decimals.

#include "analysis/DistortionFigures.h"
#include "analysis/LevelScale.h"

#include <array>

/// The rows, in the window's order; each harmonic 2 to 10 has a row for its
/// frequency and one for its level after FirstHarmonicRow.
enum DistortionRow {
    FrequencyRow,
    LevelRow,
    ThdPercentRow,
    ThdDbRow,
    ThdNPercentRow,
    ThdNDbRow,
    SinadRow,
    SnrRow,
    EnobRow,
    FirstHarmonicRow,
};

/// All rows.
inline constexpr int DistortionRows = FirstHarmonicRow + 2 * DistortionFigures::Harmonics;

/// The rows of harmonic \a order (2 to 10).
constexpr int harmonicFrequencyRow(int order)
{
    return FirstHarmonicRow + 2 * (order - DistortionFigures::FirstHarmonic);
}
constexpr int harmonicLevelRow(int order)
{
    return harmonicFrequencyRow(order) + 1;
}

/// One value: written with \a decimals digits after the point and \a unit,
/// or not available ("—").
struct DistortionValue
{
    bool available = false;
    double value = 0.0;
    int decimals = 2;
    const char* unit = "";
};

/// The values of \a figures: the frequency in Hz; the fundamental's RMS
/// level in dBV or dBFS (\a scale, at the calibration factor \a calFactor);
/// THD and THD+N in per cent (four decimals) and dB; SINAD and SNR in dB;
/// ENOB in bits; each harmonic's frequency in Hz and level in dBc. None is
/// available without a fundamental; THD neither when no harmonic lies below
/// 20 kHz, a harmonic neither above 20 kHz.
std::array<DistortionValue, DistortionRows> distortionValues(const DistortionFigures& figures, LevelScale scale,
                                                             double calFactor);

/// The row's name for a reader: "Frequency", "Level", "THD", "THD+N",
/// "SINAD", "SNR", "ENOB", "H2".."H10" (the same for a quantity's two
/// units and a harmonic's two rows).
const char* distortionRowCaption(int row);

/// The row's name in a table: "frequency", "level", "thd", "thd_n",
/// "sinad", "snr", "enob", "h2_frequency", "h2_level", ...
const char* distortionRowKey(int row);
