// SPDX-License-Identifier: GPL-3.0-or-later
// The distortion analysis behind the Distortion window and --measure: its
// window, its sine fit and weighting, and its accuracy on synthesized
// signals fed as the capture delivers them.

#include "DistortionSignals.h"
#include "support/AllocationCounter.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/DistortionAnalyzer.h"
#include "analysis/DistortionCycle.h"
#include "analysis/NoiseWeighting.h"
#include "analysis/SineFit.h"

#include <gtest/gtest.h>

#include <complex>

using namespace distortion_signals;

namespace {

/// The figures of CH1 and CH2 after feeding \a samples (interleaved
/// stereo) to a distortion cycle in buffers of 4410 frames.
DistortionCycle& Fed(DistortionCycle& cycle, const std::vector<std::int16_t>& samples)
{
    const int frames = static_cast<int>(samples.size() / 2);
    for (int first = 0; first < frames; first += AnalysisBufferFrames)
        cycle.feed(samples.data() + 2 * first, std::min(AnalysisBufferFrames, frames - first));
    return cycle;
}

// ---------------------------------------------------------------------------
// The window and the fit

// The window's transform, summed directly from its samples (not from its
// coefficients), everywhere beyond its main lobe of 7 bins either side.
TEST(DistortionWindowTest, SideLobesLieBelowMinus150Decibels)
{
    const DistortionAnalyzer analyzer;
    const int size = DistortionAnalyzer::Size;
    std::vector<double> window(static_cast<std::size_t>(size));
    double gain = 0.0;
    for (int n = 0; n < size; ++n) {
        window[static_cast<std::size_t>(n)] = analyzer.window(n);
        gain += window[static_cast<std::size_t>(n)];
    }
    const auto response = [&](double bins) {
        std::complex<double> sum;
        const std::complex<double> step = std::polar(1.0, -2 * Pi * bins / size);
        std::complex<double> rotation = 1.0;
        for (int n = 0; n < size; ++n) {
            if (n % 1024 == 0)
                rotation = std::polar(1.0, -2 * Pi * bins * n / size);
            sum += window[static_cast<std::size_t>(n)] * rotation;
            rotation *= step;
        }
        return 20 * std::log10(std::abs(sum) / gain);
    };
    EXPECT_NEAR(response(0.0), 0.0, 1e-9);
    EXPECT_GT(response(1.0), -3.0) << "a main lobe several bins wide";
    double worst = -400.0;
    for (double bins = 7.0; bins <= 40.0; bins += 0.125)
        worst = std::max(worst, response(bins));
    for (double bins : {100.3, 1000.7, 8191.5, 16000.2})
        worst = std::max(worst, response(bins));
    EXPECT_LT(worst, -150.0);
}

struct FitCase
{
    double cycles; // periods in the record: the frequency in bins
    double amplitude;
    double phase;
    double offset;
    double guessError; // bins
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.cycles << " periods, guess off by " << c.guessError;
}

class SineFitTest : public testing::TestWithParam<FitCase>
{
};

// A sine with an offset, in float as the history holds it: the fit finds
// the frequency, amplitude, phase and offset it was made with from a
// guess up to 0.4 of a bin off.
TEST_P(SineFitTest, FindsFrequencyAmplitudePhaseAndOffset)
{
    const FitCase c = GetParam();
    const int count = Frames;
    const double omega = 2 * Pi * c.cycles / count;
    const double middle = 0.5 * (count - 1);
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        samples[static_cast<std::size_t>(n)] = static_cast<float>(c.amplitude * std::cos(omega * (n - middle) + c.phase) + c.offset);
    const FittedSine fit = fitSine(samples.data(), count, 2 * Pi * (c.cycles + c.guessError) / count);
    ASSERT_TRUE(fit.converged) << fit.iterations << " steps";
    EXPECT_NEAR(fit.omega * count / (2 * Pi), c.cycles, 1e-6);
    // a cos(x + p) = a cos p cos x - a sin p sin x.
    EXPECT_NEAR(fit.cosine, c.amplitude * std::cos(c.phase), 1e-5 * c.amplitude);
    EXPECT_NEAR(fit.sine, -c.amplitude * std::sin(c.phase), 1e-5 * c.amplitude);
    EXPECT_NEAR(fit.offset, c.offset, 1e-5 * c.amplitude);
    EXPECT_NEAR(fit.power(), c.amplitude * c.amplitude / 2, 1e-5 * c.amplitude * c.amplitude);
    EXPECT_LE(fit.iterations, 5);
}

INSTANTIATE_TEST_SUITE_P(Table, SineFitTest,
                         testing::Values(FitCase{2.5, 1000.0, 0.3, 0.0, 0.2}, FitCase{14.86, 16384.0, 2.0, 500.0, -0.3},
                                         FitCase{743.04, 16384.0, -1.0, -20.0, 0.4},
                                         FitCase{743.04, 3.0, 0.5, 0.0, -0.4},
                                         FitCase{3715.5, 30000.0, 1.3, 0.0, 0.25},
                                         FitCase{14860.3, 8000.0, -2.5, 100.0, 0.1},
                                         FitCase{16300.0, 8000.0, 0.1, 0.0, -0.2}));

TEST(SineFitTest, RefusesAGuessOutsideTheBand)
{
    const std::vector<float> samples(1024, 1.0f);
    EXPECT_FALSE(fitSine(samples.data(), 1024, 0.0).converged);
    EXPECT_FALSE(fitSine(samples.data(), 1024, Pi).converged);
    EXPECT_FALSE(fitSine(samples.data(), 1024, -0.5).converged);
}

// IEC 61672-1's table of the A weighting at its exact base-ten frequencies
// (the one it names 31.5 Hz is 10^1.5 Hz), each within 0.1 dB.
TEST(NoiseWeightingTest, FollowsTheStandardsTable)
{
    const struct {
        double hz;
        double db;
    } table[] = {{std::pow(10.0, 1.5), -39.4}, {100.0, -19.1}, {1000.0, 0.0}, {10000.0, -2.5}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.hz);
        EXPECT_NEAR(aWeightingDb(row.hz), row.db, 0.1);
        EXPECT_NEAR(10 * std::log10(weightingPowerGain(NoiseWeighting::A, row.hz)), row.db, 0.1);
        EXPECT_EQ(weightingPowerGain(NoiseWeighting::None, row.hz), 1.0);
    }
}

