// SPDX-License-Identifier: GPL-3.0-or-later
// The distortion figures as the Distortion window and --measure write them:
// the window's texts, its copy and CSV, the table and JSON of --measure
// (read back with Qt's JSON parser), the JSON text of any file name, and
// the average of several records.

#include "analysis/AnalysisConstants.h"
#include "analysis/DistortionAverage.h"
#include "analysis/DistortionReport.h"
#include "analysis/DistortionTexts.h"
#include "common/JsonText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hand-made power figures are turned into text, CSV, a table and JSON, and the results are
// compared with strings and numbers worked out beforehand, so no signal is analysed here. One
// helper supplies the figures for most tests, and each test changes flags or powers on its own
// copy before formatting it. Flags decide between a number and a dash, an empty CSV field or a
// JSON null, while powers decide the number. Multi-line output is split into lines and indexed by
// row constants, and JSON is read back through a parser. The averaging test combines three records
// and checks the resulting figures directly.
constexpr std::string_view Dash = "\xE2\x80\x94";

// Figures made by hand: a fundamental of mean square 8e6 (2828.4 raw units
// RMS, 8e6 / (32768^2 / 2) of a full-scale sine: -18.27 dBFS), harmonics at
// -50 and -40 dBc, the residual 1e-6 of it and the noise 1e-7.
DistortionFigures HandMadeFigures()
{
    // By hand: THD+N is sqrt(8 / 8e6) = 0.1 % or -60 dB, SNR is 10 log10(8e6 / 0.8) = 70 dB, and
    // ENOB is (60 - 1.76) / 6.02 = 9.67 bits.
    DistortionFigures figures;
    figures.measured = true;
    figures.available = true;
    figures.frequencyHz = 1000.0;
    figures.fundamentalPower = 8e6;
    figures.residualPower = 8.0;
    figures.noisePower = 0.8;
    figures.thdAvailable = true;
    // Orders 2 to 10 sit at indices 0 to 8. Each is marked available even though only the second
    // and third get a power below, so the fourth reads the floor of -200 dBc and not a dash.
    for (int order = 2; order <= 10; ++order) {
        HarmonicFigure& h = figures.harmonics[static_cast<std::size_t>(order - 2)];
        h.frequencyHz = 1000.0 * order;
        h.available = true;
    }
    figures.harmonics[0].power = 8e6 * 1e-5;
    figures.harmonics[1].power = 8e6 * 1e-4;
    // The total is stored apart from the single harmonics and has to match their sum: 1e-5 + 1e-4
    // = 1.1e-4 of the fundamental, whose root is the 1.0488 % expected of THD.
    figures.harmonicsPower = 8e6 * 1.1e-4;
    return figures;
}

TEST(DistortionTextsTest, UnitsDecimalsAndDashes)
{
    DistortionTexts texts;
    // A fresh object must already hold dashes, before set() has been called.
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
    // The same object is set again, so texts of the earlier call must be replaced. With 12400 raw
    // units to 100 mV at factor 1, 2828.4 units give 22.81 mV, doubled here.
    texts.set(HandMadeFigures(), LevelScale::Dbv, 2.0);
    // 2828.4 raw units RMS at the factor 2 are 45.62 mV: -26.82 dBV.
    EXPECT_EQ(texts.rows[LevelRow], "-26.82dBV");

    // No harmonic below 20 kHz: THD reads a dash, the rest stays.
    DistortionFigures high = HandMadeFigures();
    // The powers stay in place and just the flags are cleared, so the dashes must come from the
    // flags. SINAD rests on the residual power and keeps its value.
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
    // The THD and harmonic flags are still true here: this one flag has to override them in every
    // row.
    none.available = false;
    texts.set(none, LevelScale::Dbfs, 1.0);
    for (const std::string& text : texts.rows)
        EXPECT_EQ(text, Dash);
}

