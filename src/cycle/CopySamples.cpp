#include "cycle/CopySamples.h"

#include "common/NumberText.h"
#include "cycle/CycleGlobals.h"

#include <algorithm>
#include <cmath>

void CopySamples(const CycleState& state)
{
    if (!state.RawSamples)
        return;
    const int n = std::min(BufferSize / 2, DisplayBufferLength);
    const double factor = CalFactor;
    for (int i = 0; i < n; ++i) {
        const double scaled = state.RawSamples[i] * factor;
        // A factor that is not a number gives silence rather than garbage.
        const double held = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -32768.0, 32767.0);
        DisplayBuffer[i] = static_cast<std::int16_t>(RoundHalfEven(held));
    }
}