// ---------------------------------------------------------------------------
// Accuracy

class DistortionAccuracy : public testing::TestWithParam<Signal>
{
};

TEST_P(DistortionAccuracy, ReadsWhatTheSignalWasMadeWith)
{
    const Signal& signal = GetParam();
    DistortionCycle cycle;
    Fed(cycle, Interleaved(signal));
    {
        SCOPED_TRACE("CH1");
        signal.check(cycle.figures(0));
    }
    SCOPED_TRACE("CH2");
    CheckOtherChannel(cycle.figures(1));
}

INSTANTIATE_TEST_SUITE_P(Table, DistortionAccuracy, testing::ValuesIn(Signals()),
                         [](const testing::TestParamInfo<Signal>& info) { return info.param.name; });

// White noise 60 dB down under a sine with 1 % of third harmonic: the
// noise in the harmonics' few bins moves THD by at most 0.01 %.
TEST(DistortionNoiseTest, NoiseHardlyMovesThd)
{
    const Wave distorted = Sum({Tone(1000, Half, 0.3), Tone(3000, 0.01 * Half, 1.1)});
    const double variance = Half * Half / 2 * 1e-6 / BandShare();
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        DistortionCycle quiet;
        DistortionCycle noisy;
        Fed(quiet, Interleaved({"quiet", distorted, nullptr}));
        Fed(noisy, Interleaved({"noisy", Sum({distorted, WhiteNoise(variance, seed)}), nullptr}));
        ASSERT_TRUE(quiet.figures(0).thdAvailable && noisy.figures(0).thdAvailable);
        EXPECT_NEAR(100 * noisy.figures(0).thdRatio(), 100 * quiet.figures(0).thdRatio(), 0.01);
    }
}

