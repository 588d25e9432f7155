// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band levels as a CSV table.

#include "analysis/LevelScale.h"

#include <string>

class OctaveBands;
class SpectrumAnalyzer;

/// The levels of both channels in \a bands as CSV text: the header
/// "band_centre_Hz,CH1_dB,CH2_dB", then one line per band, low to high: its
/// exact mid-band frequency and the two levels in \a scale, each with two
/// decimals and "." as decimal point. Lines end in "\n".
std::string octaveBandCsv(const OctaveBands& bands, const SpectrumAnalyzer& spectrum, LevelScale scale,
                          double calFactor);
