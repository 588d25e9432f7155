// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseOptions.h"

#include "common/NumberText.h"

#include <algorithm>
#include <cctype>

namespace {

// Reads an option's number into \a value; the problem, or empty.
std::string readNumber(const std::optional<std::string>& text, const char* option, double& value)
{
    // An absent option leaves value as it was, which is how the defaults survive.
    if (!text)
        return {};
    // Read into a local first, so that text that is no number leaves value alone.
    double read = 0.0;
    if (!ParseNumber(*text, read))
        return std::string("--") + option + " needs a number, not \"" + *text + "\".";
    value = read;
    return {};
}

std::string lower(std::string text)
{
    // The unsigned char matters: std::tolower is undefined for negative values, which a plain char
    // may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

ResponseOptions ParseResponseOptions(const ResponseOptionValues& values)
{
    ResponseOptions options;
    ResponseSettings& settings = options.settings;
    // The rows hold references, so that reading a number writes straight into options.settings.
    const struct {
        const std::optional<std::string>& text;
        const char* option;
        double& value;
    } numbers[] = {{values.from, "from", settings.startHz},
                   {values.to, "to", settings.endHz},
                   {values.seconds, "seconds", settings.seconds},
                   {values.level, "level", settings.levelDbfs}};
    // The first problem in the order of the table ends the reading; later options are not looked
    // at.
    for (const auto& number : numbers) {
        options.problem = readNumber(number.text, number.option, number.value);
        if (!options.problem.empty())
            return options;
    }
    if (values.reference) {
        // Only the comparison is in lower case: "CH2" passes as "ch2", and the message quotes the
        // text as typed.
        const std::string reference = lower(*values.reference);
        if (reference == "sent")
            settings.reference = ResponseReference::Sent;
        else if (reference == "ch2")
            settings.reference = ResponseReference::Ch2;
        else {
            options.problem = "--reference is \"sent\" or \"ch2\", not \"" + *values.reference + "\".";
            return options;
        }
    }
    const struct {
        const std::optional<std::string>& text;
        const char* option;
        std::string& name;
    } devices[] = {{values.input, "input", options.input}, {values.output, "output", options.output}};
    for (const auto& device : devices) {
        if (!device.text)
            continue;
        // An empty name already means the default device in the result, so one typed explicitly is
        // refused instead of passing for an absent option.
        if (device.text->empty()) {
            options.problem = std::string("--") + device.option + " needs a part of a device name.";
            return options;
        }
        device.name = *device.text;
    }
    // Checked last, on the full set of typed values and defaults, so a typed value is also judged
    // beside defaults the user did not give.
    ResponseField field = ResponseField::None;
    if (std::string problem = ResponseSettingsProblem(settings, &field); !problem.empty()) {
        // The field reported picks the prefix: ResponseField::End gives "--to: " before the
        // sentence. Whatever is not one of the three named fields falls to --level.
        const char* option = field == ResponseField::Start     ? "--from"
                             : field == ResponseField::End     ? "--to"
                             : field == ResponseField::Seconds ? "--seconds"
                                                               : "--level";
        options.problem = std::string(option) + ": " + problem;
    }
    return options;
}
