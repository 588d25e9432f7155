// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram as plain code, fed synthesized streams: when columns fall
// due, what they hold, the rows of the picture, its colours, its time axis
// and the pointer's readout. Expected values come from the signals fed
// (their levels in dBFS, the Hann window's known spread), the published
// viridis colours and hand arithmetic on the axes.

#include "support/AllocationCounter.h"
#include "analysis/Spectrogram.h"
#include "analysis/SpectrogramColorMap.h"
#include "analysis/SpectrogramPoint.h"
#include "analysis/SpectrogramRows.h"
#include "analysis/SpectrogramTimeAxis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double BinHz = 44100.0 / 8192.0;
const double HalfScale = 20 * std::log10(0.5);    // -6.02 dBFS
const double QuarterScale = 20 * std::log10(0.25); // -12.04 dBFS

/// A stereo stream given frame by frame: CH1 and CH2 of frame n.
struct Stream
{
    std::function<double(long)> ch1;
    std::function<double(long)> ch2;

    /// Frames \a first to first + count - 1, interleaved as raw samples.
    std::vector<std::int16_t> frames(long first, int count) const
    {
        std::vector<std::int16_t> out(2 * static_cast<std::size_t>(count));
        for (int f = 0; f < count; ++f) {
            out[2 * static_cast<std::size_t>(f)] = raw(ch1(first + f));
            out[2 * static_cast<std::size_t>(f) + 1] = raw(ch2(first + f));
        }
        return out;
    }

    /// Feeds frames \a first to first + count - 1 in pieces of \a piece frames.
    void feed(Spectrogram& spectrogram, long first, long count, int piece) const
    {
        for (long at = first; at < first + count; at += piece) {
            const int n = static_cast<int>(std::min<long>(piece, first + count - at));
            spectrogram.feed(frames(at, n).data(), n);
        }
    }

    static std::int16_t raw(double value)
    {
        return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
};

std::function<double(long)> tone(double bin, double amplitude)
{
    return [=](long n) { return amplitude * std::sin(2 * Pi * bin * n / 8192.0 + 0.4); };
}

std::function<double(long)> silence()
{
    return [](long) { return 0.0; };
}

// ---------------------------------------------------------------------------
// Columns

TEST(SpectrogramTest, AColumnFallsDueEvery2048FramesOnceThereAre8192)
{
    const struct {
        long frames;
        long columns;
    } cases[] = {
        {4410, 0}, {8191, 0}, {8192, 1}, {10239, 1}, {10240, 2}, {44100, 18}, {441000, 212},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        Spectrogram spectrogram;
        Stream{tone(100, 1000), silence()}.feed(spectrogram, 0, c.frames, 4410);
        EXPECT_EQ(spectrogram.columnsMade(), c.columns);
        EXPECT_EQ(spectrogram.columnsHeld(), c.columns);
    }
}

// Buffers of 100 ms, pieces of 20 ms, single frames or more than a window:
// the same columns, bit for bit.
TEST(SpectrogramTest, TheColumnsAreTheSameHoweverTheStreamIsCut)
{
    const Stream stream{[](long n) { return 9000 * std::sin(2 * Pi * (200.0 + n * 0.05) * n / 44100.0); },
                        tone(300, 5000)};
    Spectrogram reference;
    stream.feed(reference, 0, 44100, 4410);
    ASSERT_EQ(reference.columnsMade(), 18);
    for (int piece : {1, 441, 882, 2048, 8192, 10000, 44100}) {
        SCOPED_TRACE(piece);
        Spectrogram spectrogram;
        stream.feed(spectrogram, 0, 44100, piece);
        ASSERT_EQ(spectrogram.columnsMade(), 18);
        for (int age = 0; age < 18; ++age)
            ASSERT_TRUE(std::equal(reference.column(age), reference.column(age) + Spectrogram::Bins,
                                   spectrogram.column(age)))
                << "column of age " << age;
    }
}

// A sine centred on a bin reads its RMS level there and 6.02 dB less in
// the bins beside it (the Hann window), in the channel chosen only.
TEST(SpectrogramTest, AColumnHoldsTheChosenChannelsLevelsInDbfs)
{
    const Stream stream{tone(186, 16384), tone(93, 8192)};
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        Spectrogram spectrogram;
        spectrogram.setChannel(channel);
        stream.feed(spectrogram, 0, 8192, 4410);
        ASSERT_EQ(spectrogram.columnsMade(), 1);
        const int bin = channel == 0 ? 186 : 93;
        const int other = channel == 0 ? 93 : 186;
        const double level = channel == 0 ? HalfScale : QuarterScale;
        EXPECT_NEAR(spectrogram.levelDb(0, bin), level, 0.01);
        EXPECT_NEAR(spectrogram.levelDb(0, bin - 1), level + HalfScale, 0.01);
        EXPECT_NEAR(spectrogram.levelDb(0, bin + 1), level + HalfScale, 0.01);
        EXPECT_LT(spectrogram.levelDb(0, other), -100.0);
    }
}

