// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/CopySamples.h"

#include "common/NumberText.h"
#include "cycle/CycleGlobals.h"

#include <algorithm>
#include <cmath>

void CopySamples(std::span<const std::int16_t> raw, double calFactor)
{
    const int n = static_cast<int>(
        std::min<std::size_t>(raw.size(), static_cast<std::size_t>(std::clamp(BufferSize / 2, 0, DisplayBufferLength))));
    const std::int16_t* in = raw.data();
    for (int i = 0; i < n; ++i) {
        const double scaled = in[i] * calFactor;
        // A factor that is not a number gives silence rather than garbage.
        const double held = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -32768.0, 32767.0);
        DisplayBuffer[i] = static_cast<std::int16_t>(RoundHalfEven(held));
    }
}
