// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's phases: kept through changes of frequency, the Right
// output leading the Left by the angle set, a new angle reached without a
// jump, and "same as Left". Expected values come from the settings (the
// frequencies, the angles, the levels in dB) and from the tests' own
// measurements (tests/support/ToneAnalysis), never from the generator's code.

#include "GeneratorHarness.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

using tone::Channel;

// ---------------------------------------------------------------------------
// Frequency changes

struct FrequencyChange {
    Waveform waveform;
    double from;
    double to;
};

void PrintTo(const FrequencyChange& c, std::ostream* os)
{
    PrintTo(c.waveform, os);
    *os << ", " << c.from << " to " << c.to << " Hz";
}

class GeneratorFrequencyChange : public testing::TestWithParam<FrequencyChange> {
};

// The fundamental fitted over the 100 ms before the change, carried on to
// the change, must meet the one fitted over the 100 ms after it: the phase
// goes on, with the new frequency's slope, and the level stays.
TEST_P(GeneratorFrequencyChange, KeepsThePhaseGoing)
{
    const FrequencyChange c = GetParam();
    constexpr std::size_t Piece = 4410; // 100 ms: whole periods of every frequency here
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(c.waveform, c.from, -6.0);
    generator.setSettings(s);
    const std::vector<double> before = Slice(Channel(RenderFrames(generator, 2 * Piece), 0), Piece, 2 * Piece);
    s.left.frequencyHz = c.to;
    generator.setSettings(s);
    const std::vector<double> after = Channel(RenderFrames(generator, Piece), 0);

    const tone::ToneFit a = tone::FitTone(before, c.from, GeneratorRate);
    const tone::ToneFit b = tone::FitTone(after, c.to, GeneratorRate);
    const double carried = a.phaseRadians + 2 * Pi * c.from * Piece / GeneratorRate;
    EXPECT_NEAR(std::remainder(b.phaseRadians - carried, 2 * Pi), 0.0, 1e-3);
    if (c.waveform == Waveform::Sine) {
        EXPECT_NEAR(b.amplitude, a.amplitude, 1.0);
        // Sample by sample, no step beyond the faster sine's steepest.
        const double steepest = PeakAt(-6.0) * 2 * Pi * std::max(c.from, c.to) / GeneratorRate;
        EXPECT_LE(std::abs(after[0] - before.back()), steepest + DitherStep);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratorFrequencyChange, testing::Values(
    FrequencyChange{Waveform::Sine, 1000.0, 1500.0},
    FrequencyChange{Waveform::Sine, 1500.0, 200.0},
    FrequencyChange{Waveform::Sine, 440.0, 450.0},
    FrequencyChange{Waveform::Triangle, 1000.0, 1500.0},
    FrequencyChange{Waveform::Sawtooth, 200.0, 4410.0},
    FrequencyChange{Waveform::Square, 4410.0, 440.0}));

// ---------------------------------------------------------------------------
// The Right output's phase, and "same as Left"

struct PhaseCase {
    const char* name;
    Waveform left;
    Waveform right;
    double degrees;
    double expected; // as the measurement reads it, in (-180, 180]
};

void PrintTo(const PhaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeneratorPhase : public testing::TestWithParam<PhaseCase> {
};

TEST_P(GeneratorPhase, TheRightOutputLeadsByTheAngleSet)
{
    const PhaseCase& c = GetParam();
    constexpr double Hz = 997.3;
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(c.left, Hz, -6.0);
    s.right = s.left;
    s.right.waveform = c.right;
    s.right.levelDbfs = -10.0;
    s.rightPhaseDegrees = c.degrees;
    generator.setSettings(s);
    RenderFrames(generator, 4410);
    const std::vector<std::int16_t> out = RenderSeconds(generator, 1.0);
    EXPECT_NEAR(tone::PhaseDifferenceDegrees(Channel(out, 0), Channel(out, 1), Hz, GeneratorRate), c.expected, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratorPhase, testing::Values(
    PhaseCase{"sines at 90 degrees", Waveform::Sine, Waveform::Sine, 90.0, 90.0},
    PhaseCase{"sines in phase", Waveform::Sine, Waveform::Sine, 0.0, 0.0},
    PhaseCase{"270 degrees is 90 behind", Waveform::Sine, Waveform::Sine, 270.0, -90.0},
    PhaseCase{"a whole turn is none", Waveform::Sine, Waveform::Sine, 360.0, 0.0},
    PhaseCase{"triangle same as Left at 90", Waveform::Triangle, Waveform::SameAsLeft, 90.0, 90.0},
    PhaseCase{"square same as Left at 45.5", Waveform::Square, Waveform::SameAsLeft, 45.5, 45.5},
    PhaseCase{"sawtooth beside a sine at 135", Waveform::Sawtooth, Waveform::Sine, 135.0, 135.0}));

TEST(GeneratorPhaseChange, ANewAngleGlidesThereWithoutAJump)
{
    constexpr double Hz = 997.3;
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(Waveform::Sine, Hz, -6.0);
    s.right = s.left;
    generator.setSettings(s);
    const double lastBefore = Channel(RenderFrames(generator, 4410), 1).back();
    s.rightPhaseDegrees = 180.0;
    generator.setSettings(s);
    const std::vector<std::int16_t> out = RenderSeconds(generator, 1.0);
    const std::vector<double> right = Channel(out, 1);
    // Half a turn more within 10 ms: 50 Hz faster meanwhile, no faster.
    const double steepest = PeakAt(-6.0) * 2 * Pi * (Hz + 50.0) / GeneratorRate + DitherStep;
    EXPECT_LE(std::abs(right[0] - lastBefore), steepest);
    EXPECT_LE(LargestStep(right, 0, 2 * Ramp), steepest);
    const std::vector<double> left = Channel(out, 0);
    EXPECT_NEAR(std::abs(tone::PhaseDifferenceDegrees(Slice(left, Ramp, left.size()), Slice(right, Ramp, right.size()),
                                                      Hz, GeneratorRate)),
                180.0, 0.1);
}

// The Right output away at another frequency and back: the angle to the
// Left is the one set again, not whatever the detour left.
TEST(GeneratorPhaseChange, BackAtTheLeftsFrequencyTheAngleIsTheOneSet)
{
    constexpr double Hz = 997.3;
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(Waveform::Sine, Hz, -6.0);
    s.right = s.left;
    s.rightPhaseDegrees = 90.0;
    generator.setSettings(s);
    RenderFrames(generator, 4410);
    s.right.frequencyHz = 1234.5;
    generator.setSettings(s);
    const double lastBefore = Channel(RenderFrames(generator, 4410 + 123), 1).back();
    s.right.frequencyHz = Hz;
    generator.setSettings(s);
    const std::vector<std::int16_t> out = RenderSeconds(generator, 1.0);
    const std::vector<double> right = Channel(out, 1);
    // Catching up within 10 ms, by at most half a turn: no jump.
    const double steepest = PeakAt(-6.0) * 2 * Pi * (1234.5 + 50.0) / GeneratorRate + DitherStep;
    EXPECT_LE(std::abs(right[0] - lastBefore), steepest);
    EXPECT_LE(LargestStep(right, 0, 2 * Ramp), steepest);
    const std::vector<double> left = Channel(out, 0);
    EXPECT_NEAR(tone::PhaseDifferenceDegrees(Slice(left, Ramp, left.size()), Slice(right, Ramp, right.size()), Hz,
                                             GeneratorRate),
                90.0, 0.1);
}

TEST(GeneratorSameAsLeft, PlaysTheLeftOutputsSamplesAndFollowsItsChanges)
{
    for (Waveform waveform : {Waveform::WhiteNoise, Waveform::PinkNoise, Waveform::Square}) {
        SCOPED_TRACE(testing::PrintToString(waveform));
        SignalGenerator generator;
        GeneratorSettings s = LeftPlaying(waveform, 440.0, -20.0);
        s.right = s.left;
        s.right.waveform = Waveform::SameAsLeft;
        generator.setSettings(s);
        std::vector<std::int16_t> out = RenderFrames(generator, 4410);
        s.left.frequencyHz = 1234.5;
        s.left.levelDbfs = -26.0; // the Right output keeps its own level
        generator.setSettings(s);
        RenderFrames(generator, 2 * Ramp);
        const std::vector<std::int16_t> later = RenderFrames(generator, 4410);
        out.insert(out.end(), later.begin(), later.end());
        const std::vector<double> left = Channel(out, 0);
        const std::vector<double> right = Channel(out, 1);
        const double ratio = std::pow(10.0, 6.0 / 20.0);
        for (std::size_t n = 0; n < left.size(); ++n) {
            const double expected = n < 4410 ? left[n] : left[n] * ratio;
            ASSERT_NEAR(right[n], expected, 1.5 + 1.5 * (n < 4410 ? 1.0 : ratio)) << n;
        }
    }
}

TEST(GeneratorSameAsLeft, OtherwiseTheNoiseOfTheTwoOutputsIsUnrelated)
{
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(Waveform::WhiteNoise, 1000.0, -10.0);
    s.right = s.left;
    generator.setSettings(s);
    const std::vector<std::int16_t> out = RenderSeconds(generator, 1.0);
    const std::vector<double> left = Channel(out, 0);
    const std::vector<double> right = Channel(out, 1);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t n = 0; n < left.size(); ++n) {
        lr += left[n] * right[n];
        ll += left[n] * left[n];
        rr += right[n] * right[n];
    }
    // 44100 independent pairs: a correlation of 1 / sqrt(44100) = 0.005 is one sigma.
    EXPECT_LT(std::abs(lr / std::sqrt(ll * rr)), 0.025);
}

} // namespace
