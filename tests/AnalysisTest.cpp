// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis behind the Measurements and Spectrum windows, fed synthesized
// buffers. Every expected value comes from the signal that was synthesized
// (its amplitude, frequency and the program's units), not from the code.

#include "support/AllocationCounter.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisCycle.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/LevelAxis.h"
#include "analysis/MeasurementTexts.h"
#include "analysis/SampleHistory.h"
#include "analysis/SpectrumColumns.h"
#include "analysis/SpectrumCsv.h"
#include "analysis/SpectrumPeakTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>


namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rate = 44100.0;
constexpr std::string_view Dash = "\xE2\x80\x94";

/// A signal as a function of time in seconds, in raw units.
using Wave = std::function<double(double)>;

Wave sine(double hz, double amplitude, double phase)
{
    return [=](double t) { return amplitude * std::sin(2 * Pi * hz * t + phase); };
}

Wave silence()
{
    return [](double) { return 0.0; };
}

Wave constant(double value)
{
    return [=](double) { return value; };
}

// The square and triangle as a sound card records them: only the harmonics
// below 20 kHz (its anti-alias filter takes the rest).
Wave bandLimitedSquare(double hz, double amplitude, double phase)
{
    return [=](double t) {
        double sum = 0.0;
        for (int n = 1; n * hz < 20000.0; n += 2)
            sum += std::sin(n * (2 * Pi * hz * t + phase)) / n;
        return amplitude * 4.0 / Pi * sum;
    };
}

Wave bandLimitedTriangle(double hz, double amplitude, double phase)
{
    return [=](double t) {
        double sum = 0.0;
        for (int n = 1; n * hz < 20000.0; n += 2)
            sum += ((n / 2) % 2 == 0 ? 1.0 : -1.0) * std::sin(n * (2 * Pi * hz * t + phase)) / (n * n);
        return amplitude * 8.0 / (Pi * Pi) * sum;
    };
}

// Hard-edged forms, straight from the formula, edges on whole samples.
Wave hardSquare(double hz, double amplitude, double phase)
{
    return [=](double t) { return std::sin(2 * Pi * hz * t + phase) >= 0.0 ? amplitude : -amplitude; };
}

Wave hardTriangle(double hz, double amplitude, double phase)
{
    return [=](double t) { return amplitude * 2.0 / Pi * std::asin(std::sin(2 * Pi * hz * t + phase)); };
}

Wave plus(Wave a, Wave b)
{
    return [=](double t) { return a(t) + b(t); };
}

