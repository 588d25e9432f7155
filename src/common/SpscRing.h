// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed-size queue between exactly one producer thread and one consumer
// thread, without locks: each side writes only its own index.

#include <array>
#include <atomic>
#include <cstddef>

/// Holds up to N - 1 values of T. push() belongs to one thread, pop() and
/// front() to one other. None of them allocates, blocks or locks, so they
/// may run on an audio thread.
template <typename T, std::size_t N>
class SpscRing {
    static_assert(N >= 2, "one slot is always kept free");

public:
    /// Producer: appends \a value; false (and nothing changes) when full.
    bool push(const T& value)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t next = (tail + 1) % N;
        if (next == m_head.load(std::memory_order_acquire))
            return false;
        m_slots[tail] = value;
        m_tail.store(next, std::memory_order_release);
        return true;
    }

    /// Consumer: takes the oldest value into \a value; false when empty.
    bool pop(T& value)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return false;
        value = m_slots[head];
        m_head.store((head + 1) % N, std::memory_order_release);
        return true;
    }

    /// Consumer: the oldest value without taking it, or nullptr when empty.
    const T* front() const
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[head];
    }

private:
    std::array<T, N> m_slots{};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};
