// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stream's owner on the window's thread and the audio thread share:
// the door through which the audio thread reaches the owner's object, and
// what the audio side saw of the stream's health.

#include <atomic>
#include <cstdint>
#include <thread>

/// Why a stream stopped on its own, as the audio side saw it.
enum class StreamFailure : int {
    None = 0,
    ServerLost,   ///< the sound server went away
    StreamFailed, ///< the sound server ended the stream
    Ended,        ///< the sound system ended the stream (PortAudio's finished callback)
    Silent,       ///< nothing arrived for too long
};

/// The audio thread reaches \a Target (the recording object, later a sound
/// source) only between enter() and leave(); once detach() has returned it
/// does not reach it again until the next attach(). The gate itself outlives
/// both sides' use of it (they share it), so a callback that comes late, after
/// the owner gave up waiting for a stuck stop, still finds it.
template <typename Target>
class CallbackGate {
public:
    /// Audio thread: the target, or nullptr when detached. Every enter() is
    /// followed by leave(). Never blocks, locks or allocates.
    Target* enter() noexcept
    {
        m_inside.fetch_add(1, std::memory_order_seq_cst);
        return m_target.load(std::memory_order_seq_cst);
    }
    /// Audio thread. Never blocks, locks or allocates.
    void leave() noexcept { m_inside.fetch_sub(1, std::memory_order_release); }

    /// Owner's thread: from now on enter() gives \a target.
    void attach(Target* target) { m_target.store(target, std::memory_order_seq_cst); }
    /// Owner's thread: no enter() gives the target after this returns. The
    /// wait lasts at most the audio side's one use of it.
    void detach()
    {
        m_target.store(nullptr, std::memory_order_seq_cst);
        while (m_inside.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

    /// Audio thread: the stream failed; the first failure reported stays,
    /// with \a detail, the sound system's own error code. Never blocks.
    void reportFailure(StreamFailure failure, int detail) noexcept
    {
        std::uint64_t none = 0;
        const std::uint64_t report = static_cast<std::uint64_t>(failure) << 32 | static_cast<std::uint32_t>(detail);
        m_failure.compare_exchange_strong(none, report, std::memory_order_release, std::memory_order_relaxed);
    }
    /// Owner's thread: what failed, StreamFailure::None while nothing did.
    StreamFailure failure() const
    {
        return static_cast<StreamFailure>(m_failure.load(std::memory_order_acquire) >> 32);
    }
    /// Owner's thread: the sound system's error code of the failure.
    int failureDetail() const
    {
        return static_cast<int>(static_cast<std::uint32_t>(m_failure.load(std::memory_order_acquire)));
    }
    /// Owner's thread, before a new start: nothing failed.
    void clearFailure() { m_failure.store(0, std::memory_order_release); }

    /// Audio thread: input or output moved at \a nanoseconds (a steady
    /// clock's count). Never blocks.
    void noteActivity(std::int64_t nanoseconds) noexcept
    {
        m_lastActivityNs.store(nanoseconds, std::memory_order_relaxed);
    }
    /// When input or output last moved.
    std::int64_t lastActivity() const { return m_lastActivityNs.load(std::memory_order_relaxed); }

private:
    std::atomic<Target*> m_target{nullptr};
    std::atomic<int> m_inside{0};
    // The failure in the high half, its detail in the low one: set together.
    std::atomic<std::uint64_t> m_failure{0};
    std::atomic<std::int64_t> m_lastActivityNs{0};
};
