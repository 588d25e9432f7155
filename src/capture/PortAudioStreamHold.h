// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's thread's hold on a PortAudio stream.

#include "capture/PortAudioStream.h"
#include "capture/PortAudioWorker.h"

#include <chrono>
#include <memory>

/// The window's thread's hold on a PortAudioStream: every operation is a
/// call to the worker with its time limit. A stream it opened and did not
/// close is closed on the worker when the hold goes.
class PortAudioStreamHold {
public:
    /// How an operation went: whether the worker answered in time, and
    /// PortAudio's answer.
    struct Result {
        PortAudioWorker::Outcome outcome = PortAudioWorker::Outcome::Refused;
        PaError error = paNoError;
        bool ok() const { return outcome == PortAudioWorker::Outcome::Done && error == paNoError; }
    };

    PortAudioStreamHold() = default;
    ~PortAudioStreamHold();
    PortAudioStreamHold(const PortAudioStreamHold&) = delete;
    PortAudioStreamHold& operator=(const PortAudioStreamHold&) = delete;

    /// Opens a stream of \a setup; one that opens after the wait gave up is
    /// closed again on the worker.
    Result open(PortAudioStreamSetup setup, std::chrono::milliseconds limit);
    Result start(std::chrono::milliseconds limit);
    /// Stops the stream at once; refused while the worker is stuck.
    Result abort(std::chrono::milliseconds limit);
    /// Closes the stream; when refused, it is closed once the worker is free.
    /// The hold is empty afterwards either way.
    Result close(std::chrono::milliseconds limit);
    bool isOpen() const { return m_stream != nullptr; }

private:
    std::shared_ptr<PortAudioStream> m_stream;
};
