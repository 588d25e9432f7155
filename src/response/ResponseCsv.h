// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A response curve as a CSV table.

#include "response/ResponseCurve.h"
#include "response/SweepAnalyzer.h"

#include <string>
#include <vector>

/// \a curve as CSV text: the header "frequency_Hz,gain_dB,phase_deg", then
/// one line per point: the frequency with two decimals, the gain with three
/// and the phase with two, always with "." as decimal point. Lines end in "\n".
std::string ResponseCsv(const std::vector<ResponsePoint>& curve);

/// What "ostrel --response" prints when its measurement ends, and its exit
/// status: a response as the CSV of its curve at 1/24-octave points, not
/// smoothed, on standard output, status 0; a message ("ostrel: " and the
/// sentence) on standard error, status 2.
struct ResponsePrintout {
    std::string standardOutput;
    std::string standardError;
    int status = 0;
};

/// The printout of \a outcome.
ResponsePrintout PrintResponse(const ResponseAnalysis& outcome);
