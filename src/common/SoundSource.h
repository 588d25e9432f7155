// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an output stream plays: a source of 16-bit stereo frames.

#include <cstddef>
#include <cstdint>

/// A source of interleaved stereo frames (left first, 16-bit) that an output
/// stream pulls from. render() runs on the audio thread, in pieces of any
/// length: it must not allocate, lock or block.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    /// Writes the next \a frames frames (2 * frames samples) to
    /// \a interleavedStereo. Audio thread.
    virtual void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept = 0;
};
