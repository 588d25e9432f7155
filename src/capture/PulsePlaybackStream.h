// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A playback stream on the PulseAudio server, fed by the PulseAudio thread
// from the sound its gate leads to.

#include "capture/PlaybackFeed.h"
#include "capture/PulseStream.h"

#include <pulse/context.h>

#include <chrono>
#include <memory>
#include <string>

/// A stream that plays 44100 Hz 16-bit stereo to a sink. The server asks
/// for sound whenever a fifth of the queue it keeps has been played; the
/// thread looks for those requests ten times in the queue's length (every
/// 20 ms at 200 ms) and renders what was asked through the gate, silence
/// while the gate is detached. It does not wake for every message of the
/// server: a record stream's 10 ms pieces would wake it a hundred times a
/// second and cost its drain the batching. Underruns are counted through the
/// gate's feed.
class PulsePlaybackStream : public PulseStream {
public:
    using Gate = CallbackGate<PlaybackFeed>;

    /// Makes a corked playback stream to \a sink (empty: the default sink)
    /// that keeps \a latency of sound queued, for the open call \a opening.
    /// nullptr with \a error set when it cannot be made.
    static PulsePlaybackStream* connect(PulseServerLoop& loop, pa_context* context, const std::string& sink,
                                        std::chrono::milliseconds latency, std::shared_ptr<Gate> gate,
                                        PulseCall* opening, int& error);

    /// Renders what the server asked for and writes it. Runs on the audio
    /// thread: it never allocates or locks (libpulse takes the blocks from
    /// its own pool).
    Clock::duration serve(Clock::time_point now) override;

protected:
    void began(Clock::time_point now) override;
    void report(StreamFailure failure, int error) override;

private:
    PulsePlaybackStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening, std::shared_ptr<Gate> gate,
                        Clock::duration period);
    // Audio thread: the server played everything it had.
    static void onUnderflow(pa_stream* stream, void* self);

    std::shared_ptr<Gate> m_gate;
    Clock::duration m_period; // how often it looks for the server's requests
    bool m_startedBefore = false;
};
