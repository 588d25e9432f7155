// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window says about a recording: that it runs and for how long, and
// why it stopped by itself.

#include <cstdint>
#include <string>
#include <string_view>

/// The length of \a frames at 44100 frames a second in whole seconds, as
/// "0:42", or "1:02:03" from an hour on.
std::string ElapsedText(std::uint64_t frames);

/// "Recording to NAME — 0:42", for \a frames recorded so far.
std::string RecordingStatusText(std::string_view name, std::uint64_t frames);

/// The notice of a recording that stopped by itself after \a frames
/// because of \a reason (a sentence without its final stop).
std::string RecordingStoppedText(std::string_view name, std::uint64_t frames, std::string_view reason);
