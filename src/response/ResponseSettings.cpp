// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseSettings.h"

#include "common/NumberText.h"

namespace {

// A number as the user typed it: no more decimals than it needs.
std::string shortNumber(double value)
{
    // Three decimals are made first, then trailing zeros go: 0.5 becomes "0.500" and then "0.5".
    // The loop stops at the point, so 100 goes from "100.000" to "100." and keeps its own zeros.
    std::string text = FormatFixed(value, 3);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    // Only a whole number still ends in the point here.
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// Both limits are allowed values. A NaN fails both comparisons, so it counts as outside.
bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

std::string outOfRange(const char* what, double value, double low, double high, const char* unit)
{
    return std::string("The ") + what + " of " + shortNumber(value) + " " + unit + " is out of range: use "
        + shortNumber(low) + " to " + shortNumber(high) + " " + unit + ".";
}

} // namespace

// The checks run in a fixed order and the first failure is the one reported, so the comparison of
// the two frequencies can rely on both being in range.
std::string ResponseSettingsProblem(const ResponseSettings& settings, ResponseField* field)
{
    using S = ResponseSettings;
    // The field is optional. It is written on success too, so a caller's old value does not
    // survive.
    const auto wrong = [field](ResponseField which, std::string text) {
        if (field)
            *field = which;
        return text;
    };
    if (!within(settings.startHz, S::LowestHz, S::HighestHz))
        return wrong(ResponseField::Start,
                     outOfRange("start frequency", settings.startHz, S::LowestHz, S::HighestHz, "Hz"));
    if (!within(settings.endHz, S::LowestHz, S::HighestHz))
        return wrong(ResponseField::End, outOfRange("end frequency", settings.endHz, S::LowestHz, S::HighestHz, "Hz"));
    // Equal frequencies are refused as well: 1000 to 1000 Hz would sweep nothing. The end field
    // gets the blame, though either value could be changed.
    if (!(settings.endHz > settings.startHz))
        return wrong(ResponseField::End, "The end frequency (" + shortNumber(settings.endHz)
                                             + " Hz) must be above the start frequency ("
                                             + shortNumber(settings.startHz) + " Hz).");
    if (!within(settings.seconds, S::ShortestSeconds, S::LongestSeconds))
        return wrong(ResponseField::Seconds,
                     outOfRange("sweep length", settings.seconds, S::ShortestSeconds, S::LongestSeconds, "s"));
    if (!within(settings.levelDbfs, S::LowestLevelDbfs, S::HighestLevelDbfs))
        return wrong(ResponseField::Level,
                     outOfRange("level", settings.levelDbfs, S::LowestLevelDbfs, S::HighestLevelDbfs, "dBFS"));
    return wrong(ResponseField::None, {});
}
