// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/OctaveBandCsv.h"

#include "analysis/AnalysisCycle.h"
#include "analysis/OctaveBands.h"
#include "analysis/SpectrumAnalyzer.h"
#include "common/NumberText.h"

#include <array>
#include <vector>

// Builds the whole table in memory. The powers of both channels are gathered first, because
// bandPowers() fills one channel at a time while the rows run by band; each row is then formatted
// in a stack buffer and appended.
std::string octaveBandCsv(const OctaveBands& bands, const AnalysisCycle& analysis, LevelScale scale)
{
    // Read once, so that every row is converted with the same factor.
    const double calFactor = analysis.calFactor();
    std::vector<double> powers[2];
    for (int channel = 0; channel < 2; ++channel) {
        powers[channel].resize(static_cast<std::size_t>(bands.count()));
        analysis.bandPowers(bands, channel, powers[channel].data());
    }
    std::string text = "band_centre_Hz,CH1_dB,CH2_dB\n";
    std::array<char, 128> line;
    char* const last = line.data() + line.size();
    for (int band = 0; band < bands.count(); ++band) {
        // The returned pointer is where the next character goes.
        char* at = WriteFixed(line.data(), last, bands.bands()[static_cast<std::size_t>(band)].centreHz, 2);
        for (const auto& channel : powers) {
            *at++ = ',';
            at = WriteFixed(at, last, SpectrumAnalyzer::toDb(channel[static_cast<std::size_t>(band)], scale, calFactor), 2);
        }
        *at++ = '\n';
        text.append(line.data(), at);
    }
    return text;
}
