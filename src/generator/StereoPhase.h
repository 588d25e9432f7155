// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The phases of the Left and Right outputs, and the angle between them.

#include <cstdint>

/// Two 64-bit phase accumulators (2^64 is one period): exact frequencies
/// that never drift. A frequency changes with the phase going on from where
/// it is. While both outputs play the same frequency the Right one is the
/// Left one's phase plus the offset, exactly; otherwise it runs on its own,
/// with the offset added. A new offset, and the catching up of a Right
/// output that starts to follow the Left, glide over GeneratorRampFrames
/// frames, so that the phase never jumps.
class StereoPhase {
public:
    /// The increment of a frequency: its fraction of a turn per frame. Runs
    /// on the audio thread.
    static std::uint64_t increment(double frequencyHz) noexcept;
    /// An angle in degrees as a fraction of a turn. Runs on the audio thread.
    static std::uint64_t turnOf(double degrees) noexcept;

    /// Starts both phases at zero and the offset at \a offset. Runs on the
    /// audio thread.
    void restart(std::uint64_t offset) noexcept;

    /// Sets the frequencies. Runs on the audio thread.
    void setIncrements(std::uint64_t left, std::uint64_t right) noexcept;

    /// Sets the offset of the Right phase, reached by a glide. Runs on the
    /// audio thread.
    void setOffset(std::uint64_t offset) noexcept;

    /// Writes the phases of the next \a frames frames. Runs on the audio thread.
    void advance(std::uint64_t* left, std::uint64_t* right, int frames) noexcept;

    /// How much faster than its frequency the Right output turns while the
    /// offset glides, in Hz; 0 when it does not. Runs on the audio thread.
    double glideHz() const noexcept;

    /// Frames until the glide ends; 0 when there is none. Runs on the audio
    /// thread.
    int glideFramesLeft() const noexcept { return m_glideLeft; }

private:
    /// Glides from the present offset to the target. Runs on the audio thread.
    void startGlide() noexcept;

    std::uint64_t m_left = 0;
    std::uint64_t m_right = 0; // when not following the Left
    std::uint64_t m_leftStep = 0;
    std::uint64_t m_rightStep = 0;
    std::uint64_t m_offset = 0;
    std::uint64_t m_offsetTarget = 0;
    std::int64_t m_glideStep = 0;
    int m_glideLeft = 0;
};
