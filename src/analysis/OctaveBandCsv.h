// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band levels as a CSV table.

#include "analysis/LevelScale.h"

#include <string>

class AnalysisCycle;
class OctaveBands;

/// The levels of both channels of \a analysis in \a bands (as
/// AnalysisCycle::bandPowers() gives them) as CSV text: the header
/// "band_centre_Hz,CH1_dB,CH2_dB", then one line per band, low to high: its
/// exact mid-band frequency and the two levels in \a scale at the
/// analysis's calibration factor, each with two decimals and "." as decimal
/// point. Lines end in "\n".
std::string octaveBandCsv(const OctaveBands& bands, const AnalysisCycle& analysis, LevelScale scale);
