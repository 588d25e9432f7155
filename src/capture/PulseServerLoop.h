// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PulseAudio thread's loop: it waits on the server, on calls from the
// window's thread and on the time the next buffer is due.

#include "capture/TimedCalls.h"

#include <pulse/mainloop.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class PulseConnection;
class PulseStream;
struct PulseCall;

/// Everything the PulseAudio thread owns: the main loop, the connection, the
/// calls that wait for the server and the streams. Each turn it takes the
/// calls sent, lets libpulse do what is due, frees what nobody uses, serves
/// the running streams (the recording drain), and sleeps until the server,
/// a call or the next due stream needs it. All of it runs on the PulseAudio
/// thread.
class PulseServerLoop {
public:
    using Clock = std::chrono::steady_clock;

    explicit PulseServerLoop(TimedCalls& calls);
    ~PulseServerLoop();
    PulseServerLoop(const PulseServerLoop&) = delete;
    PulseServerLoop& operator=(const PulseServerLoop&) = delete;

    /// Runs for the life of the process.
    void run();

    /// Answers \a call; a call whose caller gave up is undone instead.
    void finish(PulseCall& call);
    /// Answers \a call with the PulseAudio error \a error.
    void fail(PulseCall& call, int error);
    /// Makes the record stream of an open call, from \a source (empty: the
    /// default source); the call is finished once the stream is ready.
    void openRecord(PulseCall& call, const std::string& source);
    /// Makes the playback stream of an open call, to its sink; the call is
    /// finished once the stream is ready.
    void openPlayback(PulseCall& call);

    /// The connection became ready: the calls that waited for it go on.
    void connectionReady();
    /// The connection failed: every call that waits for the server fails.
    void connectionFailed(int error);

private:
    void takeCalls();
    void handle(std::shared_ptr<PulseCall> call);
    /// The next step of a call that needs the server, once it answers.
    void advance(PulseCall& call);
    /// Keeps \a stream, which an open call made, until it is ready and the
    /// call finished; fails the call with \a error when there is none.
    void waitForReady(PulseCall& call, PulseStream* stream, int error);
    /// Frees \a stream, outside libpulse's callbacks.
    void destroy(PulseStream* stream);
    /// Frees the streams nobody uses any more, and a failed connection.
    /// Copies nothing: it runs at every drain.
    void reapDoomed();
    /// Audio thread: serves every running stream (the recording drain, the
    /// playback's sound); how long until the next is due.
    Clock::duration serveStreams(Clock::time_point now);
    bool anyRunning() const;
    bool anyNeedsServer() const;

    /// Handles what libpulse has to do, without waiting.
    void dispatchPending();
    /// Sleeps until the server or a call needs us, or \a wait has passed.
    void waitForServerOrCall(Clock::duration wait);
    /// While streams run: sleeps until \a wait has passed or a call comes.
    /// The server's messages wait meanwhile; they are taken all at once at
    /// the next drain.
    void waitForCall(Clock::duration wait);

    TimedCalls& m_calls;
    pa_mainloop* m_mainloop = nullptr;
    pa_mainloop_api* m_api = nullptr;
    std::unique_ptr<PulseConnection> m_connection;
    std::vector<std::shared_ptr<PulseCall>> m_pending; // calls that wait for the server
    std::vector<PulseStream*> m_streams;
};
