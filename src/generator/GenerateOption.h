// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's --generate WAVE[:FREQ[:LEVEL]] read into settings.

#include "generator/GeneratorSettings.h"

#include <string>
#include <string_view>

/// What a --generate value asks for: the settings, or a sentence that says
/// which part is wrong and what is allowed.
struct GenerateOption {
    bool ok = false;
    GeneratorSettings settings;
    std::string message;
};

/// Reads WAVE[:FREQ[:LEVEL]], such as "sine:1000:-6" or "pink::-20". WAVE is
/// one of sine, square, triangle, sawtooth, white, pink (in any case); FREQ
/// is in Hz from 1 to 20000, for the periodic waveforms only (rounded to
/// 0.01 Hz); LEVEL in dBFS from -100 to 0. An empty field keeps its default
/// (1000 Hz, -20 dBFS). Both outputs play the same signal (the Right output
/// "same as Left", so a noise is the same on both), and the output is
/// switched on, since the option asks for it to play.
GenerateOption ParseGenerateOption(std::string_view text);

/// The name of \a waveform on the command line ("sine", "pink"); empty for
/// SameAsLeft, which the command line does not offer.
std::string_view WaveformOptionName(Waveform waveform);
