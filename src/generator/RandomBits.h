// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Random bits for the noise and the dither: the same seed, the same bits.

#include <cstdint>

/// xoshiro256** (Blackman and Vigna), its state filled from a seed by
/// splitmix64. Fast, allocation-free and the same on every machine.
class RandomBits {
public:
    explicit RandomBits(std::uint64_t seed = 0) noexcept { reseed(seed); }

    /// Starts the sequence that \a seed gives. Runs on the audio thread.
    void reseed(std::uint64_t seed) noexcept
    {
        for (std::uint64_t& word : m_state) {
            seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    /// The next 64 bits. Runs on the audio thread.
    std::uint64_t next() noexcept
    {
        const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

    std::uint64_t m_state[4];
};
