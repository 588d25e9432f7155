// SPDX-License-Identifier: GPL-3.0-or-later
// The signal generator as an output stream sees it: silence until switched
// on, the ramps of switching and of levels, full scale, the seed, pieces of
// any length, and no allocation while rendering. Expected values come from
// the settings (levels in dB, the 10 ms ramp) and from the tests' own
// measurements (tests/support/ToneAnalysis), never from the generator's code.

#include "GeneratorHarness.h"
#include "support/AllocationCounter.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tone::Channel;

// The Right output alone, a 1 Hz square a quarter period in: the middle of
// its top, flat for a good 100 ms either way, so that the samples show the
// gain itself.
GeneratorSettings plateau(double dbfs)
{
    GeneratorSettings s;
    s.outputOn = true;
    s.left.on = false;
    s.right.waveform = Waveform::Square;
    s.right.frequencyHz = 1.0;
    s.right.levelDbfs = dbfs;
    s.rightPhaseDegrees = 90.0;
    return s;
}

// ---------------------------------------------------------------------------
// Switching and levels

TEST(GeneratorSwitch, IsSilentUntilSwitchedOn)
{
    SignalGenerator generator;
    for (std::int16_t v : RenderFrames(generator, 4410))
        ASSERT_EQ(v, 0);
    GeneratorSettings s = LeftPlaying(Waveform::Sine, 1000.0, 0.0);
    s.right.on = true;
    s.outputOn = false;
    generator.setSettings(s);
    for (std::int16_t v : RenderFrames(generator, 4410))
        ASSERT_EQ(v, 0);
}

TEST(GeneratorSwitch, SwitchingOnRampsTheLevelUpOver10Milliseconds)
{
    SignalGenerator generator;
    generator.setSettings(plateau(0.0));
    const std::vector<double> y = Channel(RenderFrames(generator, 2000), 1);
    const double top = MeanOf(y, 600, 1600);
    ASSERT_GT(top, 0.8 * FullScalePeak); // the square's top, below its overshoot
    const double step = top / Ramp;      // a straight 10 ms ramp
    EXPECT_LE(std::abs(y[0]), step + Dither) << "the first sample";
    EXPECT_LE(LargestStep(y, 0, 2000), step + DitherStep);
    EXPECT_LT(y[Ramp - 40], top - 30 * step) << "full level too early";
    for (std::size_t n = Ramp; n < 2000; ++n)
        ASSERT_NEAR(y[n], top, DitherStep) << n;
    for (double v : Channel(RenderFrames(generator, 10), 0))
        EXPECT_EQ(v, 0.0) << "the Left output is off";
}

TEST(GeneratorSwitch, SwitchingOffRampsDownOver10MillisecondsToExactZeros)
{
    SignalGenerator generator;
    GeneratorSettings s = plateau(0.0);
    generator.setSettings(s);
    const double top = MeanOf(Channel(RenderFrames(generator, 1600), 1), 600, 1600);
    s.outputOn = false;
    generator.setSettings(s);
    const std::vector<double> y = Channel(RenderFrames(generator, 2000, 100), 1);
    const double step = top / Ramp;
    EXPECT_GE(y[0], top - step - Dither) << "the first sample after the switch";
    EXPECT_LE(LargestStep(y, 0, 2000), step + DitherStep);
    EXPECT_LE(std::abs(y[Ramp - 1]), step + Dither) << "the last sample of the ramp";
    for (std::size_t n = Ramp; n < y.size(); ++n)
        ASSERT_EQ(y[n], 0.0) << n;
}

TEST(GeneratorSwitch, ANewLevelRampsOver10Milliseconds)
{
    struct Change {
        double from;
        double to;
    };
    for (const Change c : {Change{-20.0, -6.0}, Change{-6.0, -26.0}, Change{0.0, -100.0}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " dBFS");
        SignalGenerator generator;
        GeneratorSettings s = plateau(c.from);
        generator.setSettings(s);
        const double before = MeanOf(Channel(RenderFrames(generator, 1600), 1), 600, 1600);
        s.right.levelDbfs = c.to;
        generator.setSettings(s);
        const std::vector<double> y = Channel(RenderFrames(generator, 1600), 1);
        const double after = MeanOf(y, 600, 1600);
        EXPECT_NEAR(after / before, std::pow(10.0, (c.to - c.from) / 20.0), 2e-3 + 2.0 / before);
        const double step = std::abs(after - before) / Ramp;
        EXPECT_LE(std::abs(y[0] - before), step + DitherStep);
        EXPECT_LE(LargestStep(y, 0, 1600), step + DitherStep);
        for (std::size_t n = Ramp; n < 1600; ++n)
            ASSERT_NEAR(y[n], after, DitherStep) << n;
    }
}

