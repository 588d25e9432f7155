// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionTexts.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/ValueText.h"

// Holds one readout string per row. Construction reserves room and fills in the dash, and set()
// then overwrites each string in place from distortionValues(), so a row that loses its value
// returns to the dash.
DistortionTexts::DistortionTexts()
{
    for (std::string& text : rows) {
        text.reserve(32);
        text.assign(AnalysisNotAvailable);
    }
}

void DistortionTexts::set(const DistortionFigures& figures, LevelScale scale, double calFactor)
{
    // Values and texts share the same row index, so the order is decided in distortionValues()
    // alone.
    const auto values = distortionValues(figures, scale, calFactor);
    for (int row = 0; row < DistortionRows; ++row) {
        const DistortionValue& value = values[static_cast<std::size_t>(row)];
        std::string& text = rows[static_cast<std::size_t>(row)];
        if (value.available)
            writeValueText(text, value.value, value.decimals, value.unit);
        else
            text.assign(AnalysisNotAvailable);
    }
}