// Silence, then a tone from frame 15360 on. The columns made up to frame
// 14336 saw only silence: the floor. The one made at frame 18432 holds 3072
// frames of the tone at the end of its window, where the Hann window passes
// 26.25 % of the amplitude (the integral of the window over its last 3/8,
// 3/16 - sqrt(2) / 8pi, over its whole, 1/2); the one at 24576 sees the
// tone only.
TEST(SpectrogramTest, AColumnIsTheSpectrumOfThe8192FramesBeforeIt)
{
    const Stream stream{[](long n) { return n < 15360 ? 0.0 : 16384 * std::sin(2 * Pi * 186 * n / 8192.0); },
                        silence()};
    Spectrogram spectrogram;
    stream.feed(spectrogram, 0, 24576, 4410);
    ASSERT_EQ(spectrogram.columnsMade(), 9);
    for (int bin : {0, 186, 1000, 4096})
        EXPECT_EQ(spectrogram.levelDb(5, bin), -200.0) << bin;
    const double part = (3.0 / 16 - std::sqrt(2.0) / (8 * Pi)) / 0.5;
    EXPECT_NEAR(spectrogram.levelDb(3, 186), HalfScale + 20 * std::log10(part), 0.1);
    EXPECT_LT(spectrogram.levelDb(4, 186), spectrogram.levelDb(3, 186) - 10.0);
    EXPECT_NEAR(spectrogram.levelDb(0, 186), HalfScale, 0.01);
}

TEST(SpectrogramTest, RestartDropsTheFramesNotInAColumnClearDropsEverything)
{
    // The tone up to frame 10240, silence after it.
    const Stream stream{[](long n) { return n < 10240 ? 16384 * std::sin(2 * Pi * 186 * n / 8192.0) : 0.0; },
                        silence()};
    Spectrogram spectrogram;
    stream.feed(spectrogram, 0, 11000, 4410);
    ASSERT_EQ(spectrogram.columnsMade(), 2);
    spectrogram.restart();
    stream.feed(spectrogram, 11000, 8191, 4410);
    EXPECT_EQ(spectrogram.columnsMade(), 2) << "8192 new frames make the next column";
    stream.feed(spectrogram, 19191, 1, 1);
    ASSERT_EQ(spectrogram.columnsMade(), 3);
    // Without the restart this column would span frames 10240-2048.. and
    // hold the tone; after it, only silence.
    EXPECT_EQ(spectrogram.levelDb(0, 186), -200.0);
    EXPECT_NEAR(spectrogram.levelDb(1, 186), HalfScale, 0.01) << "the columns before stay";

    // The same channel again changes nothing; another one starts afresh.
    spectrogram.setChannel(0);
    EXPECT_EQ(spectrogram.columnsMade(), 3);
    spectrogram.setChannel(1);
    EXPECT_EQ(spectrogram.columnsMade(), 0);
    EXPECT_EQ(spectrogram.columnsHeld(), 0);
    stream.feed(spectrogram, 0, 8191, 4410);
    EXPECT_EQ(spectrogram.columnsMade(), 0);
    spectrogram.clear();
    stream.feed(spectrogram, 0, 8192, 4410);
    EXPECT_EQ(spectrogram.columnsMade(), 1);
}

