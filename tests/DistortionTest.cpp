// SPDX-License-Identifier: GPL-3.0-or-later
// The distortion analysis behind the Distortion window and --measure: its
// window, its sine fit and weighting, its accuracy on synthesized signals
// fed as the capture delivers them, and its texts, copy, CSV and JSON.

#include "DistortionSignals.h"
#include "support/AllocationCounter.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/DistortionAnalyzer.h"
#include "analysis/DistortionAverage.h"
#include "analysis/DistortionCycle.h"
#include "analysis/DistortionReport.h"
#include "analysis/DistortionTexts.h"
#include "analysis/NoiseWeighting.h"
#include "analysis/SineFit.h"
#include "common/JsonText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <gtest/gtest.h>

#include <complex>
#include <sstream>

using namespace distortion_signals;

namespace {

constexpr std::string_view Dash = "\xE2\x80\x94";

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

// ---------------------------------------------------------------------------
// Texts

// Figures made by hand: a fundamental of mean square 8e6 (2828.4 raw units
// RMS, 8e6 / (32768^2 / 2) of a full-scale sine: -18.27 dBFS), harmonics at
// -50 and -40 dBc, the residual 1e-6 of it and the noise 1e-7.
DistortionFigures HandMadeFigures()
{
    DistortionFigures figures;
    figures.measured = true;
    figures.available = true;
    figures.frequencyHz = 1000.0;
    figures.fundamentalPower = 8e6;
    figures.residualPower = 8.0;
    figures.noisePower = 0.8;
    figures.thdAvailable = true;
    for (int order = 2; order <= 10; ++order) {
        HarmonicFigure& h = figures.harmonics[static_cast<std::size_t>(order - 2)];
        h.frequencyHz = 1000.0 * order;
        h.available = true;
    }
    figures.harmonics[0].power = 8e6 * 1e-5;
    figures.harmonics[1].power = 8e6 * 1e-4;
    figures.harmonicsPower = 8e6 * 1.1e-4;
    return figures;
}

TEST(DistortionTextsTest, UnitsDecimalsAndDashes)
{
    DistortionTexts texts;
    for (const std::string& text : texts.rows)
        EXPECT_EQ(text, Dash);
    texts.set(HandMadeFigures(), LevelScale::Dbfs, 1.0);
    const std::pair<int, std::string> expected[] = {
        {FrequencyRow, "1000.00Hz"}, {LevelRow, "-18.27dBFS"},   {ThdPercentRow, "1.0488%"},
        {ThdDbRow, "-39.59dB"},      {ThdNPercentRow, "0.1000%"}, {ThdNDbRow, "-60.00dB"},
        {SinadRow, "60.00dB"},       {SnrRow, "70.00dB"},        {EnobRow, "9.67bits"},
        {harmonicFrequencyRow(2), "2000.00Hz"}, {harmonicLevelRow(2), "-50.00dBc"},
        {harmonicLevelRow(3), "-40.00dBc"},     {harmonicLevelRow(4), "-200.00dBc"},
        {harmonicFrequencyRow(10), "10000.00Hz"},
    };
    for (const auto& [row, text] : expected)
        EXPECT_EQ(texts.rows[static_cast<std::size_t>(row)], text) << distortionRowKey(row);
    texts.set(HandMadeFigures(), LevelScale::Dbv, 2.0);
    // 2828.4 raw units RMS at the factor 2 are 45.62 mV: -26.82 dBV.
    EXPECT_EQ(texts.rows[LevelRow], "-26.82dBV");

    // No harmonic below 20 kHz: THD reads a dash, the rest stays.
    DistortionFigures high = HandMadeFigures();
    high.thdAvailable = false;
    for (HarmonicFigure& h : high.harmonics)
        h.available = false;
    texts.set(high, LevelScale::Dbfs, 1.0);
    EXPECT_EQ(texts.rows[ThdPercentRow], Dash);
    EXPECT_EQ(texts.rows[ThdDbRow], Dash);
    EXPECT_EQ(texts.rows[harmonicLevelRow(2)], Dash);
    EXPECT_EQ(texts.rows[SinadRow], "60.00dB");

    // No fundamental: dashes everywhere.
    DistortionFigures none = HandMadeFigures();
    none.available = false;
    texts.set(none, LevelScale::Dbfs, 1.0);
    for (const std::string& text : texts.rows)
        EXPECT_EQ(text, Dash);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(DistortionReportTest, CopyTextAndCsvHoldTheColumnsShown)
{
    DistortionFigures none;
    const DistortionColumn columns[] = {{"CH1", distortionValues(HandMadeFigures(), LevelScale::Dbfs, 1.0)},
                                        {"CH2", distortionValues(none, LevelScale::Dbfs, 1.0)}};
    const std::vector<std::string> text = Lines(distortionCopyText(columns, NoiseWeighting::A));
    ASSERT_EQ(text.size(), 2u + DistortionRows);
    EXPECT_EQ(text[0], "\tCH1\tCH2");
    EXPECT_EQ(text[1], "Weighting\tA\tA");
    EXPECT_EQ(text[2], "Frequency\t1000.00Hz\t" + std::string(Dash));
    EXPECT_EQ(text[2 + ThdPercentRow], "THD\t1.0488%\t" + std::string(Dash));
    EXPECT_EQ(text[2 + harmonicLevelRow(10)], "H10\t-200.00dBc\t" + std::string(Dash));

    const std::vector<std::string> csv = Lines(distortionCsv(std::span(columns, 1), NoiseWeighting::None));
    ASSERT_EQ(csv.size(), 2u + DistortionRows);
    EXPECT_EQ(csv[0], "quantity,unit,CH1");
    EXPECT_EQ(csv[1], "weighting,,none");
    EXPECT_EQ(csv[2 + LevelRow], "level,dBFS,-18.27");
    EXPECT_EQ(csv[2 + ThdDbRow], "thd,dB,-39.59");
    EXPECT_EQ(csv[2 + harmonicFrequencyRow(3)], "h3_frequency,Hz,3000.00");
    const std::vector<std::string> empty = Lines(distortionCsv(std::span(columns + 1, 1), NoiseWeighting::None));
    EXPECT_EQ(empty[2 + SnrRow], "snr,dB,");
}

QJsonObject ParsedJson(const std::string& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    return document.object();
}

TEST(DistortionReportTest, MeasureJsonHasEveryFieldAndNullWhereTheWindowShowsADash)
{
    DistortionFigures silence;
    silence.measured = true;
    const MeasuredChannel channels[] = {{"CH1", HandMadeFigures()}, {"CH2", silence}};
    const QJsonObject object = ParsedJson(measureJson("a \"b\".wav", channels));
    EXPECT_EQ(object["file"].toString(), QStringLiteral("a \"b\".wav"));
    const QJsonArray list = object["channels"].toArray();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject ch1 = list[0].toObject();
    EXPECT_EQ(ch1["channel"].toString(), QStringLiteral("CH1"));
    const std::pair<const char*, double> numbers[] = {
        {"frequency_Hz", 1000.0}, {"thd_percent", 1.0488}, {"thd_dB", -39.59}, {"thd_n_percent", 0.1},
        {"thd_n_dB", -60.0},      {"sinad_dB", 60.0},      {"snr_dB", 70.0},   {"enob_bits", 9.67}};
    for (const auto& [key, value] : numbers)
        EXPECT_NEAR(ch1[QLatin1String(key)].toDouble(), value, 1e-9) << key;
    // No samples' RMS and peak were set on the hand-made figures.
    EXPECT_TRUE(ch1["rms_dBFS"].isNull());
    EXPECT_TRUE(ch1["peak_dBFS"].isNull());
    const QJsonArray harmonics = ch1["harmonics_dBc"].toArray();
    ASSERT_EQ(harmonics.size(), 4);
    EXPECT_NEAR(harmonics[0].toDouble(), -50.0, 1e-9);
    EXPECT_NEAR(harmonics[1].toDouble(), -40.0, 1e-9);

    const QJsonObject ch2 = list[1].toObject();
    EXPECT_EQ(ch2.size(), 12);
    for (const QString& key : ch2.keys()) {
        if (key == QLatin1String("channel"))
            continue;
        if (key == QLatin1String("harmonics_dBc")) {
            for (const auto value : ch2[key].toArray())
                EXPECT_TRUE(value.isNull());
            continue;
        }
        EXPECT_TRUE(ch2[key].isNull()) << key.toStdString();
    }
}

TEST(DistortionReportTest, RmsAndPeakInDecibelsOfFullScale)
{
    DistortionFigures figures;
    figures.measured = true;
    // A sine of half full scale: peak 16384, RMS 16384 / sqrt(2).
    figures.peak = 16384.0;
    figures.rms = 16384.0 / std::sqrt(2.0);
    EXPECT_NEAR(rmsDbfs(figures).value, -6.0206, 1e-4);
    EXPECT_NEAR(peakDbfs(figures).value, -6.0206, 1e-4);
    const MeasuredChannel channel[] = {{"CH1", figures}};
    const std::vector<std::string> table = Lines(measureTable("x.wav", "32768 frames from 0.00 s", channel));
    ASSERT_EQ(table.size(), 2u + 10u + 4u);
    EXPECT_EQ(table[0], "File: x.wav (32768 frames from 0.00 s)");
    EXPECT_EQ(table[1], "            CH1");
    EXPECT_EQ(table[2], "Frequency   " + std::string(Dash));
    EXPECT_EQ(table[3], "RMS         -6.02dBFS");
    EXPECT_EQ(table.back(), "H5          " + std::string(Dash));
}

// File names are bytes: whatever they hold, the JSON stays valid and says
// what could be said.
TEST(JsonTextTest, EscapesAndReplacesWhatJsonCannotHold)
{
    const struct {
        std::string bytes;
        std::string json;
        QString decoded;
    } table[] = {
        {"plain.wav", "\"plain.wav\"", QStringLiteral("plain.wav")},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"", QStringLiteral("say \"hi\"\\")},
        {"line\nbreak\ttab\x01", "\"line\\nbreak\\ttab\\u0001\"", QStringLiteral("line\nbreak\ttab\u0001")},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5\"",
         QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5")},
        // Latin-1, a lone continuation byte, a cut sequence, an overlong
        // slash and a UTF-16 surrogate: each byte U+FFFD.
        {"\xE9t\xE9", "\"\\ufffdt\\ufffd\"", QStringLiteral("\uFFFDt\uFFFD")},
        {"a\x80z", "\"a\\ufffdz\"", QStringLiteral("a\uFFFDz")},
        {"\xE2\x80", "\"\\ufffd\\ufffd\"", QStringLiteral("\uFFFD\uFFFD")},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\"", QStringLiteral("\uFFFD\uFFFD")},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
    };
    for (const auto& row : table) {
        std::string json;
        AppendJsonString(json, row.bytes);
        EXPECT_EQ(json, row.json);
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"));
        ASSERT_TRUE(document.isArray()) << json;
        EXPECT_EQ(document.array()[0].toString(), row.decoded) << json;
    }
}

