// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/NoiseWeighting.h"

#include <cmath>

namespace {

// The poles of the A curve in Hz (IEC 61672-1, annex E).
constexpr double F1 = 20.598997;
constexpr double F2 = 107.65265;
constexpr double F3 = 737.86223;
constexpr double F4 = 12194.217;
// The A curve's gain on power, before the normalisation.
double rawPowerGain(double hz)
{
    const double f2 = hz * hz;
    const double numerator = F4 * F4 * f2 * f2;
    const double denominator =
        (f2 + F1 * F1) * std::sqrt((f2 + F2 * F2) * (f2 + F3 * F3)) * (f2 + F4 * F4);
    const double amplitude = numerator / denominator;
    return amplitude * amplitude;
}

// The curve is raised by its loss at 1 kHz (2.00 dB), to read 0 dB there.
double normalisation()
{
    static const double atOneKilohertz = 1.0 / rawPowerGain(1000.0);
    return atOneKilohertz;
}

} // namespace

double aWeightingDb(double hz)
{
    if (!(hz > 0.0))
        return -1000.0;
    return 10.0 * std::log10(rawPowerGain(hz) * normalisation());
}

double weightingPowerGain(NoiseWeighting weighting, double hz)
{
    if (weighting == NoiseWeighting::None)
        return 1.0;
    if (!(hz > 0.0))
        return 0.0;
    return rawPowerGain(hz) * normalisation();
}
