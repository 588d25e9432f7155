// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of sound file a recording is written as, and which one a file
// name asks for.

#include <string_view>

/// A recording is a WAV file (16-bit PCM, at most 4 GB) or a FLAC file
/// (lossless and smaller).
enum class RecordingFileType { Wav, Flac };

/// The type the name \a path asks for by its suffix (".wav", or ".flac" and
/// ".fla", in any case); for any other name \a chosen, the type the file
/// window's filter offered.
RecordingFileType RecordingFileTypeFor(std::string_view path, RecordingFileType chosen);
