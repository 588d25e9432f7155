// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A response curve as a CSV table.

#include "response/ResponseCurve.h"

#include <string>
#include <vector>

/// \a curve as CSV text: the header "frequency_Hz,gain_dB,phase_deg", then
/// one line per point: the frequency with two decimals, the gain with three
/// and the phase with two, always with "." as decimal point. Lines end in "\n".
std::string ResponseCsv(const std::vector<ResponsePoint>& curve);
