// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an output stream's audio side reaches through its gate: the sound it
// plays and the way back to the window's thread.

#include "capture/GuiWakeUp.h"
#include "common/SoundSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

/// The target of an output stream's CallbackGate: it renders the SoundSource
/// the stream plays, counts the underruns the sound system reports and wakes
/// the window's thread. A SoundSource cannot wake a window itself, so this
/// small owner stands between. The owner sets the source while the gate is
/// detached; the audio thread uses it only between enter() and leave().
class PlaybackFeed {
public:
    explicit PlaybackFeed(const GuiWakeUp& wakeUp) : m_wakeUp(wakeUp) {}
    PlaybackFeed(const PlaybackFeed&) = delete;
    PlaybackFeed& operator=(const PlaybackFeed&) = delete;

    /// Owner's thread, while detached: what render() plays from now on.
    void setSource(SoundSource* source) { m_source = source; }

    /// Audio thread: \a frames frames of 16-bit stereo into \a interleavedStereo;
    /// silence without a source. Never blocks, locks or allocates (nor may
    /// the source).
    void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept
    {
        if (m_source) {
            m_source->render(interleavedStereo, frames);
        } else {
            for (std::size_t i = 0; i < 2 * frames; ++i)
                interleavedStereo[i] = 0;
        }
    }
    /// Audio thread: the output ran dry, and what it played went silent for a
    /// moment. Never blocks, locks or allocates.
    void noteUnderrun() noexcept
    {
        m_underruns.fetch_add(1, std::memory_order_relaxed);
        m_wakeUp.wake();
    }
    /// Audio thread (or any): something for the window's thread to look at.
    /// Never blocks, locks or allocates.
    void wakeGuiThread() const noexcept { m_wakeUp.wake(); }

    /// Underruns since the feed was made.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }

private:
    const GuiWakeUp& m_wakeUp;
    SoundSource* m_source = nullptr;
    std::atomic<std::uint64_t> m_underruns{0};
};