// 30 s of columns are kept: 30 * 44100 / 2048 = 645.996, so 646. A tone
// that ends at frame 110592 is last seen in column 53 (counted from 0),
// whose window ends at 8192 + 53 * 2048 = 116736. After 699 columns it is
// the oldest kept; after 700 the oldest is column 54, silent.
TEST(SpectrogramTest, KeepsThirtySecondsOfColumns)
{
    EXPECT_EQ(Spectrogram::MaxColumns, 646);
    const Stream stream{[](long n) { return n < 110592 ? 16384 * std::sin(2 * Pi * 186 * n / 8192.0) : 0.0; },
                        silence()};
    Spectrogram spectrogram;
    stream.feed(spectrogram, 0, 8192 + 698 * 2048, 4410);
    ASSERT_EQ(spectrogram.columnsMade(), 699);
    EXPECT_EQ(spectrogram.columnsHeld(), 646);
    EXPECT_GT(spectrogram.levelDb(645, 186), -40.0);
    EXPECT_EQ(spectrogram.levelDb(644, 186), -200.0);

    stream.feed(spectrogram, 8192 + 698 * 2048, 2048, 4410);
    ASSERT_EQ(spectrogram.columnsMade(), 700);
    EXPECT_EQ(spectrogram.columnsHeld(), 646);
    EXPECT_EQ(spectrogram.levelDb(645, 186), -200.0);
    EXPECT_EQ(spectrogram.levelDb(0, 186), -200.0);
}

TEST(SpectrogramTest, FeedAllocatesNothing)
{
    const Stream stream{tone(186, 16384), tone(93, 8192)};
    std::vector<std::vector<std::int16_t>> buffers;
    for (int b = 0; b < 8; ++b)
        buffers.push_back(stream.frames(4410L * b, 4410));
    Spectrogram spectrogram;
    const long before = AllocationCount();
    for (const auto& buffer : buffers)
        spectrogram.feed(buffer.data(), 4410);
    spectrogram.restart();
    spectrogram.feed(buffers[0].data(), 882);
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_EQ(spectrogram.columnsMade(), 14);
}

// ---------------------------------------------------------------------------
// Rows

// A column whose level rises by 1 dB per bin: bin k reads k dB.
std::vector<std::int16_t> ramp()
{
    std::vector<std::int16_t> column(Spectrogram::Bins);
    for (int k = 0; k < Spectrogram::Bins; ++k)
        column[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::min(k * 100, 32000));
    return column;
}

TEST(SpectrogramRowsTest, LogarithmicRowsFrom22kHzDownTo20Hz)
{
    SpectrogramRows rows;
    rows.setAxis(FrequencyAxis::Logarithmic, 401);
    EXPECT_NEAR(rows.frequency(400), 20.0, 1e-9);
    EXPECT_NEAR(rows.frequency(0), 22050.0, 1e-6);
    // Half way up, the geometric mean: sqrt(20 * 22050) = 664.08 Hz.
    EXPECT_NEAR(rows.frequency(200), 664.078, 1e-3);
    // 1 kHz lies ln(50) / ln(1102.5) = 0.55843 of the way up: 223.37 rows.
    EXPECT_EQ(rows.rowOf(1000.0), 400 - 223);
    EXPECT_EQ(rows.rowOf(10.0), -1);

    // Low down a bin spans several rows: the rows between bins read the
    // level interpolated at their frequency (on the ramp, f / BinHz dB),
    // a row that holds a bin reads it (within half a row of its frequency).
    const auto column = ramp();
    for (int row = 0; row < 401; ++row) {
        const double hz = rows.frequency(row);
        if (hz < 200.0) {
            EXPECT_NEAR(rows.level(column.data(), row), hz / BinHz, 0.5) << row;
        }
    }
    EXPECT_NEAR(rows.level(column.data(), 400), 20.0 / BinHz, 0.01) << "between bins 3 and 4";

    // High up a row holds some 70 bins: a loud one among them shows.
    std::vector<std::int16_t> quiet(Spectrogram::Bins, -10000);
    quiet[3000] = -1000;
    const int loud = rows.rowOf(3000 * BinHz);
    EXPECT_EQ(rows.level(quiet.data(), loud), -10.0);
    EXPECT_EQ(rows.level(quiet.data(), loud - 1), -100.0);
    EXPECT_EQ(rows.level(quiet.data(), loud + 1), -100.0);
    std::vector<float> all(401);
    rows.levels(quiet.data(), all.data());
    EXPECT_EQ(std::count(all.begin(), all.end(), -10.0f), 1);
}