// std::getline drops the line ends and yields no empty entry after a final newline, so the line
// counts below hold whether or not the text ends with one.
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
    // Default figures, neither measured nor available, stand for a channel with nothing to show.
    DistortionFigures none;
    const DistortionColumn columns[] = {{"CH1", distortionValues(HandMadeFigures(), LevelScale::Dbfs, 1.0)},
                                        {"CH2", distortionValues(none, LevelScale::Dbfs, 1.0)}};
    const std::vector<std::string> text = Lines(distortionCopyText(columns, NoiseWeighting::A));
    // Two lines, the channel names and the weighting, come before the rows; hence the offset of 2
    // added to each row constant below.
    ASSERT_EQ(text.size(), 2u + DistortionRows);
    EXPECT_EQ(text[0], "\tCH1\tCH2");
    EXPECT_EQ(text[1], "Weighting\tA\tA");
    EXPECT_EQ(text[2], "Frequency\t1000.00Hz\t" + std::string(Dash));
    EXPECT_EQ(text[2 + ThdPercentRow], "THD\t1.0488%\t" + std::string(Dash));
    EXPECT_EQ(text[2 + harmonicLevelRow(10)], "H10\t-200.00dBc\t" + std::string(Dash));

    // A span of one column must leave CH2 out of the header and the rows. Unlike the copied text,
    // the CSV gives the unit a field of its own, which also tells the two "thd" rows apart.
    const std::vector<std::string> csv = Lines(distortionCsv(std::span(columns, 1), NoiseWeighting::None));
    ASSERT_EQ(csv.size(), 2u + DistortionRows);
    EXPECT_EQ(csv[0], "quantity,unit,CH1");
    EXPECT_EQ(csv[1], "weighting,,none");
    EXPECT_EQ(csv[2 + LevelRow], "level,dBFS,-18.27");
    EXPECT_EQ(csv[2 + ThdDbRow], "thd,dB,-39.59");
    EXPECT_EQ(csv[2 + harmonicFrequencyRow(3)], "h3_frequency,Hz,3000.00");
    // The second column alone: a figure that is not there leaves its field empty after the comma,
    // where the copied text has a dash.
    const std::vector<std::string> empty = Lines(distortionCsv(std::span(columns + 1, 1), NoiseWeighting::None));
    EXPECT_EQ(empty[2 + SnrRow], "snr,dB,");
}

// EXPECT is used because ASSERT cannot return from a function with a result. If parsing fails the
// object is empty, and the callers' lookups then fail too.
QJsonObject ParsedJson(const std::string& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    return document.object();
}

