// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrumPeakTexts.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/ValueText.h"

// Fills both strings from one peak: without a peak both get the same placeholder, otherwise
// writeValueText formats each number and the scale picks only the level's unit.
void SpectrumPeakTexts::set(const SpectrumPeak& peak, LevelScale scale)
{
    if (!peak.available) {
        frequency.assign(AnalysisNotAvailable);
        level.assign(AnalysisNotAvailable);
        return;
    }
    writeValueText(frequency, peak.frequencyHz, 2, "Hz");
    writeValueText(level, peak.levelDb, 2, scale == LevelScale::Dbv ? "dBV" : "dBFS");
}
