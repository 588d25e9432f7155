// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving the signal generator in tests: settings to start from, and
// rendering in pieces as an output stream asks for them.

#include "generator/GenerateOption.h"
#include "generator/SignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

inline constexpr double GeneratorRate = 44100.0;
/// The ramps' length: 10 ms.
inline constexpr int Ramp = GeneratorRampFrames;
/// What TPDF dither and rounding may add to a sample, and to the difference
/// of two.
inline constexpr double Dither = 1.5;
inline constexpr double DitherStep = 3.0;
/// The peak of a wave at 0 dBFS, as the generator documents it.
inline constexpr double FullScalePeak = 32766.0;

/// A waveform's name in test names and messages.
inline void PrintTo(Waveform waveform, std::ostream* os)
{
    *os << (waveform == Waveform::SameAsLeft ? std::string_view("same as Left") : WaveformOptionName(waveform));
}

/// The peak (or, for noise, the RMS times sqrt 2) that \a dbfs asks for.
inline double PeakAt(double dbfs)
{
    return FullScalePeak * std::pow(10.0, dbfs / 20.0);
}

/// Switched on, the Left output playing \a waveform at \a hz and \a dbfs, the
/// Right one off.
inline GeneratorSettings LeftPlaying(Waveform waveform, double hz, double dbfs)
{
    GeneratorSettings s;
    s.outputOn = true;
    s.left.waveform = waveform;
    s.left.frequencyHz = hz;
    s.left.levelDbfs = dbfs;
    s.right.on = false;
    return s;
}

/// The next \a frames frames, asked for in pieces of \a piece frames.
inline std::vector<std::int16_t> RenderFrames(SignalGenerator& generator, std::size_t frames, std::size_t piece = 441)
{
    std::vector<std::int16_t> out(2 * frames);
    for (std::size_t done = 0; done < frames; done += piece)
        generator.render(out.data() + 2 * done, std::min(piece, frames - done));
    return out;
}

/// The same for \a seconds.
inline std::vector<std::int16_t> RenderSeconds(SignalGenerator& generator, double seconds, std::size_t piece = 441)
{
    return RenderFrames(generator, static_cast<std::size_t>(std::lround(seconds * GeneratorRate)), piece);
}

/// x[from] to x[to - 1].
inline std::vector<double> Slice(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    return {x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(to)};
}

/// The mean of x[from] to x[to - 1].
inline double MeanOf(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n)
        sum += x[n];
    return sum / static_cast<double>(to - from);
}

/// The largest difference of neighbours from x[from] to x[to - 1].
inline double LargestStep(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double most = 0.0;
    for (std::size_t n = from + 1; n < to; ++n)
        most = std::max(most, std::abs(x[n] - x[n - 1]));
    return most;
}
