// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window-less measurement's command-line options, read into settings.

#include "response/ResponseSettings.h"

#include <optional>
#include <string>

/// The values given to the options of "ostrel --response": --from, --to,
/// --seconds, --level, --reference, --input and --output, each as typed
/// (absent when not given).
struct ResponseOptionValues {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> seconds;
    std::optional<std::string> level;
    std::optional<std::string> reference;
    std::optional<std::string> input;
    std::optional<std::string> output;
};

/// What "ostrel --response" measures with: the settings (the defaults where
/// an option is absent), the input and output device names (empty: the
/// defaults), or why the values cannot be used.
struct ResponseOptions {
    ResponseSettings settings;
    std::string input;
    std::string output;
    std::string problem; ///< a sentence naming the option and what it allows; empty when usable
};

/// Reads \a values: numbers as the program reads them everywhere ("."
/// as decimal point, an optional exponent), --reference "sent" or "ch2"
/// in any case, device names not empty. The settings must then pass
/// ResponseSettingsProblem, whose sentence is prefixed with the option.
ResponseOptions ParseResponseOptions(const ResponseOptionValues& values);
