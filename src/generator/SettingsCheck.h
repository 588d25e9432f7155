// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check of the generator's settings: what is wrong with a value, and the
// nearest value that is right.

#include "generator/GeneratorSettings.h"

#include <string>
#include <vector>

/// Which value of GeneratorSettings a problem is about.
enum class SettingsField {
    LeftWaveform,
    LeftFrequency,
    LeftLevel,
    RightWaveform,
    RightFrequency,
    RightLevel,
    RightPhase
};

/// One value that was wrong: which, and a sentence that says what it was and
/// what is allowed.
struct SettingsProblem {
    SettingsField field;
    std::string message;
};

/// Settings made right, and what had to change.
struct CheckedSettings {
    GeneratorSettings settings;
    std::vector<SettingsProblem> problems;

    bool ok() const { return problems.empty(); }
};

/// Checks \a settings and clamps what is out of range: a frequency to 1 Hz to
/// 20 kHz, a level to -100 to 0 dBFS, a phase outside 0 to 360 degrees
/// brought into that turn, an unknown waveform or "same as Left" on the Left
/// output made a sine; a value that is not a number takes its default. Each
/// change is a problem with its sentence. Frequencies are rounded to
/// 0.01 Hz, which is not a problem.
CheckedSettings CheckSettings(const GeneratorSettings& settings);

/// \a value as the messages write it: no more than two decimals and no
/// trailing zeros ("1234.57", "25000", "-6.5").
std::string SettingValueText(double value);

/// Rounds \a frequencyHz to the nearest multiple of FrequencyStepHz.
double RoundFrequency(double frequencyHz);
