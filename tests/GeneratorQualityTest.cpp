// SPDX-License-Identifier: GPL-3.0-or-later
// What the generator's sound is worth, measured on what it renders by the
// tests' own analysis (tests/support/ToneAnalysis): the frequency as set,
// the purity of the sine with 16-bit dither, band-limited square, triangle
// and sawtooth without aliases from 20 Hz to 20 kHz, the shapes of their
// harmonics, the levels, and flat white and -3 dB per octave pink noise.

#include "GeneratorHarness.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

using tone::Channel;

/// \a seconds of the Left output after its 10 ms ramp.
std::vector<double> leftSignal(const GeneratorSettings& settings, double seconds)
{
    SignalGenerator generator;
    generator.setSettings(settings);
    RenderFrames(generator, 4410);
    return Channel(RenderSeconds(generator, seconds), 0);
}

TEST(GeneratorQuality, PlaysTheFrequencySetWithoutDrift)
{
    for (double hz : {1.0, 20.0, 1234.56, 4999.99}) {
        SCOPED_TRACE(hz);
        const std::vector<double> x = leftSignal(LeftPlaying(Waveform::Sine, hz, -1.0), 10.0);
        EXPECT_NEAR(tone::EstimateFrequency(x, GeneratorRate), hz, 0.01);
    }
}

// With triangular dither at 16 bits the noise alone is -92.3 dB at -1 dBFS
// (a quarter of a step squared against a sine of 29204 peak): the sine's own
// errors must not show above it.
TEST(GeneratorQuality, TheSineIsPureToTheDither)
{
    for (double hz : {20.0, 997.0, 1234.56, 6789.0}) {
        SCOPED_TRACE(hz);
        const std::vector<double> x = leftSignal(LeftPlaying(Waveform::Sine, hz, -1.0), 4.0);
        EXPECT_LE(tone::ThdPlusNDb(x, GeneratorRate), -90.0);
        EXPECT_NEAR(tone::FitTone(x, hz, GeneratorRate).amplitude, PeakAt(-1.0), 1.0);
        const tone::PowerSpectrum spectrum(x, GeneratorRate);
        for (int k = 2; k * hz < 22000.0 && k <= 50; ++k)
            EXPECT_LE(spectrum.relativeDb(k * hz, hz), -110.0) << "harmonic " << k;
    }
}

// A sine of a third of a step (-100 dBFS) lives on in the dither; what is
// left around it is the dither and the rounding: a triangle of one step
// either way (variance 1/6) and a uniform half step (1/12), RMS 0.5 step.
// Without dither there would be silence, with a rectangular one 0.41.
TEST(GeneratorQuality, TheDitherIsTriangularOneStepEitherWay)
{
    const std::vector<double> x = leftSignal(LeftPlaying(Waveform::Sine, 1000.3, -100.0), 10.0);
    const tone::ToneFit fit = tone::FitTone(x, 1000.3, GeneratorRate);
    EXPECT_NEAR(fit.amplitude, PeakAt(-100.0), 0.01);
    EXPECT_NEAR(fit.residualRms, 0.5, 0.005);
    for (double v : x)
        ASSERT_LE(std::abs(v), 1.0);
}

struct BandLimitCase {
    Waveform waveform;
    double hz;
};

void PrintTo(const BandLimitCase& c, std::ostream* os)
{
    PrintTo(c.waveform, os);
    *os << " at " << c.hz << " Hz";
}

class GeneratorBandLimit : public testing::TestWithParam<BandLimitCase> {
};

// Between the harmonics and up to the Nyquist frequency nothing may stand
// above -90 dBc (a square made by switching shows -27 dBc at 1 kHz; see
// ToneAnalysisTest). 20 Hz divides the frame rate, so its aliases would
// fall on harmonics: 23.45 Hz shows them.
TEST_P(GeneratorBandLimit, NoAliasesBetweenTheHarmonics)
{
    const BandLimitCase c = GetParam();
    const std::vector<double> x = leftSignal(LeftPlaying(c.waveform, c.hz, -1.0), 4.0);
    double at = 0.0;
    EXPECT_LE(tone::PowerSpectrum(x, GeneratorRate).worstSpurDbc(c.hz, 22050.0, &at), -90.0) << "at " << at << " Hz";
}

