// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one thread that makes every PortAudio call. A sound server that stops
// answering can hold up this thread, but never the window's: the window
// waits for a call at most a time limit (see TimedCalls), and while a call it
// gave up on still runs, every new call fails at once.

#include "capture/TimedCalls.h"

#include <chrono>
#include <functional>

class PortAudioWorker {
public:
    /// The worker of the process, started on first use. Its thread is never
    /// joined: a call stuck in a silent sound server must not hold up the
    /// program's end.
    static PortAudioWorker& instance();

    using Outcome = TimedCalls::Outcome;

    /// Runs \a job on the worker thread and waits for it at most \a limit;
    /// refused while the worker is stuck. When the wait times out, \a undo,
    /// if given, runs on the worker right after \a job, to release what it
    /// made.
    Outcome call(std::function<void()> job, std::chrono::milliseconds limit, std::function<void()> undo = {});

    /// Queues \a job to run on the worker after what is queued, without
    /// waiting for it.
    void post(std::function<void()> job);

    /// True while a call that ran out of time still runs.
    bool stuck() const { return m_calls->stuck(); }

    PortAudioWorker(const PortAudioWorker&) = delete;
    PortAudioWorker& operator=(const PortAudioWorker&) = delete;

private:
    PortAudioWorker();
    TimedCalls* m_calls; // shared with the thread, never freed
};
