// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readout texts of one channel's distortion figures.

#include "analysis/DistortionFigures.h"
#include "analysis/DistortionValues.h"
#include "analysis/LevelScale.h"

#include <array>
#include <string>

/// The texts the Distortion window shows for one channel, one per
/// DistortionRow: each value of distortionValues() with its unit and no
/// space ("1000.00Hz", "-23.01dBV", "1.0488%", "-39.59dB", "15.11bits",
/// "-50.00dBc"; "." always, a leading "-" when negative), or "—" (U+2014)
/// when it is not available. Setting them again reuses the strings'
/// storage.
struct DistortionTexts
{
    std::array<std::string, DistortionRows> rows;

    /// Every text "—".
    DistortionTexts();

    /// Writes the texts of \a figures, the level in \a scale at the
    /// calibration factor \a calFactor.
    void set(const DistortionFigures& figures, LevelScale scale, double calFactor);
};