TEST(SpectrogramRowsTest, LinearRowsFrom22kHzDownTo0HzWithoutDc)
{
    SpectrogramRows rows;
    rows.setAxis(FrequencyAxis::Linear, 300);
    EXPECT_EQ(rows.height(), 300);
    EXPECT_NEAR(rows.frequency(299), 0.0, 1e-9);
    EXPECT_NEAR(rows.frequency(0), 22050.0, 1e-6);
    EXPECT_NEAR(rows.frequency(149), 150 * 22050.0 / 299, 1e-6);
    // A row spans 73.7 Hz: some 14 bins; the bottom one, up to 36.9 Hz,
    // holds bins 1 to 6 but not DC.
    std::vector<std::int16_t> dc(Spectrogram::Bins, -10000);
    dc[0] = 0;
    EXPECT_EQ(rows.level(dc.data(), 299), -100.0);
    dc[6] = -2000;
    EXPECT_EQ(rows.level(dc.data(), 299), -20.0);
    dc[7] = -1000;
    EXPECT_EQ(rows.level(dc.data(), 298), -10.0);
    EXPECT_EQ(rows.level(dc.data(), 299), -20.0);
}

// ---------------------------------------------------------------------------
// Colours

TEST(SpectrogramColorMapTest, ThePublishedViridisColours)
{
    // The five colours of viridis most often quoted, at 0, 1/4, 1/2, 3/4, 1.
    EXPECT_EQ(SpectrogramColorMap::entry(0), 0x440154u);
    EXPECT_EQ(SpectrogramColorMap::entry(64), 0x3B528Bu);
    EXPECT_EQ(SpectrogramColorMap::entry(128), 0x21918Cu);
    EXPECT_EQ(SpectrogramColorMap::entry(192), 0x5EC962u);
    EXPECT_EQ(SpectrogramColorMap::entry(255), 0xFDE725u);
    EXPECT_EQ(SpectrogramColorMap::entry(-5), 0x440154u);
    EXPECT_EQ(SpectrogramColorMap::entry(300), 0xFDE725u);
}

