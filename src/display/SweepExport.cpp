// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/SweepExport.h"

#include "common/NumberText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The number of points of a sweep whose point i + 1 is drawn while
// goesOn(i + 1): point 0 and point 1 always, as in PlotTraces.
template <typename GoesOn>
int pointCount(GoesOn goesOn)
{
    int i = 1;
    while (goesOn(i + 1))
        ++i;
    return i + 1;
}

// Appends \a value with \a decimals; a value that rounds to zero is written
// without a minus (-0.0 and tiny negative differences).
void appendNumber(std::string& text, double value, int decimals)
{
    std::array<char, 64> digits{};
    char* const first = digits.data();
    char* end = WriteFixed(first, first + digits.size(), value, decimals);
    const bool zero = std::all_of(first, end, [](char c) { return c == '-' || c == '0' || c == '.'; });
    text.append(first + (zero && *first == '-' ? 1 : 0), end);
}

// One column of the table: its name, the frames it has and the mV of a frame.
struct Column {
    const char* name;
    SweepFrames frames;
    double (*millivolts)(const SweepGeometry&, std::span<const std::int16_t>, std::int64_t);
};

double ch1Millivolts(const SweepGeometry& s, std::span<const std::int16_t> samples, std::int64_t f)
{
    return s.Ch1Off ? 0.0 : -SampleAt(samples, 2 * f) / UnitsPerMv;
}

double ch2Millivolts(const SweepGeometry& s, std::span<const std::int16_t> samples, std::int64_t f)
{
    return s.Ch2Off ? 0.0 : -SampleAt(samples, 2 * f + 1) / UnitsPerMv;
}

// Formed in pixels, as the trace is, and converted like its extremes.
double differenceMillivolts(const SweepGeometry& s, std::span<const std::int16_t> samples, std::int64_t f)
{
    double v = s.Ch1Off ? 0.0 : SampleAt(samples, 2 * f) / s.Ch1Scale;
    if (!s.Ch2Off)
        v -= SampleAt(samples, 2 * f + 1) / s.Ch2Scale;
    return (-1 * v * s.Ch1Scale) / UnitsPerMv;
}

} // namespace

SweepFrames TraceFrames(const SweepGeometry& s, SweepTrace trace)
{
    SweepFrames frames;
    switch (trace) {
    case SweepTrace::Ch1:
    case SweepTrace::Difference:
        frames.first = std::int64_t{s.TrigIndex} / 2 - s.TrigPreFrames + s.ZoomOffset;
        frames.count = pointCount([&s](int next) { return next / s.XStep <= TraceLastColumn; });
        break;
    case SweepTrace::Ch2:
        frames.first = std::int64_t{s.TrigIndex} / 2 - s.TrigPreFrames + s.ZoomOffset;
        frames.count = pointCount([&s](int next) { return RoundHalfEven(next / s.XStep) <= TraceLastColumn; });
        break;
    case SweepTrace::XY:
        frames.first = std::int64_t{s.TrigIndex} / 2;
        frames.count = pointCount([&s](int next) { return next / s.TimeDiv <= TraceLastColumn; });
        break;
    }
    return frames;
}

std::string SweepTable(const SweepGeometry& s, std::span<const std::int16_t> samples)
{
    std::vector<Column> columns;
    if (s.ShowXY) {
        const SweepFrames xy = TraceFrames(s, SweepTrace::XY);
        columns.push_back({"X_CH1_mV", xy, ch1Millivolts});
        columns.push_back({"Y_CH2_mV", xy, ch2Millivolts});
    } else {
        if (s.ShowCh1)
            columns.push_back({"CH1_mV", TraceFrames(s, SweepTrace::Ch1), ch1Millivolts});
        if (s.ShowCh2)
            columns.push_back({"CH2_mV", TraceFrames(s, SweepTrace::Ch2), ch2Millivolts});
        if (s.ShowDiff)
            columns.push_back({"CH1-CH2_mV", TraceFrames(s, SweepTrace::Difference), differenceMillivolts});
    }

    std::string text = "time_ms";
    for (const Column& column : columns)
        text += std::string(",") + column.name;
    text += '\n';
    if (!s.Triggered || columns.empty())
        return text;

    // Every column of a view starts at the same frame; only the counts differ.
    int rows = 0;
    for (const Column& column : columns)
        rows = std::max(rows, column.frames.count);
    const std::int64_t first = columns.front().frames.first;
    text.reserve(text.size() + static_cast<std::size_t>(rows) * (12 + 12 * columns.size()));
    for (int i = 0; i < rows; ++i) {
        appendNumber(text, i / FramesPerMs, SweepTimeDecimals);
        for (const Column& column : columns) {
            text += ',';
            if (i < column.frames.count)
                appendNumber(text, column.millivolts(s, samples, first + i), SweepMillivoltDecimals);
        }
        text += '\n';
    }
    return text;
}
