// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one thread that makes every PortAudio call. A sound server that stops
// answering can hold up this thread, but never the window's: the window
// waits for a call at most a time limit, and while a call it gave up on still
// runs, every new call fails at once.

#include <chrono>
#include <functional>

class PortAudioWorker {
public:
    /// The worker of the process, started on first use. Its thread is never
    /// joined: a call stuck in a silent sound server must not hold up the
    /// program's end.
    static PortAudioWorker& instance();

    /// How a call went.
    enum class Outcome {
        Done,     ///< the job ran to its end in time
        TimedOut, ///< the job runs on, or waits its turn, and nobody waits for it
        Refused,  ///< the worker is held by a call that timed out: the job was not queued
    };

    /// Runs \a job on the worker thread and waits for it at most \a limit.
    /// When the wait times out, \a undo, if given, runs on the worker right
    /// after \a job, to release what it made.
    Outcome call(std::function<void()> job, std::chrono::milliseconds limit, std::function<void()> undo = {});

    /// Queues \a job to run on the worker after what is queued, without
    /// waiting for it.
    void post(std::function<void()> job);

    /// True while a call that ran out of time still runs.
    bool stuck() const;

    PortAudioWorker(const PortAudioWorker&) = delete;
    PortAudioWorker& operator=(const PortAudioWorker&) = delete;

private:
    PortAudioWorker();
    struct State;
    State* m_state; // shared with the thread, never freed
};
