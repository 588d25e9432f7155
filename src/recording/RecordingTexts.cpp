// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/RecordingTexts.h"

#include <cstdio>

namespace {

// Builds the texts about a recording from a count of frames, which ElapsedText divides down to
// whole seconds for both messages.
constexpr std::uint64_t Rate = 44100;

} // namespace

std::string ElapsedText(std::uint64_t frames)
{
    // Rounds down: 3300000 frames are 74.8 seconds and show as "1:14".
    const std::uint64_t seconds = frames / Rate;
    // The largest 64-bit count gives twelve digits of hours, so 32 characters are enough.
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return text;
}

std::string RecordingStatusText(std::string_view name, std::uint64_t frames)
{
    return "Recording to " + std::string(name) + " \u2014 " + ElapsedText(frames);
}

std::string RecordingStoppedText(std::string_view name, std::uint64_t frames, std::string_view reason)
{
    return "The recording to " + std::string(name) + " stopped after " + ElapsedText(frames) + ": "
        + std::string(reason) + ". The file keeps what was recorded up to there.";
}