// Two records of one channel taken together read as one record twice as
// long: the powers are averaged before the ratios are formed.
TEST(DistortionAverageTest, AveragesPowersNotRatios)
{
    DistortionFigures loud = HandMadeFigures();
    loud.rms = 4000.0;
    loud.peak = 6000.0;
    DistortionFigures quiet = HandMadeFigures();
    quiet.fundamentalPower = 2e6;
    quiet.residualPower = 2.0 * 100.0; // -40 dB
    quiet.noisePower = 2.0;
    quiet.harmonics[1].power = 0.0;
    quiet.harmonicsPower = quiet.harmonics[0].power;
    quiet.frequencyHz = 1002.0;
    quiet.rms = 2000.0;
    quiet.peak = 3000.0;
    DistortionFigures none;
    none.measured = true;
    none.rms = 0.0;

    DistortionAverage average;
    EXPECT_FALSE(average.result().measured);
    average.add(loud);
    average.add(quiet);
    average.add(none);
    const DistortionFigures result = average.result();
    EXPECT_EQ(average.records(), 3);
    EXPECT_EQ(average.withFundamental(), 2);
    ASSERT_TRUE(result.available);
    EXPECT_DOUBLE_EQ(result.frequencyHz, 1001.0);
    EXPECT_DOUBLE_EQ(result.fundamentalPower, 5e6);
    // (8 + 200) / 2 over 5e6.
    EXPECT_NEAR(result.thdNDb(), 10 * std::log10(104.0 / 5e6), 1e-9);
    EXPECT_NEAR(result.harmonicDbc(3), 10 * std::log10(400.0 / 5e6), 1e-9);
    // Second harmonics of 80 and 80, thirds of 800 and 0.
    EXPECT_NEAR(result.thdRatio(), std::sqrt(((80.0 + 80.0) / 2 + (800.0 + 0.0) / 2) / 5e6), 1e-12);
    EXPECT_DOUBLE_EQ(result.rms, std::sqrt((4000.0 * 4000.0 + 2000.0 * 2000.0) / 3));
    EXPECT_EQ(result.peak, 6000.0);
}

} // namespace
