// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' own measurements of tones and noise (tests/support), checked on
// signals made here in double precision whose figures follow from their
// formulas, so that a test of the generator that passes means what it says.

#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Builds signals from closed formulas at 44100 samples a second and compares what the tone
// functions measure with figures worked out from the same formulas. Two helpers make and mix the
// sines, and the tests add noise or switching on top. Noise comes from generators with fixed
// seeds, so a run can be repeated. Tolerances are tight where the input is a pure sine and wider
// where random noise or aliasing sets the limit.
constexpr double Pi = std::numbers::pi;
constexpr double Rate = 44100.0;

std::vector<double> sine(double hz, double amplitude, double phase, double seconds, double offset = 0.0)
{
    std::vector<double> x(static_cast<std::size_t>(seconds * Rate));
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = offset + amplitude * std::sin(2 * Pi * hz * static_cast<double>(n) / Rate + phase);
    return x;
}

// The length of x governs the loop, so y must be at least as long; a shorter one would be read
// past its end.
void add(std::vector<double>& x, const std::vector<double>& y)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] += y[n];
}

TEST(ToneAnalysis, FitsAmplitudePhaseAndOffsetOfASine)
{
    // 0.5 s of 1234.56 Hz is 617.28 periods, so the fit has to separate offset from sine without
    // the help of whole periods.
    const std::vector<double> x = sine(1234.56, 20000.0, -2.5, 0.5, 37.0);
    const tone::ToneFit fit = tone::FitTone(x, 1234.56, Rate);
    EXPECT_NEAR(fit.amplitude, 20000.0, 1e-6);
    EXPECT_NEAR(fit.phaseRadians, -2.5, 1e-9);
    EXPECT_NEAR(fit.offset, 37.0, 1e-6);
    EXPECT_LT(fit.residualRms, 1e-6);
}

TEST(ToneAnalysis, EstimatesFrequencyFromCrossingsThroughNoise)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // At 1.7 Hz the sine still climbs about 4.8 per sample at its zero crossings, more than the 2
    // by which noise can set neighbours apart, so noise adds no false crossings.
    for (double hz : {1.7, 20.0, 1234.56, 5012.5}) {
        SCOPED_TRACE(hz);
        std::vector<double> x = sine(hz, 20000.0, 0.3, 10.0);
        for (double& v : x)
            v += noise(random);
        EXPECT_NEAR(tone::EstimateFrequency(x, Rate), hz, 1e-4);
    }
}

TEST(ToneAnalysis, ThdPlusNCountsHarmonicsAndNoiseAgainstTheFundamental)
{
    // A 3rd harmonic at -60 dBc and uniform noise of RMS 1 / sqrt(3) beside
    // a sine of amplitude 20000: (0.02^2 / 2 + 1 / 3) / (20000^2 / 2).
    std::vector<double> x = sine(1000.3, 20000.0, 0.1, 2.0);
    add(x, sine(3000.9, 20.0, 1.0, 2.0));
    std::mt19937 random(9);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (double& v : x)
        v += noise(random);
    // Works out to (200 + 0.33) / 2e8, about -59.99 dB.
    const double expected = 10.0 * std::log10((20.0 * 20.0 / 2 + 1.0 / 3) / (20000.0 * 20000.0 / 2));
    EXPECT_NEAR(tone::ThdPlusNDb(x, Rate), expected, 0.05);
}

TEST(ToneAnalysis, PhaseDifferenceIsPositiveWhenTheSecondLeads)
{
    const std::vector<double> left = sine(997.0, 10000.0, 0.4, 1.0);
    for (double degrees : {90.0, -30.0, 179.0, 0.0}) {
        SCOPED_TRACE(degrees);
        // Half the left amplitude, so the result must not depend on level; 179 degrees sits just
        // short of the wrap at 180.
        const std::vector<double> right = sine(997.0, 5000.0, 0.4 + degrees * Pi / 180.0, 1.0);
        EXPECT_NEAR(tone::PhaseDifferenceDegrees(left, right, 997.0, Rate), degrees, 1e-6);
    }
}

