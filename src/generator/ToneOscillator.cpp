// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/ToneOscillator.h"

namespace {

// Turns phases into samples: set() fetches the tables' blend for a shape and frequency, and
// render() mixes its two tables by weight. A square has no table of its own and is made from the
// sawtooth's.
constexpr std::uint64_t HalfTurn = std::uint64_t{1} << 63;

// The square from a sawtooth table. Runs on the audio thread.
double square(const float* table, int bits, std::uint64_t phase) noexcept
{
    // The ramps of the two sawtooths cancel and their jumps remain, which gives two flat levels.
    // The sum wraps at 2^64: three quarters plus a half reads at one quarter.
    return ToneOscillator::lookup(table, bits, phase) - ToneOscillator::lookup(table, bits, phase + HalfTurn);
}

} // namespace

void ToneOscillator::set(ToneShape shape, double frequencyHz) noexcept
{
    m_shape = shape;
    m_blend = m_tables.blend(shape, frequencyHz);
}

void ToneOscillator::render(const std::uint64_t* phases, double* out, int frames) const noexcept
{
    const ToneBlend& b = m_blend;
    const double upper = b.upperWeight * b.gain;
    const double lower = (1.0 - b.upperWeight) * b.gain;
    // At an upper weight of 1 the lower table would add nothing, so its lookups are skipped.
    const bool blended = b.upperWeight < 1.0;
    if (m_shape == ToneShape::Square) {
        for (int i = 0; i < frames; ++i) {
            double value = upper * square(b.upper, b.upperBits, phases[i]);
            if (blended)
                value += lower * square(b.lower, b.lowerBits, phases[i]);
            out[i] = value;
        }
        return;
    }
    // Sine, sawtooth and triangle read their tables as they are.
    for (int i = 0; i < frames; ++i) {
        double value = upper * lookup(b.upper, b.upperBits, phases[i]);
        if (blended)
            value += lower * lookup(b.lower, b.lowerBits, phases[i]);
        out[i] = value;
    }
}