// Tones 40 dB under a 997 Hz fundamental (of which neither is a
// harmonic), alone or weighted with the A
// curve: THD+N follows the standard's table at 100 Hz and 10 kHz, and the
// weighting leaves the fundamental and THD alone.
TEST(DistortionWeightingTest, TheACurveWeighsTheResidual)
{
    const struct {
        double hz;
        double weightDb;
    } tones[] = {{100.0, -19.1}, {10000.0, -2.5}};
    for (const auto& tone : tones) {
        SCOPED_TRACE(tone.hz);
        DistortionCycle cycle;
        Fed(cycle, Interleaved({"tone", Sum({Tone(997, Half, 0.3), Tone(tone.hz, 0.01 * Half, 1.0)}), nullptr}));
        const DistortionFigures plain = cycle.figures(0);
        ASSERT_TRUE(plain.available);
        EXPECT_NEAR(plain.thdNDb(), -40.0, 0.02);
        cycle.setWeighting(NoiseWeighting::A);
        const DistortionFigures weighted = cycle.figures(0);
        ASSERT_TRUE(weighted.available);
        EXPECT_NEAR(weighted.thdNDb(), -40.0 + tone.weightDb, 0.1);
        EXPECT_NEAR(weighted.snrDb(), 40.0 - tone.weightDb, 0.1);
        EXPECT_EQ(weighted.fundamentalPower, plain.fundamentalPower);
        EXPECT_EQ(weighted.harmonicsPower, plain.harmonicsPower);
        cycle.setWeighting(NoiseWeighting::None);
        EXPECT_EQ(cycle.figures(0).thdNDb(), plain.thdNDb());
    }
}

// ---------------------------------------------------------------------------
// The cycle

TEST(DistortionCycleTest, FiguresOnceTheHistoryIsFullAndOfTheChannelsShown)
{
    const Signal signal{"sine", Tone(1000, Half, 0.2), nullptr};
    const auto samples = Interleaved(signal, Frames + 3 * AnalysisBufferFrames);
    DistortionCycle cycle;
    // 7 buffers of 4410 frames are 30870: one short of the record.
    for (int b = 0; b < 7; ++b)
        cycle.feed(samples.data() + 2 * b * AnalysisBufferFrames, AnalysisBufferFrames);
    EXPECT_FALSE(cycle.figures(0).measured);
    EXPECT_FALSE(cycle.figures(0).available);
    cycle.feed(samples.data() + 2 * 7 * AnalysisBufferFrames, AnalysisBufferFrames);
    EXPECT_EQ(cycle.history().validFrames(), DistortionAnalyzer::Size);
    EXPECT_TRUE(cycle.figures(0).available);
    EXPECT_TRUE(cycle.figures(1).available);

    // A channel out of view has no figures; back in view it is analysed
    // from the history held, without a new buffer.
    cycle.setShown(true, false);
    EXPECT_TRUE(cycle.figures(0).available);
    EXPECT_FALSE(cycle.figures(1).measured);
    cycle.setShown(true, true);
    CheckOtherChannel(cycle.figures(1));

    cycle.clear();
    EXPECT_EQ(cycle.history().validFrames(), 0);
    EXPECT_FALSE(cycle.figures(0).measured);
}

TEST(DistortionCycleTest, FeedAllocatesNothing)
{
    const Signal signal{"sine", Sum({Tone(1000, Half, 0.2), Tone(2000, 10.0, 0.0)}), nullptr};
    const auto samples = Interleaved(signal, Frames + 3 * AnalysisBufferFrames);
    DistortionCycle cycle;
    Fed(cycle, std::vector<std::int16_t>(samples.begin(), samples.begin() + 2 * Frames));
    const long before = AllocationCount();
    for (int b = 0; b < 3; ++b)
        cycle.feed(samples.data() + 2 * (Frames + b * AnalysisBufferFrames), AnalysisBufferFrames);
    cycle.setWeighting(NoiseWeighting::A);
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_TRUE(cycle.figures(0).available);
}

} // namespace
