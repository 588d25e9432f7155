// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stream on the PulseAudio server, as the PulseAudio thread keeps it.

#include "capture/CallbackGate.h"

#include <pulse/stream.h>

#include <chrono>

class PulseServerLoop;
struct PulseCall;

/// One stream on the server, owned by the PulseAudio thread; only a handle
/// outside it. This part is what every stream has: it waits for the server
/// to make it ready (finishing the open call), is corked and uncorked, tells
/// its owner once when it fails on its own, and is freed by the loop. What
/// moves through it (recorded or played) is a subclass's. Everything here
/// runs on the PulseAudio thread.
class PulseStream {
public:
    using Clock = std::chrono::steady_clock;

    /// Takes over \a stream (one reference), made for the open call
    /// \a opening, and follows its state.
    PulseStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening);
    /// Outside libpulse's callbacks: disconnects and frees the stream.
    virtual ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    pa_stream* handle() const { return m_stream; }
    /// The open call that waits for the stream to be ready, or nullptr.
    PulseCall* opening() const { return m_opening; }
    void openingEnded() { m_opening = nullptr; }

    /// Whether the server ended the stream (it is of no more use).
    bool failed() const { return m_failed; }
    /// Whether it goes at the loop's next turn.
    bool doomed() const { return m_doomed; }
    void doom() { m_doomed = true; }
    bool running() const { return m_running; }
    /// Whether the loop serves it: ready, not failed, not doomed.
    bool inService() const { return !m_failed && !m_doomed && !m_opening; }

    /// Uncorks the stream and feeds it from now on; the PulseAudio error
    /// when it cannot run.
    int start();
    /// Stops feeding the stream and corks it, not waiting for the server.
    void stop();

    /// Moves what waits (recorded or to be played) and returns how long
    /// until it should be served again (Clock::duration::max(): no need).
    /// Runs on the audio thread: it never allocates or locks.
    virtual Clock::duration serve(Clock::time_point now) = 0;
    /// Whether, while it runs, the loop must wake for the server's messages
    /// (a stream that plays is asked for data) rather than only at serve()'s
    /// times.
    virtual bool needsServerWhileRunning() const { return false; }

protected:
    /// When the stream starts (after start() uncorked it).
    virtual void began(Clock::time_point) {}
    /// Tells the owner why the stream stopped on its own; called once. Runs
    /// on the audio thread (from serve() too): it never allocates or locks.
    virtual void report(StreamFailure failure, int error) = 0;
    PulseServerLoop& loop() const { return m_loop; }

private:
    static void onState(pa_stream* stream, void* self);
    void cork(bool paused);

    PulseServerLoop& m_loop;
    pa_stream* m_stream;
    PulseCall* m_opening;
    bool m_running = false;
    bool m_failed = false;
    bool m_doomed = false;
};
