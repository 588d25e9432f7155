// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording what the scope receives: whole buffers handed from the window
// thread to a writer thread of its own, which puts them in a file.

#include "recording/RecordingSink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

/// Writes every frame it is handed, once and in order, to a RecordingSink
/// on a thread of its own. The window thread hands it whole buffers
/// (push): they are copied into storage taken at the start and passed on
/// through a lock-free single-producer, single-consumer ring, so the window
/// thread never waits on the disk and allocates nothing per buffer.
///
/// The recording stops by itself, rather than leave a gap, when the writer
/// has fallen so far behind that all the storage waits to be written, and
/// when a write fails (a full disk); stopReason() then says why. Either way
/// the sink is closed with what was written before.
class InputRecorder {
public:
    /// Buffers that may wait to be written: 6.4 s of input in buffers of
    /// 100 ms.
    static constexpr std::size_t Slots = 64;

    /// Starts the writer thread on \a sink (not null), for buffers of at most
    /// \a bufferFrames stereo frames.
    InputRecorder(std::unique_ptr<RecordingSink> sink, std::size_t bufferFrames);
    /// Stops and waits for the writer to close the file, however long that
    /// takes, unless abandon() let it go on alone.
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    /// Window thread: hands over \a interleaved stereo frames, in pieces of
    /// a buffer. Returns false, and takes nothing, once the recording has
    /// stopped; a full hand-off stops it here. Never waits, never allocates.
    bool push(std::span<const std::int16_t> interleaved);
    /// Window thread: no more frames; the writer writes what waits and
    /// closes the file. Returns at once.
    void stop();
    /// Waits up to \a limit for the writer to close the file; true once it has.
    bool waitFinished(std::chrono::milliseconds limit);
    /// Lets the writer finish on its own: this object may then go without
    /// waiting, and the process may end before the writer does.
    void abandon();

    /// Whether the recording takes frames: it was neither stopped nor did it
    /// stop by itself.
    bool running() const;
    /// Whether the writer has closed the file.
    bool finished() const;
    /// Why the recording stopped by itself (a sentence's end), or why the
    /// file could not be closed cleanly; empty otherwise. Complete once
    /// finished().
    std::string stopReason() const;
    /// Frames taken by push so far.
    std::uint64_t framesReceived() const { return m_framesReceived; }
    /// Frames the writer has put in the file.
    std::uint64_t framesWritten() const;
    /// Buffers handed over and not yet written.
    std::size_t buffersWaiting() const;

private:
    struct Shared;
    /// The writer thread: writes the pieces handed over, in order, as they
    /// come; closes the sink once stopped, or once a write failed.
    static void WriteUntilStopped(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_writer;
    std::uint64_t m_framesReceived = 0;
    std::uint64_t m_buffersPushed = 0;
    bool m_stopped = false;
    bool m_handOffFull = false; // push found no free slot and stopped the recording
};