std::vector<BandLimitCase> bandLimitCases()
{
    std::vector<BandLimitCase> cases;
    for (Waveform waveform : {Waveform::Square, Waveform::Triangle, Waveform::Sawtooth}) {
        for (double hz : {20.0, 23.45, 101.3, 1000.0, 1234.56, 3000.0, 7777.0, 11020.0, 15000.0, 20000.0})
            cases.push_back({waveform, hz});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratorBandLimit, testing::ValuesIn(bandLimitCases()));

// The harmonics' levels against the fundamental, from the Fourier series of
// each shape: square 1/k of odd k, triangle 1/k^2 of odd k, sawtooth 1/k.
TEST(GeneratorQuality, TheShapesHaveTheirHarmonics)
{
    struct Shape {
        Waveform waveform;
        double level[6]; // harmonics 2 to 7, as amplitudes against the fundamental; 0 for none
    };
    const Shape shapes[] = {
        {Waveform::Square, {0, 1.0 / 3, 0, 1.0 / 5, 0, 1.0 / 7}},
        {Waveform::Triangle, {0, 1.0 / 9, 0, 1.0 / 25, 0, 1.0 / 49}},
        {Waveform::Sawtooth, {1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7}},
    };
    constexpr double Hz = 1001.3;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::PrintToString(shape.waveform));
        const tone::PowerSpectrum spectrum(leftSignal(LeftPlaying(shape.waveform, Hz, -1.0), 2.0), GeneratorRate);
        for (int k = 2; k <= 7; ++k) {
            const double measured = spectrum.relativeDb(k * Hz, Hz);
            if (shape.level[k - 2] == 0.0)
                EXPECT_LE(measured, -110.0) << "harmonic " << k;
            else
                EXPECT_NEAR(measured, 20 * std::log10(shape.level[k - 2]), 0.05) << "harmonic " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Noise, averaged over 30 s

std::vector<double> noiseSignal(Waveform waveform, std::uint64_t seed)
{
    GeneratorSettings settings = LeftPlaying(waveform, 1000.0, -20.0);
    settings.noiseSeed = seed;
    return leftSignal(settings, 30.0);
}

/// Octave bands from 20 Hz to 20 kHz: the log2 of each band's middle, and
/// its mean density in dB.
void octaveBands(const std::vector<double>& x, std::vector<double>& octave, std::vector<double>& densityDb)
{
    const tone::NoiseSpectrum spectrum(x, GeneratorRate);
    for (double low = 20.0; low < 20000.0; low *= 2) {
        const double high = std::min(2 * low, 20000.0);
        octave.push_back(std::log2(std::sqrt(low * high)));
        densityDb.push_back(spectrum.bandDensityDb(low, high));
    }
}

double rmsOf(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(GeneratorNoise, WhiteNoiseIsFlatWithinHalfADecibel)
{
    const std::vector<double> x = noiseSignal(Waveform::WhiteNoise, 1);
    std::vector<double> octave, density;
    octaveBands(x, octave, density);
    double mean = 0.0;
    for (double d : density)
        mean += d / static_cast<double>(density.size());
    for (std::size_t i = 0; i < density.size(); ++i)
        EXPECT_NEAR(density[i], mean, 0.5) << "octave from " << 20 * std::pow(2.0, i) << " Hz";
    // The level is the RMS of a sine at -20 dBFS.
    EXPECT_NEAR(20 * std::log10(rmsOf(x) / (PeakAt(-20.0) / std::sqrt(2.0))), 0.0, 0.1);
}

TEST(GeneratorNoise, PinkNoiseFallsThreeDecibelsAnOctave)
{
    const std::vector<double> x = noiseSignal(Waveform::PinkNoise, 1);
    std::vector<double> octave, density;
    octaveBands(x, octave, density);
    const tone::Line line = tone::FitLine(octave, density);
    EXPECT_NEAR(line.slope, -3.0, 0.3);
    for (std::size_t i = 0; i < density.size(); ++i)
        EXPECT_NEAR(density[i], line.at(octave[i]), 0.75) << "octave from " << 20 * std::pow(2.0, i) << " Hz";
    EXPECT_NEAR(20 * std::log10(rmsOf(x) / (PeakAt(-20.0) / std::sqrt(2.0))), 0.0, 0.2);
}

} // namespace
