// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/SettingsCheck.h"

#include "common/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

// Makes generator settings usable whatever they hold, and writes a sentence for each value it had
// to replace. CheckSettings works on a copy: each output goes through checkOutput, which tests the
// waveform and sends frequency and level through clampInto, and the phase is handled last. The
// problems gather in one list in that order, so one call reports them all. This test lists the
// enumerators without a default, so a number cast to Waveform that matches none of them gives
// false.
bool known(Waveform waveform)
{
    switch (waveform) {
    case Waveform::Sine:
    case Waveform::Square:
    case Waveform::Triangle:
    case Waveform::Sawtooth:
    case Waveform::WhiteNoise:
    case Waveform::PinkNoise:
    case Waveform::SameAsLeft:
        return true;
    }
    return false;
}

/// Brings \a value into [low, high]; a value that is not a number becomes
/// \a fallback. Adds a problem when it had to change.
double clampInto(double value, double low, double high, double fallback, const std::string& what,
                 const std::string& unit, SettingsField field, std::vector<SettingsProblem>& problems)
{
    const std::string allowed = "it must be from " + SettingValueText(low) + unit + " to "
        + SettingValueText(high) + unit + ".";
    // Tested before the range: a NaN compares false with both bounds and would pass as a good
    // value.
    if (std::isnan(value)) {
        problems.push_back({field, what + " is not a number: " + allowed});
        return fallback;
    }
    if (value < low || value > high) {
        const std::string given = std::isinf(value) ? std::string(value < 0 ? "-infinity" : "infinity")
                                                    : SettingValueText(value) + unit;
        problems.push_back({field, what + " of " + given + " is out of range: " + allowed});
        // Infinities end at a bound too: an infinite frequency becomes 20000 Hz, just as 25000 Hz
        // does.
        return std::clamp(value, low, high);
    }
    return value;
}

// Corrects one output in place; isLeft picks the field reported and whether "same as Left" is
// allowed.
void checkOutput(OutputSettings& output, const std::string& name, bool isLeft, std::vector<SettingsProblem>& problems)
{
    const SettingsField waveformField = isLeft ? SettingsField::LeftWaveform : SettingsField::RightWaveform;
    if (!known(output.waveform)) {
        problems.push_back({waveformField, "The " + name + " output's waveform is unknown: it must be a sine, a "
                            "square, a triangle, a sawtooth, white noise or pink noise" + (isLeft ? "." : ", or the "
                            "same as the Left output.")});
        // Without this, an unknown value would go on to code that expects a listed waveform.
        output.waveform = Waveform::Sine;
    } else if (isLeft && output.waveform == Waveform::SameAsLeft) {
        problems.push_back({waveformField, "\"Same as Left\" is for the Right output only: the Left output plays a "
                            "sine, a square, a triangle, a sawtooth, white noise or pink noise."});
        output.waveform = Waveform::Sine;
    }
    // Rounding comes after clamping and can't leave the range, since both limits are whole
    // multiples of 0.01 Hz. 1234.567 becomes 1234.57 with no problem added.
    output.frequencyHz = RoundFrequency(clampInto(output.frequencyHz, MinFrequencyHz, MaxFrequencyHz,
        DefaultFrequencyHz, "The " + name + " output's frequency", " Hz",
        isLeft ? SettingsField::LeftFrequency : SettingsField::RightFrequency, problems));
    output.levelDbfs = clampInto(output.levelDbfs, MinLevelDbfs, MaxLevelDbfs, DefaultLevelDbfs,
        "The " + name + " output's level", " dBFS", isLeft ? SettingsField::LeftLevel : SettingsField::RightLevel,
        problems);
}

} // namespace

// Two decimals are written and then trimmed: 1000 goes from "1000.00" to "1000." to "1000". The
// point stops the trimming from eating the zeros of the whole number. A small negative such as
// -0.001 ends as "-0", which is turned into "0".
std::string SettingValueText(double value)
{
    std::string text = FormatFixed(value, 2);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

double RoundFrequency(double frequencyHz)
{
    // Whole hundredths divided by 100 give the double nearest to the decimal.
    constexpr double stepsPerHz = 1.0 / FrequencyStepHz;
    // For example, 1234.567 becomes 123456.7, then 123457, then 1234.57.
    return std::round(frequencyHz * stepsPerHz) / stepsPerHz;
}

CheckedSettings CheckSettings(const GeneratorSettings& settings)
{
    CheckedSettings checked{settings, {}};
    // A reference into the result, so the corrections below land in what is returned.
    GeneratorSettings& s = checked.settings;
    checkOutput(s.left, "Left", true, checked.problems);
    checkOutput(s.right, "Right", false, checked.problems);

    const double phase = s.rightPhaseDegrees;
    const std::string allowed = "it must be from 0 to 360 degrees.";
    if (std::isnan(phase)) {
        checked.problems.push_back({SettingsField::RightPhase, "The Right output's phase is not a number: " + allowed});
        s.rightPhaseDegrees = 0.0;
    } else if (std::isinf(phase)) {
        // An infinite phase has no place within a turn, and std::fmod would give NaN, so it gets
        // its own branch and becomes 0.
        checked.problems.push_back({SettingsField::RightPhase, "The Right output's phase of " + std::string(phase < 0
                                    ? "-infinity" : "infinity") + " is out of range: " + allowed + " It is taken as 0 degrees."});
        s.rightPhaseDegrees = 0.0;
    } else if (phase < 0.0 || phase > MaxPhaseDegrees) {
        // A phase is an angle: the same angle within one turn is what was meant.
        double within = std::fmod(phase, MaxPhaseDegrees);
        // std::fmod keeps the sign of the phase: 450 gives 90 directly, while -90 stays -90 and
        // needs a full turn added to become 270. Exactly 360 is in range and isn't changed.
        if (within < 0.0)
            within += MaxPhaseDegrees;
        checked.problems.push_back({SettingsField::RightPhase, "The Right output's phase of " + SettingValueText(phase)
                                    + " degrees is out of range: " + allowed + " It is taken as "
                                    + SettingValueText(within) + " degrees."});
        s.rightPhaseDegrees = within;
    }
    return checked;
}
