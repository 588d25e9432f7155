// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Making a sound file whose writing failed part way (a full disk) a valid
// file of the frames it holds whole.

#include <cstdint>
#include <string>

/// Cuts the 16-bit stereo WAV file open as \a fd after the last whole frame
/// of its data chunk (the last chunk) and sets the data and RIFF sizes to
/// what the file then holds. Returns an empty text, or why it could not.
std::string EndWavAtLastWholeFrame(int fd);

/// Cuts the FLAC file open as \a fd after its last complete frame (its
/// checksum intact) and sets the stream's length in samples to what the
/// frames before the cut hold; the frame sizes and the checksum of the
/// stream, which the encoder could not finish, are marked unknown. A file
/// that ends with a whole frame and whose header counts every sample is
/// left as it is. \a frames, if given, gets the length. Returns an empty
/// text, or why it could not.
std::string EndFlacAtLastWholeFrame(int fd, std::uint64_t* frames = nullptr);