TEST(DistortionReportTest, MeasureJsonHasEveryFieldAndNullWhereTheWindowShowsADash)
{
    // Measured but without a fundamental: the channel must still be listed, with its fields null.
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
    // The tolerance is far finer than the decimals, so the JSON must hold the rounded values: THD
    // is -39.586 dB before rounding and has to read -39.59.
    for (const auto& [key, value] : numbers)
        EXPECT_NEAR(ch1[QLatin1String(key)].toDouble(), value, 1e-9) << key;
    // No samples' RMS and peak were set on the hand-made figures.
    EXPECT_TRUE(ch1["rms_dBFS"].isNull());
    EXPECT_TRUE(ch1["peak_dBFS"].isNull());
    const QJsonArray harmonics = ch1["harmonics_dBc"].toArray();
    // The list runs from the second harmonic to the fifth, so index 0 is H2; the window's rows go
    // on to the tenth.
    ASSERT_EQ(harmonics.size(), 4);
    EXPECT_NEAR(harmonics[0].toDouble(), -50.0, 1e-9);
    EXPECT_NEAR(harmonics[1].toDouble(), -40.0, 1e-9);

    const QJsonObject ch2 = list[1].toObject();
    // The channel name, RMS, peak, the eight numbers checked above and the harmonics list make 12.
    // A silent channel keeps every key.
    EXPECT_EQ(ch2.size(), 12);
    for (const QString& key : ch2.keys()) {
        if (key == QLatin1String("channel"))
            continue;
        // The harmonics stay an array whose elements are null, so the field itself is not null.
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
    // The fundamental stays unavailable: RMS and peak must appear without one, while the frequency
    // reads a dash.
    figures.measured = true;
    // A sine of half full scale: peak 16384, RMS 16384 / sqrt(2).
    figures.peak = 16384.0;
    // RMS is taken against a full-scale sine, 32768 / sqrt(2), and peak against 32768. Both ratios
    // are 0.5, so both read 20 log10(0.5) = -6.02 dB.
    figures.rms = 16384.0 / std::sqrt(2.0);
    EXPECT_NEAR(rmsDbfs(figures).value, -6.0206, 1e-4);
    EXPECT_NEAR(peakDbfs(figures).value, -6.0206, 1e-4);
    const MeasuredChannel channel[] = {{"CH1", figures}};
    const std::vector<std::string> table = Lines(measureTable("x.wav", "32768 frames from 0.00 s", channel));
    // Two heading lines, ten quantities, then the levels of H2 to H5. Labels are padded to 12
    // characters, where the channel's column begins.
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
    // Each row gives the raw bytes, the exact JSON text with its quotes, and what a parser must
    // read back. Valid UTF-8 passes through unescaped.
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
        // Qt's parser takes an array or an object as a document, not a bare string, so the text is
        // wrapped in brackets.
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
    // A quarter of the loud record's power, so that averaging ratios and averaging powers give
    // different answers: the mean of -60 and -40 dB would be -50 dB, but 104 / 5e6 is -46.8 dB.
    quiet.fundamentalPower = 2e6;
    quiet.residualPower = 2.0 * 100.0; // -40 dB
    quiet.noisePower = 2.0;
    quiet.harmonics[1].power = 0.0;
    // With the third harmonic removed, the total has to drop to the second's 80 to stay the sum of
    // its parts.
    quiet.harmonicsPower = quiet.harmonics[0].power;
    quiet.frequencyHz = 1002.0;
    quiet.rms = 2000.0;
    quiet.peak = 3000.0;
    // A silent record, which counts as a record but has no fundamental to average.
    DistortionFigures none;
    none.measured = true;
    none.rms = 0.0;

    DistortionAverage average;
    // With no record added, the result is unmeasured.
    EXPECT_FALSE(average.result().measured);
    average.add(loud);
    average.add(quiet);
    average.add(none);
    const DistortionFigures result = average.result();
    EXPECT_EQ(average.records(), 3);
    EXPECT_EQ(average.withFundamental(), 2);
    ASSERT_TRUE(result.available);
    // The mean of 1000 and 1002 Hz: the silent record must not enter the divisor, or it would pull
    // the frequency down.
    EXPECT_DOUBLE_EQ(result.frequencyHz, 1001.0);
    EXPECT_DOUBLE_EQ(result.fundamentalPower, 5e6);
    // (8 + 200) / 2 over 5e6.
    EXPECT_NEAR(result.thdNDb(), 10 * std::log10(104.0 / 5e6), 1e-9);
    EXPECT_NEAR(result.harmonicDbc(3), 10 * std::log10(400.0 / 5e6), 1e-9);
    // Second harmonics of 80 and 80, thirds of 800 and 0.
    EXPECT_NEAR(result.thdRatio(), std::sqrt(((80.0 + 80.0) / 2 + (800.0 + 0.0) / 2) / 5e6), 1e-12);
    // Here the silent record does count: the mean square is divided by 3, not 2, giving about
    // 2582.
    EXPECT_DOUBLE_EQ(result.rms, std::sqrt((4000.0 * 4000.0 + 2000.0 * 2000.0) / 3));
    // The peak is the largest of the records, not their mean.
    EXPECT_EQ(result.peak, 6000.0);
}

} // namespace