/// Gaussian noise of the given RMS, the same sequence on every run.
Wave noise(double rms, unsigned seed)
{
    auto values = std::make_shared<std::vector<double>>();
    std::mt19937 engine(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    values->resize(200000);
    for (double& v : *values)
        v = gauss(engine);
    return [values](double t) {
        const auto index = static_cast<std::size_t>(std::lround(t * Rate)) % values->size();
        return (*values)[index];
    };
}

std::int16_t toRaw(double value)
{
    return static_cast<std::int16_t>(std::clamp<long>(std::lround(value), -32768, 32767));
}

/// Makes consecutive 4410-frame buffers of two waves, as the capture delivers them.
class Generator
{
public:
    Generator(Wave ch1, Wave ch2)
        : m_ch1(std::move(ch1))
        , m_ch2(std::move(ch2))
        , m_buffer(2 * AnalysisBufferFrames)
    {
    }

    const std::vector<std::int16_t>& next()
    {
        for (int f = 0; f < AnalysisBufferFrames; ++f) {
            const double t = (m_frame + f) / Rate;
            m_buffer[2 * f] = toRaw(m_ch1(t));
            m_buffer[2 * f + 1] = toRaw(m_ch2(t));
        }
        m_frame += AnalysisBufferFrames;
        return m_buffer;
    }

    void feed(AnalysisCycle& analysis, int buffers)
    {
        for (int b = 0; b < buffers; ++b)
            analysis.feed(next().data(), AnalysisBufferFrames);
    }

    void setWaves(Wave ch1, Wave ch2)
    {
        m_ch1 = std::move(ch1);
        m_ch2 = std::move(ch2);
    }

private:
    Wave m_ch1;
    Wave m_ch2;
    std::vector<std::int16_t> m_buffer;
    long m_frame = 0;
};

double relativeError(double measured, double expected)
{
    return std::abs(measured - expected) / std::abs(expected);
}

// ---------------------------------------------------------------------------
// History

TEST(SampleHistoryTest, KeepsTheNewestFramesInOrderWithTheirDifference)
{
    SampleHistory history;
    EXPECT_EQ(history.validFrames(), 0);
    std::vector<std::int16_t> buffer(2 * AnalysisBufferFrames);
    int frame = 0;
    const int expectedValid[] = {4410, 8192, 8192};
    for (int b = 0; b < 3; ++b) {
        for (int f = 0; f < AnalysisBufferFrames; ++f, ++frame) {
            buffer[2 * f] = static_cast<std::int16_t>(frame % 30000);
            buffer[2 * f + 1] = static_cast<std::int16_t>(-(frame % 20000));
        }
        history.feed(buffer.data(), AnalysisBufferFrames);
        ASSERT_EQ(history.validFrames(), expectedValid[b]);
    }
    // 13230 frames fed: the history holds frames 5038 to 13229, oldest first.
    const float* ch1 = history.samples(SampleHistory::Ch1);
    const float* ch2 = history.samples(SampleHistory::Ch2);
    const float* difference = history.samples(SampleHistory::Difference);
    for (int n = 0; n < AnalysisHistoryFrames; ++n) {
        const int f = 5038 + n;
        ASSERT_EQ(ch1[n], static_cast<float>(f % 30000)) << n;
        ASSERT_EQ(ch2[n], static_cast<float>(-(f % 20000))) << n;
        ASSERT_EQ(difference[n], static_cast<float>(f % 30000 + f % 20000)) << n;
    }
}

TEST(SampleHistoryTest, FullScaleDifferenceAndClear)
{
    SampleHistory history;
    const std::int16_t frames[] = {32767, -32768, -32768, 32767};
    history.feed(frames, 2);
    EXPECT_EQ(history.validFrames(), 2);
    const float* difference = history.samples(SampleHistory::Difference);
    EXPECT_EQ(difference[AnalysisHistoryFrames - 2], 65535.0f);
    EXPECT_EQ(difference[AnalysisHistoryFrames - 1], -65535.0f);
    history.clear();
    EXPECT_EQ(history.validFrames(), 0);
    EXPECT_EQ(history.samples(SampleHistory::Ch1)[AnalysisHistoryFrames - 2], 0.0f);
}

// ---------------------------------------------------------------------------
// Measurements

struct SineCase
{
    double hz;
    double peakMv;
    double calFactor;
};

void PrintTo(const SineCase& c, std::ostream* os)
{
    *os << c.hz << " Hz, " << c.peakMv << " mV peak, CalFactor " << c.calFactor;
}

class SineAccuracy : public testing::TestWithParam<SineCase>
{
};

// CH1 carries the sine; CH2 the same sine 120 degrees later, so that
// CH1 - CH2 is a sine of the same frequency and sqrt(3) times the amplitude.
// 1 V peak is 124000 calibrated units: at CalFactor 10 that is 12400 raw.
TEST_P(SineAccuracy, ReadsFrequencyWithin0Point05PercentAndRmsWithin0Point5Percent)
{
    const SineCase c = GetParam();
    const double raw = c.peakMv * AnalysisUnitsPerMv / c.calFactor;
    const double phase = 0.37;
    Generator generator(sine(c.hz, raw, phase), sine(c.hz, raw, phase - 2 * Pi / 3));
    AnalysisCycle analysis;
    analysis.setCalFactor(c.calFactor);
    generator.feed(analysis, 3);

    struct Expected
    {
        SampleHistory::Signal signal;
        double peakMv;
    };
    for (const Expected& e : {Expected{SampleHistory::Ch1, c.peakMv}, Expected{SampleHistory::Ch2, c.peakMv},
                              Expected{SampleHistory::Difference, std::sqrt(3.0) * c.peakMv}}) {
        SCOPED_TRACE(testing::Message() << "signal " << e.signal);
        const ChannelMeasurement& m = analysis.measurement(e.signal);
        ASSERT_EQ(m.frequencyStatus, FrequencyStatus::Measured);
        EXPECT_LT(relativeError(m.frequencyHz, c.hz), 0.0005) << m.frequencyHz;
        EXPECT_LT(relativeError(m.periodMs, 1000.0 / c.hz), 0.0005) << m.periodMs;
        EXPECT_LT(relativeError(m.rmsAcMv, e.peakMv / std::sqrt(2.0)), 0.005) << m.rmsAcMv;
        EXPECT_LT(relativeError(m.rmsTotalMv, e.peakMv / std::sqrt(2.0)), 0.005) << m.rmsTotalMv;
        EXPECT_LT(std::abs(m.meanMv), 0.005 * e.peakMv) << m.meanMv;
        // The samples are rounded to whole raw units.
        const double rawStepMv = c.calFactor / AnalysisUnitsPerMv;
        EXPECT_NEAR(m.peakToPeakMv, 2 * e.peakMv, 2 * rawStepMv + 0.0005 * e.peakMv);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SineAccuracy,
                         testing::Values(SineCase{20, 10, 1}, SineCase{50, 10, 1}, SineCase{200, 10, 1},
                                         SineCase{1000, 10, 1}, SineCase{3000, 10, 1}, SineCase{6000, 10, 1},
                                         SineCase{10000, 10, 1}, SineCase{20000, 10, 1}, SineCase{20, 1000, 10},
                                         SineCase{50, 1000, 10}, SineCase{1000, 1000, 10},
                                         SineCase{10000, 1000, 10}, SineCase{20000, 1000, 10}),
                         [](const testing::TestParamInfo<SineCase>& info) {
                             return std::to_string(static_cast<int>(info.param.hz)) + "Hz_" +
                                    std::to_string(static_cast<int>(info.param.peakMv)) + "mV";
                         });

struct WaveCase
{
    const char* name;
    Wave wave;
    double hz;
};

void PrintTo(const WaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveFrequency : public testing::TestWithParam<WaveCase>
{
};

TEST_P(WaveFrequency, ReadsFrequencyWithin0Point05Percent)
{
    const WaveCase& c = GetParam();
    Generator generator(c.wave, silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 3);
    const ChannelMeasurement& m = analysis.measurement(SampleHistory::Ch1);
    ASSERT_EQ(m.frequencyStatus, FrequencyStatus::Measured);
    EXPECT_LT(relativeError(m.frequencyHz, c.hz), 0.0005) << m.frequencyHz;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaveFrequency,
    testing::Values(WaveCase{"Square50Hz", bandLimitedSquare(50, 10000, 1.1), 50},
                    WaveCase{"Square1kHz", bandLimitedSquare(1000, 10000, 0.3), 1000},
                    WaveCase{"Square5kHz", bandLimitedSquare(5000, 10000, 2.0), 5000},
                    WaveCase{"HardSquare1kHz", hardSquare(1000, 10000, 0.3), 1000},
                    // Edges on whole samples put every crossing half-way between two:
                    // single periods are whole numbers of samples, 20 or 21 at 2.2 kHz.
                    WaveCase{"HardSquare2300Hz", hardSquare(2300, 10000, 0.3), 2300},
                    WaveCase{"HardSquare3100Hz", hardSquare(3100, 10000, 1.7), 3100},
                    WaveCase{"HardSquare4999Hz", hardSquare(4999, 10000, 0.3), 4999},
                    WaveCase{"HardSquare7350Hz", hardSquare(7350, 10000, 0.1), 7350},
                    WaveCase{"HardSquare9800Hz", hardSquare(9800, 10000, 0.3), 9800},
                    WaveCase{"HardSquare11025Hz", hardSquare(11025, 10000, 0.4), 11025},
                    WaveCase{"HardSquare13000Hz", hardSquare(13000, 10000, 2.2), 13000},
                    WaveCase{"HardSquare14700Hz", hardSquare(14700, 10000, 0.3), 14700},
                    WaveCase{"HardSquare17000Hz", hardSquare(17000, 10000, 0.9), 17000},
                    WaveCase{"HardSquare19500Hz", hardSquare(19500, 10000, 0.3), 19500},
                    WaveCase{"HardSquare20kHz", hardSquare(20000, 10000, 0.3), 20000},
                    WaveCase{"Triangle50Hz", bandLimitedTriangle(50, 10000, 0.9), 50},
                    WaveCase{"Triangle1kHz", bandLimitedTriangle(1000, 10000, 0.2), 1000},
                    WaveCase{"Triangle5kHz", bandLimitedTriangle(5000, 10000, 2.5), 5000},
                    WaveCase{"HardTriangle1kHz", hardTriangle(1000, 10000, 0.3), 1000},
                    WaveCase{"Offset20Hz", plus(sine(20, 8000, 1.3), constant(12000)), 20},
                    WaveCase{"Offset1kHz", plus(sine(1000, 8000, 1.3), constant(-12000)), 1000},
                    WaveCase{"Offset20kHz", plus(sine(20000, 8000, 1.3), constant(12000)), 20000}),
    [](const testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

struct NoisyCase
{
    double hz;
    unsigned seed;
};

void PrintTo(const NoisyCase& c, std::ostream* os)
{
    *os << c.hz << " Hz, noise seed " << c.seed;
}

class NoisyFrequency : public testing::TestWithParam<NoisyCase>
{
};

// Noise at -40 dB: an RMS of 1 % of the sine's RMS (amplitude / sqrt(2)), on
// a 10 mV sine. Hardest at the ends of the band: at 20 Hz the history holds
// only 3.7 periods, at 20 kHz a period is 2.2 samples. Several noise
// sequences each, as one sequence may happen to be kind.
TEST_P(NoisyFrequency, NoiseAt40DbBelowDoesNotBreakTheFrequency)
{
    const NoisyCase c = GetParam();
    const double amplitude = 1240.0;
    const Wave wave = plus(sine(c.hz, amplitude, 0.5 + c.seed), noise(0.01 * amplitude / std::sqrt(2.0), c.seed));
    Generator generator(wave, silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 3);
    const ChannelMeasurement& m = analysis.measurement(SampleHistory::Ch1);
    ASSERT_EQ(m.frequencyStatus, FrequencyStatus::Measured) << "spread " << m.periodSpread;
    EXPECT_LT(relativeError(m.frequencyHz, c.hz), 0.0005) << m.frequencyHz;
}

std::vector<NoisyCase> noisyCases()
{
    std::vector<NoisyCase> cases;
    for (double hz : {20.0, 1000.0, 20000.0}) {
        for (unsigned seed = 1; seed <= (hz == 1000.0 ? 2u : 8u); ++seed)
            cases.push_back({hz, seed});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, NoisyFrequency, testing::ValuesIn(noisyCases()),
                         [](const testing::TestParamInfo<NoisyCase>& info) {
                             return std::to_string(static_cast<int>(info.param.hz)) + "Hz_seed" +
                                    std::to_string(info.param.seed);
                         });

// The mean reads with the program's inverted sign, and a DC offset leaves
// the AC part alone.
TEST(MeasurementTest, DcOffsetReadsInvertedAndLeavesTheAcPart)
{
    // 20 Hz: the history holds 3.7 periods, so the levels depend on being
    // taken over whole periods.
    for (double hz : {20.0, 1000.0}) {
        SCOPED_TRACE(hz);
        Generator generator(plus(sine(hz, 6200, 0.8), constant(2480)), silence());
        AnalysisCycle analysis;
        generator.feed(analysis, 3);
        const ChannelMeasurement& m = analysis.measurement(SampleHistory::Ch1);
        ASSERT_EQ(m.frequencyStatus, FrequencyStatus::Measured);
        // 2480 raw = 20 mV, read as -20 mV; 6200 raw peak = 50 mV.
        EXPECT_NEAR(m.meanMv, -20.0, 0.05);
        EXPECT_LT(relativeError(m.rmsAcMv, 50.0 / std::sqrt(2.0)), 0.005);
        EXPECT_LT(relativeError(m.rmsTotalMv, std::sqrt(20.0 * 20.0 + 50.0 * 50.0 / 2)), 0.005);
        EXPECT_EQ(analysis.texts(SampleHistory::Ch1).mean, "-20.00mV");
    }
}

TEST(MeasurementTest, CalFactorScalesLevelsAndReadsAgainWithoutFeeding)
{
    Generator generator(sine(1000, 12400, 0.4), constant(-1240));
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    EXPECT_LT(relativeError(analysis.measurement(SampleHistory::Ch1).rmsAcMv, 100.0 / std::sqrt(2.0)), 0.005);
    EXPECT_NEAR(analysis.measurement(SampleHistory::Ch2).meanMv, 10.0, 1e-9);

    analysis.setCalFactor(-2.0);
    EXPECT_LT(relativeError(analysis.measurement(SampleHistory::Ch1).rmsAcMv, 200.0 / std::sqrt(2.0)), 0.005);
    EXPECT_LT(relativeError(analysis.measurement(SampleHistory::Ch1).peakToPeakMv, 400.0), 0.001);
    EXPECT_NEAR(analysis.measurement(SampleHistory::Ch2).meanMv, -20.0, 1e-9);
    EXPECT_EQ(analysis.texts(SampleHistory::Ch2).mean, "-20.00mV");
    EXPECT_LT(relativeError(analysis.measurement(SampleHistory::Ch1).frequencyHz, 1000.0), 0.0005);
}

struct UnavailableCase
{
    const char* name;
    Wave wave;
    double calFactor;
    FrequencyStatus status;
};

void PrintTo(const UnavailableCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrequencyUnavailable : public testing::TestWithParam<UnavailableCase>
{
};

TEST_P(FrequencyUnavailable, ReadsADash)
{
    const UnavailableCase& c = GetParam();
    Generator generator(c.wave, c.wave);
    AnalysisCycle analysis;
    analysis.setCalFactor(c.calFactor);
    generator.feed(analysis, 3);
    for (auto signal : {SampleHistory::Ch1, SampleHistory::Ch2}) {
        EXPECT_EQ(analysis.measurement(signal).frequencyStatus, c.status);
        EXPECT_EQ(analysis.texts(signal).frequency, Dash);
        EXPECT_EQ(analysis.texts(signal).period, Dash);
        // The levels are still there.
        EXPECT_NE(analysis.texts(signal).rmsAc, Dash);
        EXPECT_NE(analysis.texts(signal).peakToPeak, Dash);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrequencyUnavailable,
    testing::Values(
        UnavailableCase{"Silence", silence(), 1.0, FrequencyStatus::Flat},
        UnavailableCase{"Dc", constant(5000), 1.0, FrequencyStatus::Flat},
        // 0.9 mV peak to peak.
        UnavailableCase{"Under1mV", sine(1000, 0.45 * 124 / 1.0, 0.3), 1.0, FrequencyStatus::Flat},
        UnavailableCase{"Uncalibrated", sine(1000, 10000, 0.3), 0.0, FrequencyStatus::Flat},
        // 0.93 of a period in the history.
        UnavailableCase{"5Hz", sine(5, 10000, 0.3), 1.0, FrequencyStatus::TooFewPeriods},
        // 3.2 steady periods, under the band.
        UnavailableCase{"17Hz", sine(17, 10000, 0.3), 1.0, FrequencyStatus::OutOfRange},
        UnavailableCase{"Noise", noise(3000, 5), 1.0, FrequencyStatus::Irregular},
        // Two tones of equal strength: crossings a period and a half apart at times.
        UnavailableCase{"TwoTones", plus(sine(1000, 6000, 0.3), sine(1700, 6000, 1.0)), 1.0,
                        FrequencyStatus::Irregular},
        // The same high up, where periods are judged in groups of several.
        UnavailableCase{"TwoTonesHigh", plus(sine(5000, 6000, 0.3), sine(8500, 6000, 1.0)), 1.0,
                        FrequencyStatus::Irregular}),
    [](const testing::TestParamInfo<UnavailableCase>& info) { return std::string(info.param.name); });

TEST(MeasurementTest, NothingFedReadsDashesEverywhere)
{
    AnalysisCycle analysis;
    for (auto signal : {SampleHistory::Ch1, SampleHistory::Ch2, SampleHistory::Difference}) {
        const MeasurementTexts& t = analysis.texts(signal);
        for (const std::string* text : {&t.frequency, &t.period, &t.rmsAc, &t.rmsTotal, &t.mean, &t.peakToPeak})
            EXPECT_EQ(*text, Dash);
    }
    EXPECT_EQ(analysis.peakTexts(0).frequency, Dash);
    EXPECT_EQ(analysis.peakTexts(0).level, Dash);
}

// The first buffer alone (4410 frames) already gives a frequency; a
// 20 Hz tone then has only two periods and a bit. The spectrum waits for a
// full window of 8192 frames, which the second buffer completes.
TEST(MeasurementTest, FirstBufferMeasuresWhatItHolds)
{
    Generator generator(sine(1000, 5000, 0.3), sine(20, 5000, 0.3));
    AnalysisCycle analysis;
    generator.feed(analysis, 1);
    EXPECT_EQ(analysis.history().validFrames(), AnalysisBufferFrames);
    EXPECT_LT(relativeError(analysis.measurement(SampleHistory::Ch1).frequencyHz, 1000.0), 0.0005);
    EXPECT_EQ(analysis.measurement(SampleHistory::Ch2).frequencyStatus, FrequencyStatus::TooFewPeriods);
    EXPECT_FALSE(analysis.peak(0).available);
    EXPECT_EQ(analysis.peakTexts(0).frequency, Dash);

    generator.feed(analysis, 1);
    EXPECT_EQ(analysis.spectrum().buffersAveraged(), 1);
    ASSERT_TRUE(analysis.peak(0).available);
    EXPECT_NEAR(analysis.peak(0).levelDb, 20 * std::log10(5000.0 / 124 / 1000 / std::sqrt(2.0)), 0.05);

    // A clear starts over: nothing measured, and again no spectrum until full.
    analysis.clear();
    EXPECT_FALSE(analysis.measurement(SampleHistory::Ch1).available);
    EXPECT_EQ(analysis.texts(SampleHistory::Ch1).rmsAc, Dash);
    generator.feed(analysis, 1);
    EXPECT_FALSE(analysis.peak(0).available);
    EXPECT_EQ(analysis.measurement(SampleHistory::Ch1).frequencyStatus, FrequencyStatus::Measured);
}

TEST(MeasurementTextsTest, TwoDecimalsWithUnitsAndDashes)
{
    ChannelMeasurement m;
    m.available = true;
    m.frequencyStatus = FrequencyStatus::Measured;
    m.frequencyHz = 1000.0;
    m.periodMs = 1.0;
    m.rmsAcMv = 100.0 / std::sqrt(2.0);
    m.rmsTotalMv = 70.714;
    m.meanMv = -8.0645;
    m.peakToPeakMv = 200.0;
    MeasurementTexts texts;
    texts.set(m);
    EXPECT_EQ(texts.frequency, "1000.00Hz");
    EXPECT_EQ(texts.period, "1.00ms");
    EXPECT_EQ(texts.rmsAc, "70.71mV");
    EXPECT_EQ(texts.rmsTotal, "70.71mV");
    EXPECT_EQ(texts.mean, "-8.06mV");
    EXPECT_EQ(texts.peakToPeak, "200.00mV");

    // Below 1 ms the period is written in microseconds.
    m.frequencyHz = 20000.0;
    m.periodMs = 0.05;
    texts.set(m);
    EXPECT_EQ(texts.frequency, "20000.00Hz");
    EXPECT_EQ(texts.period, "50.00\xC2\xB5s");
    // The unit follows the period as written: a hair under 1 ms that two
    // decimals of microseconds would round to 1000.00 reads 1.00 ms.
    m.frequencyHz = 1000.001;
    m.periodMs = 0.999999;
    texts.set(m);
    EXPECT_EQ(texts.period, "1.00ms");
    m.periodMs = 0.99999;
    texts.set(m);
    EXPECT_EQ(texts.period, "999.99\xC2\xB5s");
    m.frequencyHz = 20.0;
    m.periodMs = 50.0;
    texts.set(m);
    EXPECT_EQ(texts.period, "50.00ms");

    m.frequencyStatus = FrequencyStatus::Irregular;
    texts.set(m);
    EXPECT_EQ(texts.frequency, Dash);
    EXPECT_EQ(texts.period, Dash);
    EXPECT_EQ(texts.rmsAc, "70.71mV");
}

// A readout holds a number of at most five digits before the point, as
// wide as "-99999.99mV"; past that it is written in scientific notation, and
// what is no finite number as "overflow" (infinite) or a dash (not a
// number), never as a bare unit.
TEST(MeasurementTextsTest, NumbersTooLongForTheReadoutAndNoNumbersAtAll)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double mv;
        const char* text;
    } cases[] = {
        {99999.994, "99999.99mV"},
        {-99999.994, "-99999.99mV"},
        {99999.996, "1.00e+05mV"}, // rounds to six digits
        {123456.0, "1.23e+05mV"},
        {1234567.0, "1.23e+06mV"},
        {-1234567.0, "-1.23e+06mV"},
        {1e306, "1.00e+306mV"},
        {-2.5e-300, "-0.00mV"},
        {infinity, "overflow"},
        {-infinity, "-overflow"},
        {std::numeric_limits<double>::quiet_NaN(), "\xE2\x80\x94"},
    };
    for (const auto& c : cases) {
        ChannelMeasurement m;
        m.available = true;
        m.frequencyStatus = FrequencyStatus::Irregular;
        m.rmsAcMv = m.rmsTotalMv = m.meanMv = m.peakToPeakMv = c.mv;
        MeasurementTexts texts;
        texts.set(m);
        for (const std::string* text : {&texts.rmsAc, &texts.rmsTotal, &texts.mean, &texts.peakToPeak})
            EXPECT_EQ(*text, c.text) << c.mv;
    }
    SpectrumPeak peak;
    peak.available = true;
    peak.frequencyHz = 1000.0;
    peak.levelDb = infinity;
    SpectrumPeakTexts peakTexts;
    peakTexts.set(peak, LevelScale::Dbv);
    EXPECT_EQ(peakTexts.level, "overflow");
    peak.levelDb = -23.0103;
    peakTexts.set(peak, LevelScale::Dbv);
    EXPECT_EQ(peakTexts.level, "-23.01dBV");
}

// The absurd factor a calibration at 1e306 mV once gave: every readout still
// reads as a number (its value from the signal's own arithmetic) or
// "overflow".
TEST(MeasurementTest, AnAbsurdFactorStillGivesReadableTexts)
{
    Generator generator(sine(1000, 12400, 0.4), silence());
    AnalysisCycle analysis;
    const double factor = 3.15e303;
    analysis.setCalFactor(factor);
    generator.feed(analysis, 2);
    const MeasurementTexts& t = analysis.texts(SampleHistory::Ch1);
    const auto number = [](const std::string& text) {
        std::istringstream in(text.substr(0, text.size() - 2));
        double value = 0;
        in >> value;
        return in && text.substr(text.size() - 2) == "mV" ? value : std::nan("");
    };
    // 12400 raw peak is 100 mV at the factor 1.
    EXPECT_LT(relativeError(number(t.rmsAc), 100.0 / std::sqrt(2.0) * factor), 0.01) << t.rmsAc;
    EXPECT_LT(relativeError(number(t.peakToPeak), 200.0 * factor), 0.01) << t.peakToPeak;
    EXPECT_EQ(t.frequency, "1000.00Hz");
    EXPECT_EQ(analysis.peakTexts(0).level, "overflow") << "its square overflows a double";
}

// ---------------------------------------------------------------------------
// Spectrum

double binHz(int bin)
{
    return bin * Rate / AnalysisHistoryFrames;
}

TEST(SpectrumTest, OneKilohertzOf200MillivoltsPeakToPeak)
{
    // 100 mV peak: 12400 raw at CalFactor 1; RMS 70.71 mV is -23.01 dBV.
    Generator generator(sine(1000, 12400, 0.6), silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    const SpectrumPeak& peak = analysis.peak(0);
    ASSERT_TRUE(peak.available);
    EXPECT_NEAR(peak.frequencyHz, 1000.0, 0.5);
    EXPECT_NEAR(peak.levelDb, -23.0, 0.2);
    EXPECT_NEAR(peak.levelDb, 20 * std::log10(0.1 / std::sqrt(2.0)), 0.02);
    EXPECT_EQ(analysis.peakTexts(0).frequency, "1000.00Hz");
    EXPECT_EQ(analysis.peakTexts(0).level, "-23.01dBV");
    // A silent CH2 has no peak.
    EXPECT_FALSE(analysis.peak(1).available);
    EXPECT_EQ(analysis.peakTexts(1).level, Dash);
}

// Scalloping: a tone on a bin and a tone halfway between two bins (where
// the bare Hann window loses 1.42 dB) read the same level.
TEST(SpectrumTest, PeakIsInterpolatedBetweenBins)
{
    for (double bins : {46.0, 46.25, 46.5, 185.76, 1500.1, 3714.9, 3715.5}) {
        SCOPED_TRACE(bins);
        const double hz = binHz(1) * bins;
        Generator generator(sine(hz, 16384, 1.2), silence());
        AnalysisCycle analysis;
        analysis.setLevelScale(LevelScale::Dbfs);
        generator.feed(analysis, 2);
        const SpectrumPeak& peak = analysis.peak(0);
        ASSERT_TRUE(peak.available);
        EXPECT_NEAR(peak.frequencyHz, hz, 0.05 * binHz(1));
        EXPECT_NEAR(peak.levelDb, 20 * std::log10(0.5), 0.05);
    }
}

TEST(SpectrumTest, FullScaleSineIsZeroDbfsWhateverTheCalibration)
{
    Generator generator(sine(3000, 32767, 0.1), sine(3000, 32767, 0.1));
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    const double dbv1 = analysis.spectrum().peak(0, LevelScale::Dbv, 1.0).levelDb;
    const double dbv2 = analysis.spectrum().peak(0, LevelScale::Dbv, 2.0).levelDb;
    const double dbfs1 = analysis.spectrum().peak(0, LevelScale::Dbfs, 1.0).levelDb;
    const double dbfs2 = analysis.spectrum().peak(0, LevelScale::Dbfs, 2.0).levelDb;
    EXPECT_NEAR(dbfs1, 0.0, 0.05);
    EXPECT_DOUBLE_EQ(dbfs2, dbfs1);
    EXPECT_NEAR(dbv2 - dbv1, 20 * std::log10(2.0), 1e-9);
    // 32767 raw peak at CalFactor 1 is 264.25 mV peak, 186.85 mV RMS.
    EXPECT_NEAR(dbv1, 20 * std::log10(32767.0 / 124 / 1000 / std::sqrt(2.0)), 0.05);

    // The readout follows the calibration and scale without a new buffer.
    analysis.setCalFactor(2.0);
    EXPECT_NEAR(analysis.peak(0).levelDb, dbv2, 1e-9);
    analysis.setLevelScale(LevelScale::Dbfs);
    EXPECT_NEAR(analysis.peak(0).levelDb, dbfs1, 1e-9);
    EXPECT_EQ(analysis.peakTexts(0).level.substr(analysis.peakTexts(0).level.size() - 4), "dBFS");
}

// Per bin: a sine on bin k reads its RMS level there; the Hann window puts
// half its amplitude (-6.02 dB) into bins k - 1 and k + 1 and nothing further.
TEST(SpectrumTest, LevelsPerBinAndFloor)
{
    const int bin = 372;
    Generator generator(sine(binHz(bin), 16384, 0.7), silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    std::vector<double> levels(SpectrumAnalyzer::Bins);
    analysis.spectrum().levels(0, LevelScale::Dbfs, 1.0, levels.data());
    const double level = 20 * std::log10(0.5);
    EXPECT_NEAR(levels[bin], level, 0.01);
    EXPECT_NEAR(levels[bin - 1], level - 20 * std::log10(2.0), 0.01);
    EXPECT_NEAR(levels[bin + 1], level - 20 * std::log10(2.0), 0.01);
    // Further away only the rounding to whole raw units remains.
    EXPECT_LT(levels[bin + 3], -100.0);
    EXPECT_LT(levels[bin + 500], -100.0);

    // Silence reads the floor, not -infinity.
    analysis.spectrum().levels(1, LevelScale::Dbv, 1.0, levels.data());
    for (double l : levels)
        ASSERT_EQ(l, AnalysisFloorDb);
    // So does an uncalibrated input in dBV.
    analysis.spectrum().levels(0, LevelScale::Dbv, 0.0, levels.data());
    EXPECT_EQ(levels[bin], AnalysisFloorDb);
}

TEST(SpectrumTest, PeakSearchIgnoresDc)
{
    // A DC of 20000 raw is 40 dB above the 200-raw tone.
    Generator generator(plus(constant(20000), sine(200, 200, 0.3)), silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    ASSERT_TRUE(analysis.peak(0).available);
    EXPECT_NEAR(analysis.peak(0).frequencyHz, 200.0, 0.5);
    EXPECT_NEAR(analysis.peak(0).levelDb, 20 * std::log10(200.0 / 124 / 1000 / std::sqrt(2.0)), 0.2);
}

// A peak is a local maximum that stands above its neighbours: a flat DC
// signal has none (only the rounding of the transform is left beside its
// bins), and a tone just above DC reads where it is, or not at all once its
// main lobe runs into DC's (a bin is 5.38 Hz). Tones at half full scale:
// -6.02 dBFS. Near DC the image of a tone at the negative frequency bends
// the interpolation a little: 0.03 Hz and 0.03 dB.
struct LowPeakCase
{
    const char* name;
    Wave wave;
    bool available;
    double hz;
};

void PrintTo(const LowPeakCase& c, std::ostream* os)
{
    *os << c.name;
}

class LowSpectrumPeak : public testing::TestWithParam<LowPeakCase>
{
};

TEST_P(LowSpectrumPeak, ReadsTheToneOrADash)
{
    const LowPeakCase& c = GetParam();
    Generator generator(c.wave, silence());
    AnalysisCycle analysis;
    analysis.setLevelScale(LevelScale::Dbfs);
    generator.feed(analysis, 2);
    const SpectrumPeak& peak = analysis.peak(0);
    ASSERT_EQ(peak.available, c.available) << peak.frequencyHz << " Hz " << peak.levelDb << " dBFS";
    if (!c.available) {
        EXPECT_EQ(analysis.peakTexts(0).frequency, Dash);
        EXPECT_EQ(analysis.peakTexts(0).level, Dash);
        return;
    }
    EXPECT_NEAR(peak.frequencyHz, c.hz, 0.03);
    EXPECT_NEAR(peak.levelDb, 20 * std::log10(0.5), 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LowSpectrumPeak,
    testing::Values(LowPeakCase{"Dc", constant(5000), false, 0},
                    LowPeakCase{"NegativeDc", constant(-32768), false, 0},
                    // Under two bins (10.8 Hz) the tone's lobe merges with DC's;
                    // the rounding to whole raw units puts peaks 110 dB down
                    // elsewhere, which are not the strongest.
                    LowPeakCase{"Tone5Hz", sine(5, 16384, 0.3), false, 0},
                    LowPeakCase{"Tone7Hz", sine(7, 16384, 2.3), false, 0},
                    LowPeakCase{"Tone9Hz", sine(9, 16384, 0.3), false, 0},
                    LowPeakCase{"Tone11Hz", sine(11, 16384, 0.3), true, 11},
                    LowPeakCase{"Tone12Hz", sine(12, 16384, 0.3), true, 12},
                    LowPeakCase{"Tone13Hz", sine(13, 16384, 0.3), true, 13},
                    LowPeakCase{"Tone16Hz", sine(16, 16384, 1.3), true, 16},
                    LowPeakCase{"Tone21Hz", sine(21, 16384, 0.3), true, 21}),
    [](const testing::TestParamInfo<LowPeakCase>& info) { return std::string(info.param.name); });

// Averaging a step from one level to another. The FFT spans 8192 frames,
// which takes two buffers of 4410 to fill with the new level. A tone on a
// bin reads a mean square of amplitude^2 / 2 in that bin, give or take the
// rounding to whole raw units (about 128 / (amplitude * 8192) of it).
class AveragingTest : public testing::Test
{
protected:
    static constexpr int Bin = 186;
    static constexpr double Before = 10000.0;
    static constexpr double After = 1000.0;

    // Fills the window with the old level, then averages 20 buffers of it.
    void runBefore(SpectrumAveraging averaging)
    {
        generator.setWaves(sine(binHz(Bin), Before, 0.2), silence());
        analysis.setAveraging(SpectrumAveraging::Off);
        generator.feed(analysis, 2);
        analysis.setAveraging(averaging);
        generator.feed(analysis, 20);
        ASSERT_NEAR(power(), Before * Before / 2, 1e-6 * Before * Before);
        generator.setWaves(sine(binHz(Bin), After, 0.2), silence());
    }

    double power() const { return analysis.spectrum().power(0, Bin); }

    AnalysisCycle analysis;
    Generator generator{sine(binHz(Bin), Before, 0.2), silence()};
};

TEST_F(AveragingTest, OffReachesTheNewLevelWhenTheWindowHoldsOnlyIt)
{
    runBefore(SpectrumAveraging::Off);
    generator.feed(analysis, 1);
    EXPECT_GT(power(), 2 * After * After / 2);
    generator.feed(analysis, 1);
    EXPECT_NEAR(power(), After * After / 2, 1e-4 * After * After / 2);
}

TEST_F(AveragingTest, FourAndSixteenForgetByAQuarterAndASixteenth)
{
    for (auto [averaging, kept] : {std::pair{SpectrumAveraging::Four, 3.0 / 4}, std::pair{SpectrumAveraging::Sixteen, 15.0 / 16}}) {
        SCOPED_TRACE(static_cast<int>(averaging));
        runBefore(averaging);
        generator.feed(analysis, 2);
        const double target = After * After / 2;
        double excess = power() - target;
        ASSERT_GT(excess, 0.0);
        for (int b = 0; b < 8; ++b) {
            generator.feed(analysis, 1);
            const double next = power() - target;
            EXPECT_NEAR(next / excess, kept, 1e-4) << b;
            excess = next;
        }
        // Converged after many buffers.
        generator.feed(analysis, averaging == SpectrumAveraging::Four ? 60 : 400);
        EXPECT_NEAR(power(), target, 1e-4 * target);
    }
}

TEST_F(AveragingTest, ResetAndChangeStartAfresh)
{
    runBefore(SpectrumAveraging::Sixteen);
    generator.feed(analysis, 3);
    const double target = After * After / 2;
    EXPECT_GT(power(), 10 * target);

    analysis.resetAveraging();
    EXPECT_EQ(analysis.spectrum().buffersAveraged(), 0);
    generator.feed(analysis, 1);
    EXPECT_NEAR(power(), target, 1e-4 * target);

    // Back to the old level for a while, then a new setting starts afresh...
    generator.setWaves(sine(binHz(Bin), Before, 0.2), silence());
    generator.feed(analysis, 2);
    generator.setWaves(sine(binHz(Bin), After, 0.2), silence());
    generator.feed(analysis, 2);
    EXPECT_GT(power(), 10 * target);
    analysis.setAveraging(SpectrumAveraging::Four);
    generator.feed(analysis, 1);
    EXPECT_NEAR(power(), target, 1e-4 * target);

    // ...while setting the same one again does not.
    generator.setWaves(sine(binHz(Bin), Before, 0.2), silence());
    generator.feed(analysis, 2);
    generator.setWaves(sine(binHz(Bin), After, 0.2), silence());
    generator.feed(analysis, 2);
    analysis.setAveraging(SpectrumAveraging::Four);
    generator.feed(analysis, 1);
    EXPECT_GT(power(), 10 * target);
}

// ---------------------------------------------------------------------------
// Axes

TEST(FrequencyAxisTest, LogarithmicEdgesDecadesAndRoundTrip)
{
    const FrequencyAxis axis(FrequencyAxis::Logarithmic, 1001);
    EXPECT_NEAR(axis.toPixel(20.0), 0.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(22050.0), 1000.0, 1e-9);
    // ln(1000 / 20) / ln(22050 / 20) = 3.912023 / 7.005416 of the width.
    EXPECT_NEAR(axis.toPixel(1000.0), 558.4348, 1e-3);
    // Every decade is equally wide: 1000 * ln(10) / ln(1102.5) pixels.
    for (double hz : {20.0, 100.0, 1000.0})
        EXPECT_NEAR(axis.toPixel(10 * hz) - axis.toPixel(hz), 328.6902, 1e-3) << hz;
    for (double x : {0.0, 1.0, 333.3, 558.4348, 999.0, 1000.0})
        EXPECT_NEAR(axis.toPixel(axis.toFrequency(x)), x, 1e-9);
    EXPECT_NEAR(axis.toFrequency(558.4348), 1000.0, 0.01);
    // 0 Hz has no place on a log axis: off the plot to the left, finite.
    EXPECT_LE(axis.toPixel(0.0), -1001.0);

    std::vector<double> grid;
    std::vector<double> major;
    for (const GridLine& line : axis.gridLines()) {
        grid.push_back(line.value);
        if (line.major)
            major.push_back(line.value);
    }
    EXPECT_EQ(grid, (std::vector<double>{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    EXPECT_EQ(major, (std::vector<double>{100, 1000, 10000}));
    EXPECT_EQ(FrequencyAxis::label(20), "20");
    EXPECT_EQ(FrequencyAxis::label(500), "500");
    EXPECT_EQ(FrequencyAxis::label(1000), "1k");
    EXPECT_EQ(FrequencyAxis::label(20000), "20k");
}

TEST(FrequencyAxisTest, Linear)
{
    const FrequencyAxis axis(FrequencyAxis::Linear, 442);
    EXPECT_NEAR(axis.toPixel(0.0), 0.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(22050.0), 441.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(11025.0), 220.5, 1e-9);
    EXPECT_NEAR(axis.toFrequency(220.5), 11025.0, 1e-9);
    const auto grid = axis.gridLines();
    ASSERT_EQ(grid.size(), 22u);
    EXPECT_EQ(grid.front().value, 1000.0);
    EXPECT_EQ(grid.back().value, 22000.0);
    EXPECT_TRUE(grid[4].major);
    EXPECT_FALSE(grid[5].major);
}

TEST(LevelAxisTest, PlusTwentyAtTheTopMinusOneFortyAtTheBottom)
{
    const LevelAxis axis(321);
    EXPECT_NEAR(axis.toPixel(20.0), 0.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(-140.0), 320.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(-60.0), 160.0, 1e-9);
    EXPECT_NEAR(axis.toPixel(-23.0), 86.0, 1e-9);
    EXPECT_NEAR(axis.toLevel(86.0), -23.0, 1e-9);
    const auto grid = axis.gridLines();
    ASSERT_EQ(grid.size(), 17u);
    for (std::size_t i = 0; i < grid.size(); ++i)
        EXPECT_EQ(grid[i].value, 20.0 - 10.0 * i);
}

// The plot's columns: at the top of a log axis a column holds dozens of
// bins and must show the strongest, wherever it lies among them; at the
// bottom columns hold no bin at all; the DC bin is never drawn.
TEST(SpectrumColumnsTest, StrongestBinPerColumnEmptyColumnsAndNoDc)
{
    const int tone = 3700; // 19.92 kHz
    Generator generator(plus(constant(8000), sine(binHz(tone), 16384, 0.4)), silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    const SpectrumAnalyzer& spectrum = analysis.spectrum();

    SpectrumColumns columns;
    columns.setAxis(FrequencyAxis(FrequencyAxis::Logarithmic, 601));
    ASSERT_EQ(columns.columns(), 601);
    EXPECT_EQ(columns.columnOf(0), -1);
    EXPECT_EQ(columns.columnOf(SpectrumAnalyzer::Bins - 1), 600);
    const int column = columns.columnOf(tone);
    // The tone's weaker neighbours share its column, before and after it.
    ASSERT_EQ(columns.columnOf(tone - 2), column);
    ASSERT_EQ(columns.columnOf(tone + 2), column);
    std::vector<double> strongest;
    columns.strongest(spectrum, 0, strongest);
    ASSERT_EQ(strongest.size(), 601u);
    EXPECT_EQ(strongest[static_cast<std::size_t>(column)], spectrum.power(0, tone));
    // 21.5 Hz and 26.9 Hz (bins 4 and 5) lie some 19 columns apart, with
    // nothing between them.
    const int low = columns.columnOf(4);
    ASSERT_GT(columns.columnOf(5), low + 10);
    EXPECT_GT(strongest[static_cast<std::size_t>(low)], 0.0);
    EXPECT_EQ(strongest[static_cast<std::size_t>(low + 1)], SpectrumColumns::Empty);
    // Bins below 20 Hz lie left of the axis.
    EXPECT_EQ(columns.columnOf(3), -1);

    // Two columns per bin on a linear axis: every bin but DC has its own,
    // and the DC level does not show in the first.
    columns.setAxis(FrequencyAxis(FrequencyAxis::Linear, 2 * SpectrumAnalyzer::Bins - 1));
    columns.strongest(spectrum, 0, strongest);
    EXPECT_EQ(std::count_if(strongest.begin(), strongest.end(), [](double p) { return p != SpectrumColumns::Empty; }),
              SpectrumAnalyzer::Bins - 1);
    EXPECT_LT(strongest[static_cast<std::size_t>(columns.columnOf(1))], spectrum.power(0, 0));
}

// ---------------------------------------------------------------------------
// CSV

TEST(SpectrumCsvTest, HeaderAndOneRowPerBin)
{
    // A tone on bin 186 (1001.29 Hz) at half full scale: -6.02 dBFS there.
    Generator generator(sine(binHz(186), 16384, 0.4), silence());
    AnalysisCycle analysis;
    generator.feed(analysis, 2);
    const std::string csv = spectrumCsv(analysis.spectrum(), LevelScale::Dbfs, 1.0);

    std::istringstream lines(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u + 4097u);
    EXPECT_EQ(rows[0], "frequency_Hz,CH1_dB,CH2_dB");
    EXPECT_EQ(rows[1 + 186], "1001.29,-6.02,-200.00");
    EXPECT_EQ(rows[1].substr(0, 5), "0.00,");
    EXPECT_EQ(rows.back().substr(0, 9), "22050.00,");
    EXPECT_EQ(csv.back(), '\n');
}

// ---------------------------------------------------------------------------
// The cycle takes no memory once constructed.

TEST(AnalysisCycleTest, FeedAllocatesNothing)
{
    // With bands shown too: their own spectrum takes its storage when they
    // are first shown, and fills its history of 65536 frames in 15 buffers.
    for (const bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "bands shown" : "no bands");
        Generator generator(sine(20000, 10000, 0.1), sine(20, 200, 0.2));
        AnalysisCycle analysis;
        analysis.setAveraging(SpectrumAveraging::Sixteen);
        analysis.setBandsShown(bands);
        std::vector<std::vector<std::int16_t>> buffers;
        for (int b = 0; b < 16; ++b)
            buffers.push_back(generator.next());
        buffers.push_back(std::vector<std::int16_t>(2 * AnalysisBufferFrames, 0));

        const long before = AllocationCount();
        for (const auto& buffer : buffers) {
            analysis.feed(buffer.data(), AnalysisBufferFrames);
            analysis.setCalFactor(0.5);
            analysis.setLevelScale(LevelScale::Dbfs);
        }
        EXPECT_EQ(AllocationCount() - before, 0);
        // What was fed was measured: the silent last buffer leaves 3782 frames
        // of the 20 kHz and of the 20 Hz sine.
        EXPECT_EQ(analysis.history().validFrames(), AnalysisHistoryFrames);
        EXPECT_GT(analysis.measurement(SampleHistory::Ch1).rmsAcMv, 1.0);
        EXPECT_EQ(analysis.bandsFine(), bands);
    }
}

} // namespace
