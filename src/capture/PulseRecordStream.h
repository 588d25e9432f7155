// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A record stream on the PulseAudio server, drained into the recorder's
// buffers by the PulseAudio thread.

#include "capture/PulseStream.h"
#include "capture/WaveApi.h"

#include <pulse/context.h>

#include <memory>
#include <string>

class WaveInStream;

/// A stream that records from a source. The server sends its input in small
/// blocks; the thread does not wake for each but takes them all at once when
/// a buffer is due (serve()), which keeps the wake-ups to about one a buffer.
/// Input that stays away too long while it runs counts as a failure.
class PulseRecordStream : public PulseStream {
public:
    using Gate = CallbackGate<WaveInStream>;

    /// Makes a corked record stream in \a format from \a source (empty: the
    /// default source) for the open call \a opening. nullptr with \a error
    /// set when it cannot be made.
    static PulseRecordStream* connect(PulseServerLoop& loop, pa_context* context, const WAVEFORMATEX& format,
                                      const std::string& source, std::shared_ptr<Gate> gate, PulseCall* opening,
                                      int& error);

    /// Records what arrived into the gate's recorder (drops it while
    /// stopped); wakes the window's thread when buffers became full. Runs on
    /// the audio thread: it never allocates or locks.
    Clock::duration serve(Clock::time_point now) override;

protected:
    void began(Clock::time_point now) override;
    void report(StreamFailure failure, int error) override;

private:
    PulseRecordStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening, std::shared_ptr<Gate> gate,
                      std::size_t bytesPerSecond);
    /// Audio thread: moves everything that has arrived into \a recorder's
    /// buffers (nullptr: drops it); the bytes taken.
    std::size_t take(WaveInStream* recorder);
    // Audio thread: the server dropped input it could not hand us in time.
    static void onOverflow(pa_stream* stream, void* self);

    std::shared_ptr<Gate> m_gate;
    std::size_t m_bytesPerSecond;
    Clock::time_point m_lastInput;
    // When the next drain is due. The loop may wake sooner (a playback
    // stream's requests wake it): what arrived meanwhile waits in libpulse,
    // since each look at a server's block maps and unmaps its shared memory.
    Clock::time_point m_dueAt;
    bool m_silenceReported = false;
    std::size_t m_keptBytes = 0; // the last block taken, copied but not dropped yet; 0: none
};
