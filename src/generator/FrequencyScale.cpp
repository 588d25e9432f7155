// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/FrequencyScale.h"

#include "generator/GeneratorSettings.h"
#include "generator/SettingsCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts between frequency and slider position on a logarithmic scale, where equal slider steps
// multiply the frequency by equal factors, apart from rounding.
const double Decades = std::log10(MaxFrequencyHz / MinFrequencyHz);

} // namespace

int SliderPositionOf(double frequencyHz)
{
    // The negated test also sends NaN to position 0, before lround could see it.
    if (!(frequencyHz > MinFrequencyHz))
        return 0;
    const double fraction = std::log10(frequencyHz / MinFrequencyHz) / Decades;
    return std::clamp(static_cast<int>(std::lround(fraction * FrequencySliderSteps)), 0, FrequencySliderSteps);
}

double FrequencyAtSliderPosition(int position)
{
    const double fraction = static_cast<double>(std::clamp(position, 0, FrequencySliderSteps)) / FrequencySliderSteps;
    // Clamping comes last so that rounding cannot leave the range.
    return std::clamp(RoundFrequency(MinFrequencyHz * std::pow(10.0, fraction * Decades)), MinFrequencyHz,
                      MaxFrequencyHz);
}