TEST(GeneratorSwitch, ARampStaysUnderItsEnvelopeOnASine)
{
    SignalGenerator generator;
    generator.setSettings(LeftPlaying(Waveform::Sine, 2345.6, -3.0));
    const std::vector<double> y = Channel(RenderFrames(generator, 4 * Ramp, 7), 0);
    const double peak = PeakAt(-3.0);
    for (std::size_t n = 0; n < y.size(); ++n)
        ASSERT_LE(std::abs(y[n]), peak * std::min(1.0, (n + 1.0) / Ramp) + Dither) << n;
}

TEST(GeneratorSwitch, ANewWaveformFadesOutAndIn)
{
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(Waveform::Sine, 1000.0, -6.0);
    generator.setSettings(s);
    RenderFrames(generator, 2000);
    s.left.waveform = Waveform::Square;
    generator.setSettings(s);
    const std::vector<double> y = Channel(RenderFrames(generator, 3 * Ramp), 0);
    const double peak = PeakAt(-6.0);
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double envelope = n < Ramp ? 1.0 - (n + 1.0) / Ramp : std::min(1.0, (n + 1.0 - Ramp) / Ramp);
        ASSERT_LE(std::abs(y[n]), peak * envelope + Dither) << n;
    }
    EXPECT_GT(std::abs(y[3 * Ramp - 100]), 0.7 * peak) << "the square's top is back";
}

TEST(GeneratorSwitch, AnOutputSwitchedOffLeavesTheOtherAsItWas)
{
    SignalGenerator generator;
    GeneratorSettings s = LeftPlaying(Waveform::Sine, 1000.0, -6.0);
    s.right = s.left;
    generator.setSettings(s);
    RenderFrames(generator, 2000);
    s.right.on = false;
    generator.setSettings(s);
    const std::vector<std::int16_t> out = RenderFrames(generator, 4410);
    const std::vector<double> left = Channel(out, 0);
    const std::vector<double> right = Channel(out, 1);
    EXPECT_NEAR(tone::FitTone(left, 1000.0, GeneratorRate).amplitude, PeakAt(-6.0), 1.0);
    for (std::size_t n = Ramp; n < right.size(); ++n)
        ASSERT_EQ(right[n], 0.0) << n;
}

// ---------------------------------------------------------------------------
// Full scale

class GeneratorFullScale : public testing::TestWithParam<Waveform> {
};

