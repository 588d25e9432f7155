// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/GenerateOption.h"

#include "common/NumberText.h"
#include "generator/SettingsCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

// Turns the text after --generate into generator settings, or into one sentence about the first
// thing found wrong. The text is cut at its colons, then the waveform, frequency and level are
// checked in that order, and each failure returns at once. A field that is missing or empty leaves
// the default of OutputSettings in place. The waveform is looked up by comparing the text with the
// names WaveformOptionName gives for the entries of this table, so a new waveform needs an entry
// here, a name there and a word in the list below.
constexpr std::array<Waveform, 6> OptionWaveforms = {Waveform::Sine,     Waveform::Square,     Waveform::Triangle,
                                                     Waveform::Sawtooth, Waveform::WhiteNoise, Waveform::PinkNoise};
constexpr std::string_view WaveformList = "sine, square, triangle, sawtooth, white or pink";
constexpr std::string_view Example = "as in sine:1000:-6 or pink::-20";

// Leaves ok false and the settings at their defaults, so the message is all that a refused option
// carries.
GenerateOption refused(std::string message)
{
    GenerateOption option;
    option.message = std::move(message);
    return option;
}

// The sizes are compared first, since std::equal reads as many characters of b as a has.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char can hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Keeps empty fields: "pink::-20" gives "pink", "" and "-20", and an empty text gives one empty
// field, so the result has at least one element. The views point into text and must not outlive
// it.
std::vector<std::string_view> splitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            return fields;
        start = colon + 1;
    }
}

} // namespace

std::string_view WaveformOptionName(Waveform waveform)
{
    switch (waveform) {
    case Waveform::Sine:
        return "sine";
    case Waveform::Square:
        return "square";
    case Waveform::Triangle:
        return "triangle";
    case Waveform::Sawtooth:
        return "sawtooth";
    case Waveform::WhiteNoise:
        return "white";
    case Waveform::PinkNoise:
        return "pink";
    // No name of its own: it falls through to the empty result.
    case Waveform::SameAsLeft:
        break;
    }
    return {};
}

GenerateOption ParseGenerateOption(std::string_view text)
{
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() > 3) {
        return refused("--generate takes at most three fields, WAVE:FREQ:LEVEL (" + std::string(Example) + "), not "
                       + std::to_string(fields.size()) + " as in '" + std::string(text) + "'.");
    }
    if (fields[0].empty())
        return refused("--generate needs a waveform: " + std::string(WaveformList) + ", " + std::string(Example) + ".");

    const auto named = std::find_if(OptionWaveforms.begin(), OptionWaveforms.end(),
                                    [&](Waveform w) { return sameIgnoringCase(WaveformOptionName(w), fields[0]); });
    if (named == OptionWaveforms.end()) {
        return refused("Unknown waveform '" + std::string(fields[0]) + "' in --generate: use "
                       + std::string(WaveformList) + ".");
    }
    OutputSettings output;
    output.waveform = *named;

    if (fields.size() > 1 && !fields[1].empty()) {
        const std::string given(fields[1]);
        if (IsNoise(output.waveform)) {
            // The suggested correction keeps the level as typed, not yet checked: "pink:1000:-30"
            // is answered with "pink::-30", and "pink:1000" with "pink::-20".
            const std::string_view level = fields.size() > 2 && !fields[2].empty() ? fields[2] : "-20";
            return refused("Noise has no frequency: leave the second field empty, as in " + std::string(fields[0])
                           + "::" + std::string(level) + ".");
        }
        double hz = 0.0;
        const std::string allowed = "it must be from " + SettingValueText(MinFrequencyHz) + " Hz to "
            + SettingValueText(MaxFrequencyHz) + " Hz.";
        if (!ParseNumber(given, hz))
            return refused("The frequency '" + given + "' in --generate is not a number: " + allowed);
        // The range is tested before rounding, so 0.996 is refused although it would round to 1.
        if (hz < MinFrequencyHz || hz > MaxFrequencyHz)
            return refused("The frequency " + given + " Hz in --generate is out of range: " + allowed);
        output.frequencyHz = RoundFrequency(hz);
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        const std::string given(fields[2]);
        double dbfs = 0.0;
        const std::string allowed = "it must be from " + SettingValueText(MinLevelDbfs) + " dBFS to "
            + SettingValueText(MaxLevelDbfs) + " dBFS.";
        if (!ParseNumber(given, dbfs))
            return refused("The level '" + given + "' in --generate is not a number: " + allowed);
        if (dbfs < MinLevelDbfs || dbfs > MaxLevelDbfs)
            return refused("The level " + given + " dBFS in --generate is out of range: " + allowed);
        output.levelDbfs = dbfs;
    }

    GenerateOption option;
    option.ok = true;
    option.settings.outputOn = true;
    option.settings.left = output;
    // The Right output plays the very same samples, noise included.
    option.settings.right = output;
    // Set after the copy, which would overwrite it. The Right output keeps its copied level, the
    // part of these settings that "same as Left" doesn't take from the Left output.
    option.settings.right.waveform = Waveform::SameAsLeft;
    return option;
}
