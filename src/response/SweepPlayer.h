// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays a sweep rendered ahead of time to an output stream.

#include "common/SoundSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/// Hands out interleaved stereo frames made before it plays, then silence.
/// The output stream calls render() on its audio thread; any other thread
/// may ask finished() and framesHandedOut() at any time. A player plays
/// once; the stream must stop calling render() before the player goes.
class SweepPlayer final : public SoundSource
{
public:
    /// A player of \a interleavedStereo (two samples per frame).
    explicit SweepPlayer(std::vector<std::int16_t> interleavedStereo);

    /// Copies the next frames, silence after the last. Audio thread: no
    /// allocation, no lock.
    void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept override;

    /// Whether the last frame has been handed out.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    /// How many of the frames have been handed out so far.
    std::size_t framesHandedOut() const { return m_handedOut.load(std::memory_order_acquire); }
    /// The frames it plays before the silence.
    std::size_t frames() const { return m_frames.size() / 2; }

private:
    const std::vector<std::int16_t> m_frames;
    std::size_t m_position = 0; // audio thread only
    std::atomic<std::size_t> m_handedOut{0};
    std::atomic<bool> m_finished{false};
};
