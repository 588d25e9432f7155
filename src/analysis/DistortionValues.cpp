// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionValues.h"

#include "analysis/SpectrumAnalyzer.h"

// Lays out one channel's figures as a fixed array of rows, each with its availability, number,
// decimals and unit, and names those rows for readers and for tables. The row enumeration indexes
// the values, captions and keys alike, so a new or moved row must be changed in all of them
// together.
std::array<DistortionValue, DistortionRows> distortionValues(const DistortionFigures& figures, LevelScale scale,
                                                             double calFactor)
{
    std::array<DistortionValue, DistortionRows> values;
    const bool fundamental = figures.available;
    // THD needs both a fundamental to divide by and at least one counted harmonic.
    const bool thd = fundamental && figures.thdAvailable;
    values[FrequencyRow] = {fundamental, figures.frequencyHz, 2, "Hz"};
    // The number is filled in even without a fundamental; readers must check the availability flag
    // first.
    values[LevelRow] = {fundamental, SpectrumAnalyzer::toDb(figures.fundamentalPower, scale, calFactor), 2,
                        scale == LevelScale::Dbv ? "dBV" : "dBFS"};
    // The ratio is taken only when available, which avoids dividing by a fundamental power of
    // zero. A ratio of 0.01 shows as 1.0000%.
    values[ThdPercentRow] = {thd, thd ? 100.0 * figures.thdRatio() : 0.0, 4, "%"};
    values[ThdDbRow] = {thd, thd ? figures.thdDb() : 0.0, 2, "dB"};
    values[ThdNPercentRow] = {fundamental, fundamental ? 100.0 * figures.thdNRatio() : 0.0, 4, "%"};
    values[ThdNDbRow] = {fundamental, fundamental ? figures.thdNDb() : 0.0, 2, "dB"};
    values[SinadRow] = {fundamental, fundamental ? figures.sinadDb() : 0.0, 2, "dB"};
    values[SnrRow] = {fundamental, fundamental ? figures.snrDb() : 0.0, 2, "dB"};
    values[EnobRow] = {fundamental, fundamental ? figures.enobBits() : 0.0, 2, "bits"};
    for (int order = DistortionFigures::FirstHarmonic; order <= DistortionFigures::LastHarmonic; ++order) {
        // One harmonic can be missing while lower ones are present, so each is checked by itself.
        const bool harmonic = fundamental && figures.harmonic(order).available;
        values[harmonicFrequencyRow(order)] = {harmonic, figures.harmonic(order).frequencyHz, 2, "Hz"};
        values[harmonicLevelRow(order)] = {harmonic, harmonic ? figures.harmonicDbc(order) : 0.0, 2, "dBc"};
    }
    return values;
}

const char* distortionRowCaption(int row)
{
    static const char* const captions[FirstHarmonicRow] = {"Frequency", "Level", "THD",  "THD", "THD+N",
                                                           "THD+N",     "SINAD", "SNR", "ENOB"};
    static const char* const harmonics[DistortionFigures::Harmonics] = {"H2", "H3", "H4", "H5", "H6",
                                                                        "H7", "H8", "H9", "H10"};
    if (row < 0 || row >= DistortionRows)
        return "";
    // A harmonic's two rows share a caption through integer division: rows 11 and 12 both give
    // index 1, "H3".
    return row < FirstHarmonicRow ? captions[row] : harmonics[(row - FirstHarmonicRow) / 2];
}

const char* distortionRowKey(int row)
{
    // Must follow the order of DistortionRow, with frequency before level for each harmonic.
    static const char* const keys[DistortionRows] = {
        "frequency",    "level",    "thd",          "thd",      "thd_n",        "thd_n",    "sinad",
        "snr",          "enob",     "h2_frequency", "h2_level", "h3_frequency", "h3_level", "h4_frequency",
        "h4_level",     "h5_frequency", "h5_level", "h6_frequency", "h6_level", "h7_frequency", "h7_level",
        "h8_frequency", "h8_level", "h9_frequency", "h9_level", "h10_frequency", "h10_level"};
    return row < 0 || row >= DistortionRows ? "" : keys[row];
}
