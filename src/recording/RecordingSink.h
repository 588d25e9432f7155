// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a recorder's writer thread puts the frames it is handed.

#include <cstddef>
#include <cstdint>
#include <string>

/// The file a recording goes to: a sound file (SoundFileWriter), or in
/// tests a stand-in. Only the recorder's writer thread calls it.
class RecordingSink {
public:
    virtual ~RecordingSink() = default;
    /// Writes \a frames frames of interleaved stereo. Returns an empty text,
    /// or why they could not all be written (then nothing more is written).
    virtual std::string write(const std::int16_t* interleaved, std::size_t frames) = 0;
    /// Closes the file so that it is valid and holds every frame written,
    /// also after a failed write. Returns an empty text, or why it could not.
    virtual std::string close() = 0;
};
