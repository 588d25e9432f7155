// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A band-limited periodic wave read from the tables at given phases.

#include "generator/BandLimitedTables.h"

#include <cstdint>

/// Reads one ToneShape at phases given as fractions of a turn (2^64 is one
/// period), from the tables' blend for its frequency, with a peak of 1.
class ToneOscillator {
public:
    explicit ToneOscillator(const BandLimitedTables& tables) : m_tables(tables) { }

    /// Sets the shape and the frequency it plays at (the highest, when it
    /// changes during a piece). Runs on the audio thread.
    void set(ToneShape shape, double frequencyHz) noexcept;

    /// Writes the wave at \a phases to \a out. Runs on the audio thread.
    void render(const std::uint64_t* phases, double* out, int frames) const noexcept;

    /// The value of a table at \a phase, by four-point Lagrange interpolation
    /// between the samples either side. Runs on the audio thread.
    static double lookup(const float* table, int bits, std::uint64_t phase) noexcept
    {
        const std::uint64_t index = phase >> (64 - bits);
        const double d = static_cast<double>(phase << bits) * 0x1p-64; // the fraction between samples
        const float* p = table + index; // p[1] is the sample at index
        const double dm1 = d - 1.0;
        const double dm2 = d - 2.0;
        const double dp1 = d + 1.0;
        return (-d * dm1 * dm2 * p[0] + dp1 * d * dm1 * p[3]) * (1.0 / 6.0)
            + (dp1 * dm1 * dm2 * p[1] - dp1 * d * dm2 * p[2]) * 0.5;
    }

private:
    const BandLimitedTables& m_tables;
    ToneShape m_shape = ToneShape::Sine;
    ToneBlend m_blend;
};
