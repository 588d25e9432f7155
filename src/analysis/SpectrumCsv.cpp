// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrumCsv.h"

#include "analysis/SpectrumAnalyzer.h"
#include "common/NumberText.h"

#include <array>

// Formats each bin's line in a fixed stack buffer and appends it to one string, with the levels
// computed from the averaged powers during the call.
std::string spectrumCsv(const SpectrumAnalyzer& spectrum, LevelScale scale, double calFactor)
{
    std::string text = "frequency_Hz,CH1_dB,CH2_dB\n";
    text.reserve(text.size() + SpectrumAnalyzer::Bins * 32);
    std::array<char, 128> line;
    char* const last = line.data() + line.size();
    for (int k = 0; k < SpectrumAnalyzer::Bins; ++k) {
        char* at = WriteFixed(line.data(), last, SpectrumAnalyzer::binFrequency(k), 2);
        *at++ = ',';
        at = WriteFixed(at, last, spectrum.levelDb(0, k, scale, calFactor), 2);
        *at++ = ',';
        at = WriteFixed(at, last, spectrum.levelDb(1, k, scale, calFactor), 2);
        *at++ = '\n';
        // After the newline, at points one past the line's end, so only the characters written are
        // copied.
        text.append(line.data(), at);
    }
    return text;
}