// CIE L* of an sRGB colour.
double lightness(Rgb color)
{
    const auto linear = [](int byte) {
        const double c = byte / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear((color >> 16) & 0xFF) + 0.7152 * linear((color >> 8) & 0xFF)
        + 0.0722 * linear(color & 0xFF);
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

// A higher level looks lighter, in steps of about the same size (the
// 8-bit rounding leaves a few flat ones): the table was typed in right and
// in order.
TEST(SpectrogramColorMapTest, LightnessRisesEvenlyFromDarkToLight)
{
    const double first = lightness(SpectrogramColorMap::entry(0));
    const double last = lightness(SpectrogramColorMap::entry(255));
    EXPECT_NEAR(first, 14.9, 0.5);
    EXPECT_NEAR(last, 90.9, 0.5);
    double previous = first;
    for (int i = 1; i < SpectrogramColorMap::Entries; ++i) {
        const double l = lightness(SpectrogramColorMap::entry(i));
        EXPECT_GT(l - previous, -0.1) << i;
        EXPECT_LT(l - previous, 0.7) << i;
        EXPECT_NEAR(l, first + (last - first) * i / 255.0, 2.5) << i;
        previous = l;
    }
}

TEST(SpectrogramColorMapTest, LevelsToEntries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double db, floor, ceiling;
        int index;
    } cases[] = {
        {-120.0, -120.0, 0.0, 0},  {-200.0, -120.0, 0.0, 0},  {-119.6, -120.0, 0.0, 0},
        {-119.5, -120.0, 0.0, 1},  {-60.0, -120.0, 0.0, 128}, {-0.01, -120.0, 0.0, 255},
        {0.0, -120.0, 0.0, 255},   {12.0, -120.0, 0.0, 255},  {-80.0, -100.0, -20.0, 64},
        {nan, -120.0, 0.0, 0},     {-50.0, -50.0, -50.0, 255}, {-51.0, -50.0, -50.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpectrogramColorMap::indexOf(c.db, c.floor, c.ceiling), c.index)
            << c.db << " on " << c.floor << " to " << c.ceiling;
    EXPECT_EQ(SpectrogramColorMap::colorOf(-60.0, -120.0, 0.0), 0x21918Cu);
}

// ---------------------------------------------------------------------------
// Time axis and pointer

TEST(SpectrogramTimeAxisTest, NowAtTheRightEdgeAColumnEvery46Milliseconds)
{
    const SpectrogramTimeAxis ten(10, 600.0);
    // 2048 / 44100 s = 46.44 ms; 10 s is 215.33 columns, 2.786 pixels each.
    EXPECT_EQ(ten.columns(), 216);
    EXPECT_NEAR(ten.columnWidth(), 2.78639, 1e-5);
    EXPECT_EQ(ten.toPixel(0.0), 600.0);
    EXPECT_EQ(ten.toPixel(10.0), 0.0);
    EXPECT_EQ(ten.toPixel(2.5), 450.0);
    const struct {
        double x;
        int age;
    } ages[] = {{599.5, 0}, {597.3, 0}, {597.1, 1}, {600.0 - 3 * 2.78639 - 0.01, 3}, {0.0, 215},
                {600.0, -1}, {-0.5, -1}};
    for (const auto& a : ages)
        EXPECT_EQ(ten.ageAt(a.x), a.age) << a.x;
    std::vector<double> lines;
    for (const GridLine& line : ten.gridLines())
        lines.push_back(line.value);
    EXPECT_EQ(lines, (std::vector<double>{10, 8, 6, 4, 2, 0}));

    const SpectrogramTimeAxis thirty(30, 600.0);
    EXPECT_EQ(thirty.columns(), 646);
    lines.clear();
    for (const GridLine& line : thirty.gridLines())
        lines.push_back(line.value);
    EXPECT_EQ(lines, (std::vector<double>{30, 25, 20, 15, 10, 5, 0}));
}

TEST(SpectrogramPointTest, FrequencyTimeAndLevelUnderThePointer)
{
    // Ten columns of a tone on bin 186 (1001.29 Hz) at -6.02 dBFS.
    Spectrogram spectrogram;
    Stream{tone(186, 16384), silence()}.feed(spectrogram, 0, 8192 + 9 * 2048, 4410);
    ASSERT_EQ(spectrogram.columnsHeld(), 10);
    SpectrogramRows rows;
    rows.setAxis(FrequencyAxis::Logarithmic, 401);
    const SpectrogramTimeAxis time(10, 600.0);
    const int toneRow = rows.rowOf(186 * BinHz);

    SpectrogramPoint point = spectrogramPointAt(spectrogram, rows, time, 599.5, toneRow);
    ASSERT_TRUE(point.inside);
    // A row spans 0.0176 of a frequency there.
    EXPECT_NEAR(point.frequencyHz, 1001.29, 1001.29 * 0.0176 / 2);
    EXPECT_EQ(point.secondsAgo, 0.0);
    ASSERT_TRUE(point.hasLevel);
    EXPECT_NEAR(point.levelDb, HalfScale, 0.01);

    // Nine columns back: still the tone, 0.418 s ago; ten back nothing yet.
    point = spectrogramPointAt(spectrogram, rows, time, 600.0 - 9.5 * 2.78639, toneRow);
    EXPECT_NEAR(point.secondsAgo, 9 * 2048 / 44100.0, 1e-9);
    EXPECT_TRUE(point.hasLevel);
    point = spectrogramPointAt(spectrogram, rows, time, 600.0 - 10.5 * 2.78639, toneRow);
    EXPECT_TRUE(point.inside);
    EXPECT_FALSE(point.hasLevel);

    EXPECT_FALSE(spectrogramPointAt(spectrogram, rows, time, -1.0, toneRow).inside);
    EXPECT_FALSE(spectrogramPointAt(spectrogram, rows, time, 300.0, 401).inside);
    EXPECT_FALSE(spectrogramPointAt(spectrogram, rows, time, 300.0, -1).inside);
}

TEST(SpectrogramPointTest, Texts)
{
    const struct {
        SpectrogramPoint point;
        const char* text;
    } cases[] = {
        {{true, 1001.29, 0.0, true, -6.0206}, "1001 Hz   0.00 s ago   -6.02 dBFS"},
        {{true, 21.53, 9.9845, false, 0.0}, "21.5 Hz   9.98 s ago   \xE2\x80\x94"},
        {{true, 99.96, 0.4644, true, -200.0}, "100.0 Hz   0.46 s ago   -200.00 dBFS"},
        {{true, 22050.0, 29.954, true, 3.01}, "22050 Hz   29.95 s ago   3.01 dBFS"},
        {{false, 1000.0, 1.0, true, 0.0}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spectrogramPointText(c.point), c.text);
}

} // namespace
