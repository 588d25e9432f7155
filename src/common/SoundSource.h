// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an output stream plays: anything that can fill a piece of 16-bit
// stereo on demand.

#include <cstddef>
#include <cstdint>

/// A source of sound for an output stream. The stream calls render() on the
/// audio thread (the sound server's), in pieces of any length, from one
/// frame to several thousand.
class SoundSource {
public:
    virtual ~SoundSource() = default;

    /// Writes \a frames frames of 44100 Hz stereo, left sample first, to
    /// \a interleavedStereo (2 * frames values). Runs on the audio thread:
    /// it must not allocate, lock or block.
    virtual void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept = 0;
};
