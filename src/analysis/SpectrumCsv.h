// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum as a CSV table.

#include "analysis/LevelScale.h"

#include <string>

class SpectrumAnalyzer;

/// The spectrum of both channels as CSV text: the header
/// "frequency_Hz,CH1_dB,CH2_dB", then one line per bin from DC to the Nyquist
/// frequency: the bin's centre frequency and the two levels in \a scale,
/// each with two decimals and "." as decimal point. Lines end in "\n".
std::string spectrumCsv(const SpectrumAnalyzer& spectrum, LevelScale scale, double calFactor);
