// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readout texts of one channel's spectrum peak.

#include "analysis/LevelScale.h"
#include "analysis/SpectrumPeak.h"

#include <string>

/// The Spectrum window's peak readout of one channel: the frequency as
/// "1000.00Hz" and the level as "-23.01dBV" or "-0.00dBFS" (two decimals,
/// "." always), both "—" (U+2014) when there is no peak; a level that is not
/// finite reads "overflow" (see writeValueText). Setting them again reuses
/// the strings' storage.
struct SpectrumPeakTexts
{
    std::string frequency;
    std::string level;

    /// Writes the texts of \a peak, read in \a scale.
    void set(const SpectrumPeak& peak, LevelScale scale);
};
