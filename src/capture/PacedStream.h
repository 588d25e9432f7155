// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Input that is made rather than recorded (a sound file, a built-in signal),
// handed to the recorder's buffers at the pace of real time.

#include "capture/WaveInBackend.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <vector>

/// A WaveInStream fed by a timer on the GUI thread. At every tick it renders
/// and records all the frames that real time says are due since the start, so
/// the pace follows the clock and not the ticks' jitter; subclasses only
/// render the frames. Everything here runs on the GUI thread: there is no
/// audio thread.
class PacedStream : public WaveInStream {
public:
    /// Time between two ticks: well under a buffer of 100 ms, and half a
    /// piece of the fast refresh's 20 ms, so that its pieces come evenly.
    static constexpr int TickMs = 10;

    PacedStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance);
    ~PacedStream() override;

    /// True for the one format the paced inputs make: PCM, 44100 Hz, two
    /// channels of 16 bits.
    static bool AcceptsFormat(const WAVEFORMATEX& format);

protected:
    /// Writes the next \a frames frames, interleaved 16-bit stereo, to \a out.
    /// GUI thread.
    virtual void render(std::int16_t* out, std::size_t frames) = 0;

    MMRESULT startInput() override;
    MMRESULT stopInput() override;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::uint64_t m_fed = 0;
    // Allocated once at open; a tick renders at most this much at a time.
    std::vector<std::int16_t> m_scratch;
};
