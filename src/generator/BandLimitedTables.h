// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One period of each band-limited wave at every harmonic count the
// generator needs, built once, and the choice of tables for a frequency.

#include <cstddef>
#include <cstdint>
#include <vector>

/// The periodic waveforms, made of tables.
enum class ToneShape { Sine, Square, Triangle, Sawtooth };

/// How to make a shape at one frequency: the table of the most harmonics
/// that stay below the Nyquist frequency (upper), blended with the table
/// one level below it (lower), and the gain that brings the blend's peak to
/// 1. Read with ToneOscillator.
struct ToneBlend {
    const float* upper = nullptr; ///< the table's first guard sample
    const float* lower = nullptr;
    int upperBits = 0;            ///< the table holds 2^bits samples
    int lowerBits = 0;
    double upperWeight = 1.0;     ///< the lower table has 1 - upperWeight
    double gain = 1.0;
};

/// Tables of one period of the sawtooth and of the triangle with 1, 2, ...
/// up to 20000 harmonics, in levels about 10 % apart (50 % apart below
/// 20 Hz), from which blend() picks for a frequency: the upper level's top
/// harmonic below the Nyquist frequency, faded out by the blend with the
/// level below as it rises from 20 kHz to the Nyquist frequency. So a change
/// of frequency never switches a harmonic on or off at once, none ever goes
/// beyond the Nyquist frequency (no aliases), and every harmonic below
/// 18.1 kHz keeps its full weight (below 13.3 kHz for fundamentals under
/// 20 Hz). The sine is the sawtooth's first level, the square the
/// difference of the sawtooth and itself half a period later (which leaves
/// the odd harmonics).
///
/// Every table holds enough samples for its harmonics that a four-point
/// Lagrange interpolation between them makes images (the table's harmonics
/// mirrored at its sample rate, which fold into the audio band) below
/// -105 dB relative to the fundamental. The tables, 1.9 MB, are built
/// with FFTW at construction (FFTW's planner: construct on one thread at a
/// time); shared() builds one set for the program.
class BandLimitedTables {
public:
    /// The Nyquist frequency, above which no harmonic may lie.
    static constexpr double NyquistHz = 22050.0;
    /// Below this, every harmonic of the upper level has its full weight.
    static constexpr double FullBandHz = 20000.0;

    BandLimitedTables();

    /// The set of the program, built at its first use.
    static const BandLimitedTables& shared();

    /// The tables and weights for \a shape at \a frequencyHz (1 Hz to
    /// 20 kHz, or a little above while a phase glides). Runs on the audio
    /// thread.
    ToneBlend blend(ToneShape shape, double frequencyHz) const noexcept;

    /// The harmonic counts of the levels, from 1 up.
    const std::vector<int>& harmonicCounts() const { return m_harmonics; }
    /// The memory the tables take, in bytes.
    std::size_t bytes() const;

private:
    struct Table {
        std::vector<float> samples; // 2^bits samples and a guard sample before and two after
        int bits = 0;
        double peak = 1.0;       // of the sawtooth or the triangle, between samples too
        double squarePeak = 1.0; // sawtooth tables: of the square made from it
    };

    std::vector<int> m_harmonics;
    std::vector<Table> m_sawtooth;
    std::vector<Table> m_triangle; // the same from the level where more harmonics no longer count
};
