// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A mailbox between one writer thread and one reader thread in which the
// latest value wins, without locks.

#include <array>
#include <atomic>
#include <type_traits>

/// Three slots of T: the writer fills its own, the reader reads its own, and
/// the third holds the newest value between them. publish() and refresh()
/// swap a slot with the middle one in one atomic exchange, so neither side
/// ever waits, locks or allocates, and a value is read only whole. Values the
/// reader did not take before the next publish() are dropped.
template <typename T>
class TripleBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied while the other side runs");

public:
    /// Every slot starts as \a initial, which current() returns until the
    /// first refresh() after a publish().
    explicit TripleBuffer(const T& initial = T{})
    {
        m_slots.fill(initial);
    }

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    /// Writer: makes \a value the newest.
    void publish(const T& value) noexcept
    {
        m_slots[m_writing] = value;
        // Release the value; acquire the slot the reader may just have left.
        m_writing = m_middle.exchange(m_writing | Fresh, std::memory_order_acq_rel) & SlotMask;
    }

    /// Reader: takes the newest value when one was published since the last
    /// call; true when it did. Runs on the audio thread.
    bool refresh() noexcept
    {
        if ((m_middle.load(std::memory_order_relaxed) & Fresh) == 0)
            return false;
        m_reading = m_middle.exchange(m_reading, std::memory_order_acq_rel) & SlotMask;
        return true;
    }

    /// Reader: the value taken by the last refresh(). Runs on the audio thread.
    const T& current() const noexcept { return m_slots[m_reading]; }

private:
    static constexpr unsigned SlotMask = 3;
    static constexpr unsigned Fresh = 4; // set in m_middle while its slot holds a value not yet taken

    std::array<T, 3> m_slots;
    alignas(64) std::atomic<unsigned> m_middle{1};
    alignas(64) unsigned m_writing = 2; // the writer's alone
    alignas(64) unsigned m_reading = 0; // the reader's alone
};
