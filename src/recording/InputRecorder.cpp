// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/InputRecorder.h"

#include "common/SpscRing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <semaphore>
#include <vector>

/// What the window thread and the writer thread share; the writer holds it
/// too, so that an abandoned writer still has it when the recorder is gone.
struct InputRecorder::Shared {
    /// One buffer waiting to be written: which slot of the storage, how much.
    struct Piece {
        std::uint32_t slot = 0;
        std::uint32_t frames = 0;
    };

    // The storage holds Slots buffers of stereo samples: with 4410 frames a buffer, 64 * 2 * 4410
    // = 564480 values.
    Shared(std::unique_ptr<RecordingSink> fileSink, std::size_t frames)
        : sink(std::move(fileSink)), slotFrames(frames), storage(Slots * 2 * frames)
    {
        // A slot's number is in one of the two rings or in the hands of one thread, so neither
        // ring has to hold more than Slots entries.
        for (std::uint32_t slot = 0; slot < Slots; ++slot)
            freeSlots.push(slot);
    }

    std::unique_ptr<RecordingSink> sink;
    const std::size_t slotFrames;
    std::vector<std::int16_t> storage;
    SpscRing<Piece, Slots + 1> waiting;             // window thread -> writer
    SpscRing<std::uint32_t, Slots + 1> freeSlots;   // writer -> window thread
    std::counting_semaphore<> wake{0};              // a piece or the stop
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> failed{false};   // a write failed: set after failure
    std::atomic<bool> finished{false}; // the sink is closed: set after closeProblem
    std::atomic<std::uint64_t> framesWritten{0};
    std::atomic<std::uint64_t> buffersWritten{0};
    // Plain strings, which the writer fills before it sets the matching flag; read them only after
    // seeing that flag set with an acquire load.
    std::string failure;
    std::string closeProblem;
};

InputRecorder::InputRecorder(std::unique_ptr<RecordingSink> sink, std::size_t bufferFrames)
    : m_shared(std::make_shared<Shared>(std::move(sink), bufferFrames))
{
    // The thread gets its own copy of the pointer, which keeps the storage and the sink alive
    // after abandon().
    m_writer = std::thread(&InputRecorder::WriteUntilStopped, m_shared);
}

InputRecorder::~InputRecorder()
{
    // A second stop() does nothing, and after abandon() the thread is no longer joinable, so
    // neither case waits here.
    stop();
    if (m_writer.joinable())
        m_writer.join();
}

void InputRecorder::WriteUntilStopped(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    for (;;) {
        s.wake.acquire();
        // Read before the pieces: every piece handed over before the stop
        // is then seen below.
        const bool stopping = s.stopAsked.load(std::memory_order_acquire);
        Shared::Piece piece;
        // One wake may drain several pieces; the wakes left over then find the ring empty and do
        // no harm.
        while (s.waiting.pop(piece)) {
            // After a failed write the pieces are still taken out but not written, so their slots
            // come back and buffersWaiting() falls to what is really queued.
            if (!s.failed.load(std::memory_order_relaxed)) {
                const std::int16_t* frames = s.storage.data() + std::size_t{piece.slot} * 2 * s.slotFrames;
                std::string failure = s.sink->write(frames, piece.frames);
                if (failure.empty()) {
                    s.framesWritten.fetch_add(piece.frames, std::memory_order_relaxed);
                } else {
                    s.failure = std::move(failure);
                    s.failed.store(true, std::memory_order_release);
                }
            }
            s.buffersWritten.fetch_add(1, std::memory_order_release);
            s.freeSlots.push(piece.slot);
        }
        // A failed write ends the loop without waiting for a stop.
        if (stopping || s.failed.load(std::memory_order_relaxed))
            break;
    }
    s.closeProblem = s.sink->close();
    s.finished.store(true, std::memory_order_release);
}

bool InputRecorder::push(std::span<const std::int16_t> interleaved)
{
    // Window thread: copies and hands over; never waits, never allocates.
    if (m_stopped)
        return false;
    // A failure on the writer's side is noticed here, at the next push; stop() then makes later
    // calls return at the first test.
    if (m_shared->failed.load(std::memory_order_acquire)) {
        stop();
        return false;
    }
    Shared& s = *m_shared;
    while (!interleaved.empty()) {
        // A span longer than a slot is split: 10000 frames with slots of 4410 go as 4410, 4410 and
        // 1180. A single sample left over gives 0 frames and is dropped.
        const std::size_t frames = std::min(interleaved.size() / 2, s.slotFrames);
        if (frames == 0)
            break;
        std::uint32_t slot = 0;
        // Pieces of this span that were handed over in earlier turns of the loop stay queued and
        // counted.
        if (!s.freeSlots.pop(slot)) {
            m_handOffFull = true;
            stop();
            return false;
        }
        std::memcpy(s.storage.data() + std::size_t{slot} * 2 * s.slotFrames, interleaved.data(),
                    frames * 2 * sizeof(std::int16_t));
        // The order matters: the frames are copied before the piece is queued, and the piece is
        // queued before the wake, so that a woken writer finds it complete.
        s.waiting.push(Shared::Piece{slot, static_cast<std::uint32_t>(frames)});
        s.wake.release();
        m_framesReceived += frames;
        m_buffersPushed += 1;
        interleaved = interleaved.subspan(2 * frames);
    }
    return true;
}

void InputRecorder::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // The flag is set before the wake, so the writer that this wake rouses sees it and does not go
    // back to sleep for good.
    m_shared->stopAsked.store(true, std::memory_order_release);
    m_shared->wake.release();
}

bool InputRecorder::waitFinished(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 2 ms and looks before checking the deadline, so a limit of 0 still tests once.
    while (!finished()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The writer sets the flag as its last step, so this join is short.
    if (m_writer.joinable())
        m_writer.join();
    return true;
}

void InputRecorder::abandon()
{
    stop();
    if (m_writer.joinable())
        m_writer.detach();
}

bool InputRecorder::running() const
{
    return !m_stopped && !m_shared->failed.load(std::memory_order_acquire);
}

bool InputRecorder::finished() const
{
    return m_shared->finished.load(std::memory_order_acquire);
}

// A full hand-off takes precedence over a failed write; a problem in closing is appended to
// either, or stands alone.
std::string InputRecorder::stopReason() const
{
    std::string reason;
    if (m_handOffFull)
        reason = "the disk did not keep up: " + std::to_string(Slots) + " buffers were waiting to be written";
    else if (m_shared->failed.load(std::memory_order_acquire))
        reason = m_shared->failure;
    if (finished() && !m_shared->closeProblem.empty())
        reason += (reason.empty() ? "" : "; ") + m_shared->closeProblem;
    return reason;
}

std::uint64_t InputRecorder::framesWritten() const
{
    return m_shared->framesWritten.load(std::memory_order_relaxed);
}

std::size_t InputRecorder::buffersWaiting() const
{
    // Both counts only grow, and the writer also counts the pieces it discards after a failure.
    return static_cast<std::size_t>(m_buffersPushed - m_shared->buffersWritten.load(std::memory_order_acquire));
}
