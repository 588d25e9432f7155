// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One call from the window's thread to the PulseAudio thread.

#include "capture/PulseAudioThread.h"

#include <pulse/def.h>
#include <pulse/operation.h>

/// \a error, or \a fallback when it says nothing went wrong.
inline int PulseErrorOr(int error, int fallback)
{
    return error != PA_OK ? error : fallback;
}

class PulseServerLoop;

/// What a call asks, what it answers, and the PulseAudio thread's progress on
/// it. The caller writes the question; the thread writes the answer and owns
/// the rest.
struct PulseCall : TimedCalls::Call {
    enum class Kind { Connect, ListSources, OpenRecord, ListSinks, OpenPlayback, Start, Stop, Close };

    explicit PulseCall(Kind kind) : kind(kind) {}

    const Kind kind;

    // What it asks.
    UINT deviceId = WAVE_MAPPER;
    std::string source;
    WAVEFORMATEX format{};
    std::shared_ptr<CallbackGate<WaveInStream>> gate;
    PulseStream* stream = nullptr;
    // What a playback's open asks: the sink (empty: the default), how much
    // the server keeps queued, and the gate to the sound it plays.
    std::string sink;
    std::chrono::milliseconds latency{0};
    std::shared_ptr<CallbackGate<PlaybackFeed>> playbackGate;

    // The answer, written by the thread before the call is finished.
    PulseAudioThread::Result result;

    // The thread's own progress on a call that waits for the server.
    PulseServerLoop* loop = nullptr;   // the loop that took it
    bool begun = false;                // it has asked the server something
    pa_operation* operation = nullptr; // what it waits for
    std::string defaultSource;
    std::string defaultSink;
    PulseStream* opened = nullptr;     // the stream an open made, until it is ready
    bool finished = false;

protected:
    /// PulseAudio thread: a stream this open made and nobody takes goes.
    void undo() override;
};
