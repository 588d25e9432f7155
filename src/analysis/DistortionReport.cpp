// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionReport.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/ValueText.h"
#include "common/JsonText.h"
#include "common/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Turns distortion figures into four texts: tab-separated copy, CSV, an aligned table and JSON.
// The copy and CSV walk values already worked out for each column, in row order. The table and
// JSON take raw figures and run them through one shared list of measures, so both report the same
// quantities in the same order, then add the lower harmonics. Formatting goes through two helpers
// that differ in how they write a value and a missing one.
const char* weightingName(NoiseWeighting weighting)
{
    return weighting == NoiseWeighting::A ? "A" : "none";
}

// A value as the window writes it: number and unit, or "—".
std::string text(const DistortionValue& value)
{
    if (!value.available)
        return std::string(AnalysisNotAvailable);
    std::string out;
    writeValueText(out, value.value, value.decimals, value.unit);
    return out;
}

// A value as a bare number, or \a missing.
std::string number(const DistortionValue& value, std::string_view missing)
{
    if (!value.available)
        return std::string(missing);
    std::array<char, 128> digits;
    // The text ends at the returned pointer, so the string is built from that range and not from a
    // terminator.
    char* end = WriteFixed(digits.data(), digits.data() + digits.size(), value.value, value.decimals);
    return std::string(digits.data(), end);
}

// The figures of --measure, in order, with their names in the table and in
// the JSON object (harmonics apart).
struct MeasureRow
{
    // Captions may repeat, as a quantity in two units appears twice, but keys must differ because
    // they become members of one JSON object.
    const char* caption;
    const char* key;
    DistortionValue (*value)(const DistortionFigures&);
};

// Picks one value out of the full set. The scale and factor passed here affect only LevelRow,
// which no caller in the measure output asks for; the level there comes from rmsDbfs() and
// peakDbfs().
DistortionValue row(const DistortionFigures& figures, int which)
{
    return distortionValues(figures, LevelScale::Dbfs, 1.0)[static_cast<std::size_t>(which)];
}

const MeasureRow MeasureRows[] = {
    {"Frequency", "frequency_Hz", [](const DistortionFigures& f) { return row(f, FrequencyRow); }},
    {"RMS", "rms_dBFS", rmsDbfs},
    {"Peak", "peak_dBFS", peakDbfs},
    {"THD", "thd_percent", [](const DistortionFigures& f) { return row(f, ThdPercentRow); }},
    {"THD", "thd_dB", [](const DistortionFigures& f) { return row(f, ThdDbRow); }},
    {"THD+N", "thd_n_percent", [](const DistortionFigures& f) { return row(f, ThdNPercentRow); }},
    {"THD+N", "thd_n_dB", [](const DistortionFigures& f) { return row(f, ThdNDbRow); }},
    {"SINAD", "sinad_dB", [](const DistortionFigures& f) { return row(f, SinadRow); }},
    {"SNR", "snr_dB", [](const DistortionFigures& f) { return row(f, SnrRow); }},
    {"ENOB", "enob_bits", [](const DistortionFigures& f) { return row(f, EnobRow); }},
};

// The harmonics --measure prints.
constexpr int LastMeasuredHarmonic = 5;

// Pads to an absolute column, not by a fixed amount, so the cells already on the line decide how
// many spaces follow.
void padTo(std::string& line, std::size_t width)
{
    // Widths count characters: "—" takes three bytes and one column.
    std::size_t columns = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped. The dash is E2 80 94: only E2
    // counts, giving one column.
    for (const char c : line)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Text that already reaches the width still gets one space, so neighbouring cells never run
    // together.
    line.append(columns < width ? width - columns : 1, ' ');
}

} // namespace

DistortionValue rmsDbfs(const DistortionFigures& figures)
{
    // Silence is reported as not available, since the logarithm of zero would be minus infinity.
    const bool available = figures.measured && figures.rms > 0.0;
    // A full-scale sine has an RMS of its peak over the square root of 2, so it reads 0 dBFS here.
    // A full-scale square wave has a higher RMS and reads about +3.01 dBFS.
    const double fullScaleRms = AnalysisFullScale / std::sqrt(2.0);
    return {available, available ? 20.0 * std::log10(figures.rms / fullScaleRms) : 0.0, 2, "dBFS"};
}

DistortionValue peakDbfs(const DistortionFigures& figures)
{
    const bool available = figures.measured && figures.peak > 0.0;
    // Measured against full scale itself, so half of full scale reads about -6.02 dBFS.
    return {available, available ? 20.0 * std::log10(figures.peak / AnalysisFullScale) : 0.0, 2, "dBFS"};
}

