// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionFigures.h"

#include "analysis/AnalysisConstants.h"

#include <algorithm>
#include <cmath>

// Derives ratios and decibel values from stored powers. The decibel forms pass through
// powerRatioDb(), which bounds them below; the plain ratios take square roots because they compare
// RMS values, not powers.
double powerRatioDb(double ratio)
{
    // Written as a negation so that NaN, as from 0/0, also lands on the floor instead of reaching
    // log10.
    if (!(ratio > 0.0))
        return AnalysisFloorDb;
    return std::max(AnalysisFloorDb, 10.0 * std::log10(ratio));
}

double DistortionFigures::thdRatio() const
{
    return std::sqrt(harmonicsPower / fundamentalPower);
}

double DistortionFigures::thdNRatio() const
{
    return std::sqrt(residualPower / fundamentalPower);
}

double DistortionFigures::thdDb() const
{
    return powerRatioDb(harmonicsPower / fundamentalPower);
}

double DistortionFigures::thdNDb() const
{
    return powerRatioDb(residualPower / fundamentalPower);
}

double DistortionFigures::sinadDb() const
{
    return -thdNDb();
}

double DistortionFigures::snrDb() const
{
    return -powerRatioDb(noisePower / fundamentalPower);
}

double DistortionFigures::enobBits() const
{
    // A SINAD of 98.08 dB gives 96.32 / 6.02 = 16 bits.
    return (sinadDb() - 1.76) / 6.02;
}

double DistortionFigures::harmonicDbc(int order) const
{
    return powerRatioDb(harmonic(order).power / fundamentalPower);
}