TEST(ToneAnalysis, ComponentPowerIsTheMeanSquareWhereverTheToneFalls)
{
    // In 4 s, 1000.0 and 1000.25 Hz complete whole periods (4000 and 4001), while 1000.125 Hz
    // stops half a period short of one.
    for (double hz : {1000.0, 1000.125, 1000.25, 7777.7}) {
        SCOPED_TRACE(hz);
        const tone::PowerSpectrum spectrum(sine(hz, 3000.0, 0.7, 4.0), Rate);
        EXPECT_NEAR(10 * std::log10(spectrum.componentPower(hz) / (3000.0 * 3000.0 / 2)), 0.0, 0.01);
    }
}

TEST(ToneAnalysis, FindsASpurBetweenHarmonicsAndNothingBelowTheWindowsSideLobes)
{
    const std::vector<double> clean = sine(1000.0, 30000.0, 0.2, 4.0);
    const tone::PowerSpectrum pure(clean, Rate);
    EXPECT_LT(pure.worstSpurDbc(1000.0, 22050.0), -140.0);

    std::vector<double> spurred = clean;
    add(spurred, sine(3333.3, 30000.0 * 1e-5, 0.0, 4.0)); // -100 dBc
    double at = 0.0;
    const tone::PowerSpectrum spectrum(spurred, Rate);
    EXPECT_NEAR(spectrum.worstSpurDbc(1000.0, 22050.0, &at), -100.0, 0.1);
    EXPECT_NEAR(at, 3333.3, 0.5);
}

// A square made by switching between two values, 44.1 samples a period:
// its 23rd harmonic (1/23 of the fundamental, -27.2 dB) folds back to
// 44100 - 23000 = 21100 Hz, the strongest of its aliases.
TEST(ToneAnalysis, SeesTheAliasesOfASquareMadeBySwitching)
{
    const std::vector<double> reference = sine(1000.0, 1.0, 0.0, 4.0);
    std::vector<double> square(reference.size());
    // Only the reference's sign matters; >= sends exact zeros, such as the first sample, to the
    // upper value, so no third level appears.
    for (std::size_t n = 0; n < square.size(); ++n)
        square[n] = reference[n] >= 0.0 ? 10000.0 : -10000.0;
    double at = 0.0;
    const double dbc = tone::PowerSpectrum(square, Rate).worstSpurDbc(1000.0, 22050.0, &at);
    EXPECT_NEAR(dbc, 20 * std::log10(1.0 / 23), 1.5);
    EXPECT_NEAR(at, 21100.0, 1.0);
}

TEST(ToneAnalysis, NoiseDensityOfWhiteNoiseIsItsVarianceSpreadOverTheBand)
{
    std::mt19937 random(21);
    std::normal_distribution<double> gauss(0.0, 1000.0);
    std::vector<double> x(static_cast<std::size_t>(30 * Rate));
    for (double& v : x)
        v = gauss(random);
    const tone::NoiseSpectrum spectrum(x, Rate);
    // 1e6 / 22050 is about 45.4 per Hz, or 16.6 dB.
    const double expected = 10 * std::log10(1000.0 * 1000.0 / (Rate / 2));
    // Octaves from 20-40 Hz up to 10240-20480 Hz, the last still below half the sample rate. The
    // lowest is only 20 Hz wide, so it needs the long signal to average its scatter down.
    for (double low = 20.0; low < 20000.0; low *= 2) {
        SCOPED_TRACE(low);
        EXPECT_NEAR(spectrum.bandDensityDb(low, 2 * low), expected, 0.5);
    }
}

TEST(ToneAnalysis, FitsALineThroughPoints)
{
    const tone::Line line = tone::FitLine({0, 1, 2, 3}, {1, -2, -5, -8});
    EXPECT_DOUBLE_EQ(line.slope, -3.0);
    EXPECT_DOUBLE_EQ(line.intercept, 1.0);
}

} // namespace