std::string distortionCopyText(std::span<const DistortionColumn> columns, NoiseWeighting weighting)
{
    std::string out;
    // Each name is preceded by a tab, which leaves the first header cell empty above the captions.
    for (const DistortionColumn& column : columns) {
        out += '\t';
        out += column.name;
    }
    out += "\nWeighting";
    // The weighting is one setting for all columns, repeated so that the line has as many cells as
    // the others.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        out += '\t';
        out += weightingName(weighting);
    }
    out += '\n';
    for (int r = 0; r < DistortionRows; ++r) {
        out += distortionRowCaption(r);
        for (const DistortionColumn& column : columns) {
            out += '\t';
            out += text(column.values[static_cast<std::size_t>(r)]);
        }
        out += '\n';
    }
    return out;
}

std::string distortionCsv(std::span<const DistortionColumn> columns, NoiseWeighting weighting)
{
    std::string out = "quantity,unit";
    for (const DistortionColumn& column : columns) {
        out += ',';
        out += column.name;
    }
    // The second comma closes an empty unit cell, keeping the weighting under the channel columns.
    out += "\nweighting,";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        out += ',';
        out += weightingName(weighting);
    }
    out += '\n';
    for (int r = 0; r < DistortionRows; ++r) {
        // THD and THD+N use the same key for their two rows; the unit cell that follows tells them
        // apart.
        out += distortionRowKey(r);
        out += ',';
        // The unit is the row's, whether or not a column has a value.
        out += columns.empty() ? "" : columns.front().values[static_cast<std::size_t>(r)].unit;
        for (const DistortionColumn& column : columns) {
            out += ',';
            // A missing value becomes an empty cell, so the commas still line up.
            out += number(column.values[static_cast<std::size_t>(r)], "");
        }
        out += '\n';
    }
    return out;
}

std::string measureTable(std::string_view file, std::string_view what, std::span<const MeasuredChannel> channels)
{
    constexpr std::size_t CaptionWidth = 12;
    constexpr std::size_t ValueWidth = 16;
    std::string out = "File: ";
    out += file;
    out += " (";
    out += what;
    out += ")\n";
    std::string line;
    padTo(line, CaptionWidth);
    for (const MeasuredChannel& channel : channels) {
        line += channel.name;
        // The channel's index comes from its address within the span. Column ends are 12 + 16 = 28
        // for the first channel and 44 for the second, the same stops addLine uses.
        padTo(line, CaptionWidth + ValueWidth * static_cast<std::size_t>(&channel - channels.data() + 1));
    }
    // Drops the padding after the last cell. For a line of spaces only, as with no channels, the
    // search gives npos, and adding 1 wraps to 0, so the result is empty.
    out += line.substr(0, line.find_last_not_of(' ') + 1);
    out += '\n';
    // The value parameter is generic because it takes both plain function pointers and the
    // capturing lambda for harmonics, which cannot convert to a function pointer. The line buffer
    // is shared and overwritten on each call.
    const auto addLine = [&](const char* caption, auto value) {
        line = caption;
        padTo(line, CaptionWidth);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            line += text(value(channels[c].figures));
            padTo(line, CaptionWidth + ValueWidth * (c + 1));
        }
        out += line.substr(0, line.find_last_not_of(' ') + 1);
        out += '\n';
    };
    for (const MeasureRow& measure : MeasureRows)
        addLine(measure.caption, measure.value);
    // Harmonics follow the shared list; their captions come from the row table, so they read as in
    // the window.
    for (int order = DistortionFigures::FirstHarmonic; order <= LastMeasuredHarmonic; ++order)
        addLine(distortionRowCaption(harmonicLevelRow(order)),
                [order](const DistortionFigures& f) { return row(f, harmonicLevelRow(order)); });
    return out;
}

std::string measureJson(std::string_view file, std::span<const MeasuredChannel> channels)
{
    std::string out = "{\"file\": ";
    AppendJsonString(out, file);
    out += ", \"channels\": [";
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const DistortionFigures& figures = channels[c].figures;
        // The separator goes before every channel but the first, so no trailing comma can appear.
        out += c == 0 ? "{" : ", {";
        out += "\"channel\": ";
        AppendJsonString(out, channels[c].name);
        for (const MeasureRow& measure : MeasureRows) {
            out += ", \"";
            out += measure.key;
            out += "\": ";
            // A missing figure is written as a bare null, keeping the key present in each
            // channel's object.
            out += number(measure.value(figures), "null");
        }
        out += ", \"harmonics_dBc\": [";
        for (int order = DistortionFigures::FirstHarmonic; order <= LastMeasuredHarmonic; ++order) {
            if (order > DistortionFigures::FirstHarmonic)
                out += ", ";
            out += number(row(figures, harmonicLevelRow(order)), "null");
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}
