// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseCsv.h"

#include "common/NumberText.h"

#include <array>

// Turns a finished analysis into the text for one of two output streams. PrintResponse() branches
// on whether the analysis carries a problem; without one it samples the spectrum into a curve and
// passes that to ResponseCsv(), which builds each line in one reused stack buffer.
std::string ResponseCsv(const std::vector<ResponsePoint>& curve)
{
    std::string text = "frequency_Hz,gain_dB,phase_deg\n";
    // Room for about 32 characters a point; longer lines only cost a reallocation.
    text.reserve(text.size() + curve.size() * 32);
    std::array<char, 128> line;
    char* const last = line.data() + line.size();
    for (const ResponsePoint& point : curve) {
        char* at = WriteFixed(line.data(), last, point.hz, 2);
        *at++ = ',';
        at = WriteFixed(at, last, point.gainDb, 3);
        *at++ = ',';
        at = WriteFixed(at, last, point.phaseDeg, 2);
        *at++ = '\n';
        text.append(line.data(), at);
    }
    return text;
}

ResponsePrintout PrintResponse(const ResponseAnalysis& outcome)
{
    ResponsePrintout printout;
    if (!outcome.problem.empty()) {
        printout.standardError = "ostrel: " + outcome.problem + "\n";
        printout.status = 2;
        return printout;
    }
    printout.standardOutput =
        ResponseCsv(ResponseCurve(outcome.spectrum, ResponseSmoothing::None, ResponseCsvPointsPerOctave));
    return printout;
}