// At 0 dBFS and at half that (-6.02 dBFS) with the same seed, the dither is
// the same: twice the half is the full one, give or take two steps of
// rounding, wherever the full one is not held at full scale. Periodic waves
// must never be held there, and must reach it; noise is held there as
// documented, as often as a Gaussian goes beyond its RMS times sqrt 2.
TEST_P(GeneratorFullScale, ReachesFullScaleAndNoFurther)
{
    const Waveform waveform = GetParam();
    auto play = [&](double dbfs) {
        SignalGenerator generator;
        GeneratorSettings s = LeftPlaying(waveform, 1234.56, dbfs);
        s.right = s.left;
        s.right.frequencyHz = 98.76;
        generator.setSettings(s);
        return RenderSeconds(generator, 2.0);
    };
    const std::vector<std::int16_t> full = play(0.0);
    const std::vector<std::int16_t> half = play(20.0 * std::log10(0.5));
    int most = 0;
    std::size_t held = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        ASSERT_NE(full[i], -32768) << i;
        most = std::max(most, std::abs(static_cast<int>(full[i])));
        if (std::abs(full[i] - 2 * half[i]) > 2) {
            ASSERT_TRUE(IsNoise(waveform)) << "held at " << full[i] << " at " << i;
            ASSERT_GE(std::abs(full[i]), 32765) << i;
            ++held;
        }
    }
    EXPECT_EQ(most, 32767);
    if (IsNoise(waveform)) {
        EXPECT_NEAR(static_cast<double>(held) / static_cast<double>(full.size()), 0.157, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWaveform, GeneratorFullScale,
                         testing::Values(Waveform::Sine, Waveform::Square, Waveform::Triangle, Waveform::Sawtooth,
                                         Waveform::WhiteNoise, Waveform::PinkNoise));

// ---------------------------------------------------------------------------
// The seed, and pieces of any length

GeneratorSettings noises(std::uint64_t seed)
{
    GeneratorSettings s = LeftPlaying(Waveform::WhiteNoise, 1000.0, -10.0);
    s.right = s.left;
    s.right.waveform = Waveform::PinkNoise;
    s.noiseSeed = seed;
    return s;
}

TEST(GeneratorSeed, TheSameSeedGivesTheSameSamplesFromEverySwitchOn)
{
    SignalGenerator first;
    SignalGenerator second;
    first.setSettings(noises(42));
    second.setSettings(noises(42));
    const std::vector<std::int16_t> a = RenderSeconds(first, 0.5);
    EXPECT_EQ(RenderSeconds(second, 0.5, 1000), a);

    GeneratorSettings off = noises(42);
    off.outputOn = false;
    first.setSettings(off);
    RenderFrames(first, 2 * Ramp);
    first.setSettings(noises(42));
    EXPECT_EQ(RenderSeconds(first, 0.5), a) << "switched on again";

    SignalGenerator other;
    other.setSettings(noises(43));
    const std::vector<std::int16_t> b = RenderSeconds(other, 0.5);
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        same += a[i] == b[i];
    EXPECT_LT(same, a.size() / 50) << "another seed, other noise";
}

// A run of settings, each held for 100 ms, rendered in pieces of several
// lengths: the samples must not depend on how the stream asks for them.
TEST(GeneratorPieces, TheSamplesDoNotDependOnThePieces)
{
    std::vector<GeneratorSettings> steps;
    GeneratorSettings s = LeftPlaying(Waveform::Sine, 1000.0, -6.0);
    s.right = s.left;
    s.right.waveform = Waveform::Triangle;
    s.rightPhaseDegrees = 30.0;
    steps.push_back(s);
    s.left.levelDbfs = -12.0;
    steps.push_back(s);
    s.left.frequencyHz = 3210.98;
    s.rightPhaseDegrees = 200.0;
    steps.push_back(s);
    s.left.waveform = Waveform::PinkNoise;
    s.right.waveform = Waveform::SameAsLeft;
    steps.push_back(s);
    s.outputOn = false;
    steps.push_back(s);
    s.outputOn = true;
    s.right.waveform = Waveform::Sawtooth;
    steps.push_back(s);

    auto play = [&](std::size_t piece) {
        SignalGenerator generator;
        std::vector<std::int16_t> all;
        for (const GeneratorSettings& step : steps) {
            generator.setSettings(step);
            const std::vector<std::int16_t> out = RenderFrames(generator, 4410, piece);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    const std::vector<std::int16_t> whole = play(4410);
    for (std::size_t piece : {1, 7, 9, 441, 2205}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(play(piece), whole);
    }
}

TEST(GeneratorPieces, RenderingAllocatesNothing)
{
    SignalGenerator generator;
    std::vector<std::int16_t> buffer(2 * 4096);
    long allocations = 0;
    const Waveform waveforms[] = {Waveform::Sine,     Waveform::Square,     Waveform::Triangle,
                                  Waveform::Sawtooth, Waveform::WhiteNoise, Waveform::PinkNoise};
    for (std::size_t i = 0; i < 60; ++i) {
        GeneratorSettings s = LeftPlaying(waveforms[i % 6], 20.0 + 333.3 * i, -6.0 - i % 4);
        s.right = s.left;
        s.right.waveform = i % 3 ? Waveform::SameAsLeft : Waveform::Sine;
        s.rightPhaseDegrees = 7.0 * i;
        s.outputOn = i % 10 != 9;
        generator.setSettings(s);
        for (std::size_t frames : {1, 300, 4096}) {
            const long before = AllocationCount();
            generator.render(buffer.data(), frames);
            allocations += AllocationCount() - before;
        }
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
