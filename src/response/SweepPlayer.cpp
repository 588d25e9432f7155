// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/SweepPlayer.h"

#include <algorithm>
#include <utility>

SweepPlayer::SweepPlayer(std::vector<std::int16_t> interleavedStereo) : m_frames(std::move(interleavedStereo))
{
    // Without one whole frame there is nothing to wait for, so the player is finished before the
    // first render().
    if (m_frames.size() < 2)
        m_finished.store(true, std::memory_order_release);
}

// Audio thread: copies and publishes, nothing else.
void SweepPlayer::render(std::int16_t* interleavedStereo, std::size_t frames) noexcept
{
    const std::size_t total = m_frames.size() / 2;
    // The position never passes the total, so the subtraction cannot wrap. With 100 frames left, a
    // request for 256 gets those and 156 of silence.
    const std::size_t copied = std::min(frames, total - m_position);
    std::copy_n(m_frames.data() + 2 * m_position, 2 * copied, interleavedStereo);
    std::fill_n(interleavedStereo + 2 * copied, 2 * (frames - copied), std::int16_t{0});
    m_position += copied;
    m_handedOut.store(m_position, std::memory_order_release);
    if (m_position == total && !m_finished.load(std::memory_order_relaxed))
        m_finished.store(true, std::memory_order_release);
}
