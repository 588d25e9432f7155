// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buffers of known signals: 4410 frames of interleaved stereo, as the
// recorder delivers them.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

/// One buffer of 4410 interleaved stereo frames: left(f), right(f).
inline std::vector<std::int16_t> MakeBuffer(const std::function<double(int)>& left,
                                            const std::function<double(int)>& right)
{
    std::vector<std::int16_t> samples(8820);
    for (int f = 0; f < 4410; ++f) {
        samples[2 * f] = static_cast<std::int16_t>(std::lround(left(f)));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(right(f)));
    }
    return samples;
}

/// A sine of \a amplitude raw units at \a hz, starting at phase 0.
inline std::function<double(int)> Sine(double amplitude, double hz)
{
    return [=](int f) { return amplitude * std::sin(2 * std::numbers::pi * hz * f / 44100.0); };
}

/// A square wave of \a amplitude at \a hz: +amplitude in the first half period.
inline std::function<double(int)> Square(double amplitude, double hz)
{
    return [=](int f) { return std::fmod(f * hz / 44100.0, 1.0) < 0.5 ? amplitude : -amplitude; };
}

inline std::function<double(int)> Dc(double value)
{
    return [=](int) { return value; };
}

/// value(f) = start + step × f.
inline std::function<double(int)> Ramp(double start, double step)
{
    return [=](int f) { return start + step * f; };
}
