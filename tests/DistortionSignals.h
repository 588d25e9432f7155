// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Synthesized signals of known distortion and noise, with what the
// distortion analysis must read in them. Every expected value comes from
// how the signal was made (the amplitudes put in, the noise's variance, the
// Fourier series of a clipped sine worked out here by integration), never
// from the analysis. The same table runs through the Distortion window's
// analysis and, written to files, through --measure.

#include "analysis/DistortionFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace distortion_signals {

constexpr double Pi = std::numbers::pi;
constexpr double Rate = 44100.0;
constexpr int Frames = 32768;
/// Half full scale: -6.02 dBFS.
constexpr double Half = 16384.0;

/// A signal in raw units at frame n, before rounding to whole units.
using Wave = std::function<double(int)>;

inline Wave Tone(double hz, double amplitude, double phase)
{
    return [=](int n) { return amplitude * std::sin(2 * Pi * hz * n / Rate + phase); };
}

inline Wave Sum(std::vector<Wave> waves)
{
    return [waves = std::move(waves)](int n) {
        double sum = 0.0;
        for (const Wave& wave : waves)
            sum += wave(n);
        return sum;
    };
}

/// Gaussian white noise of variance \a variance, the same on every run.
inline Wave WhiteNoise(double variance, unsigned seed)
{
    auto values = std::make_shared<std::vector<double>>(4 * Frames);
    std::mt19937 engine(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(variance));
    for (double& v : *values)
        v = gauss(engine);
    return [values](int n) { return (*values)[static_cast<std::size_t>(n) % values->size()]; };
}

/// Triangular dither of one raw unit either way: two uniform values of half
/// a unit either way added.
inline Wave TriangularDither(unsigned seed)
{
    auto values = std::make_shared<std::vector<double>>(4 * Frames);
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    for (double& v : *values)
        v = uniform(engine) + uniform(engine);
    return [values](int n) { return (*values)[static_cast<std::size_t>(n) % values->size()]; };
}

/// The share of white noise's power between 20 Hz and 20 kHz.
inline double BandShare()
{
    return (20000.0 - 20.0) / (Rate / 2);
}

inline double Db(double powerRatio)
{
    return 10 * std::log10(powerRatio);
}

/// THD of a sine clipped at \a level of its peak (harmonics up to
/// \a lastOrder), from its Fourier series: b_n = (1/pi) times the integral
/// over a period of clip(sin x) sin(n x), by the midpoint rule (at 0.9 and
/// 10 orders, 20000 steps agree with 400000 to 1e-8 of the THD).
inline double ClippedSineThd(double level, int lastOrder)
{
    constexpr int Steps = 20000;
    std::vector<double> b(static_cast<std::size_t>(lastOrder + 1), 0.0);
    for (int i = 0; i < Steps; ++i) {
        const double x = 2 * Pi * (i + 0.5) / Steps;
        const double y = std::clamp(std::sin(x), -level, level);
        for (int order = 1; order <= lastOrder; ++order)
            b[static_cast<std::size_t>(order)] += y * std::sin(order * x);
    }
    double harmonics = 0.0;
    for (int order = 2; order <= lastOrder; ++order)
        harmonics += b[static_cast<std::size_t>(order)] * b[static_cast<std::size_t>(order)];
    return std::sqrt(harmonics) / std::abs(b[1]);
}

/// One signal of the table: CH1 carries it; CH2 a plain 440 Hz sine at
/// -20 dBFS, so that a mix-up of the channels shows.
struct Signal
{
    std::string name;
    Wave wave;
    std::function<void(const DistortionFigures&)> check;
};

/// How a case is named in a failure: by its name, not by its bytes (which
/// include padding that valgrind rightly calls uninitialised).
inline void PrintTo(const Signal& signal, std::ostream* os)
{
    *os << signal.name;
}

/// CH2's sine.
inline Wave OtherChannel()
{
    return Tone(440.0, 3276.8, 0.4);
}

/// \a frames interleaved stereo frames of \a signal, rounded to whole raw units.
inline std::vector<std::int16_t> Interleaved(const Signal& signal, int frames = Frames)
{
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
    const Wave other = OtherChannel();
    for (int n = 0; n < frames; ++n) {
        const auto raw = [](double v) {
            return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        };
        samples[2 * static_cast<std::size_t>(n)] = raw(signal.wave(n));
        samples[2 * static_cast<std::size_t>(n) + 1] = raw(other(n));
    }
    return samples;
}

/// What CH2's sine reads.
inline void CheckOtherChannel(const DistortionFigures& figures)
{
    ASSERT_TRUE(figures.available);
    EXPECT_NEAR(figures.frequencyHz, 440.0, 0.001);
    EXPECT_NEAR(Db(figures.fundamentalPower / (32768.0 * 32768.0 / 2)), -20.0, 0.02);
}

/// THD in per cent of harmonics of amplitudes \a amplitudes (orders 2 up)
/// over a fundamental of \a fundamental, counting those below 20 kHz.
inline double ThdPercent(double hz, double fundamental, const std::vector<double>& amplitudes)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        const int order = static_cast<int>(i) + 2;
        if (order <= 10 && order * hz < 20000.0)
            sum += amplitudes[i] * amplitudes[i];
    }
    return 100.0 * std::sqrt(sum) / fundamental;
}

inline std::vector<Signal> Signals()
{
    std::vector<Signal> table;
    const double fullScaleSinePower = 32768.0 * 32768.0 / 2;

    // 1 % third harmonic.
    table.push_back({"ThirdHarmonicOnePercent",
                       Sum({Tone(1000, Half, 0.3), Tone(3000, 0.01 * Half, 1.1)}),
                       [](const DistortionFigures& f) {
                           ASSERT_TRUE(f.available && f.thdAvailable);
                           EXPECT_NEAR(100 * f.thdRatio(), 1.00, 0.02);
                           EXPECT_NEAR(f.harmonicDbc(3), -40.0, 0.1);
                       }});

    // -50 dBc second, -40 dBc third: sqrt(1e-5 + 1e-4) = 1.0488 %.
    const double h2 = std::pow(10.0, -50.0 / 20.0);
    const double h3 = std::pow(10.0, -40.0 / 20.0);
    table.push_back({"SecondAndThirdHarmonics",
                       Sum({Tone(1000, Half, 0.7), Tone(2000, h2 * Half, 2.0), Tone(3000, h3 * Half, 0.1)}),
                       [=](const DistortionFigures& f) {
                           ASSERT_TRUE(f.available && f.thdAvailable);
                           EXPECT_NEAR(100 * f.thdRatio(), 100 * std::sqrt(h2 * h2 + h3 * h3), 0.02);
                           EXPECT_NEAR(100 * f.thdRatio(), 1.049, 0.02);
                           EXPECT_NEAR(f.harmonicDbc(2), -50.0, 0.1);
                           EXPECT_NEAR(f.harmonicDbc(3), -40.0, 0.1);
                       }});

    // White noise whose power from 20 Hz to 20 kHz lies 60 dB under the
    // sine's (Half^2 / 2).
    const double noiseVariance = Half * Half / 2 * 1e-6 / BandShare();
    table.push_back({"NoiseSixtyDecibelsDown",
                       Sum({Tone(1000, Half, 0.2), WhiteNoise(noiseVariance, 7)}),
                       [](const DistortionFigures& f) {
                           ASSERT_TRUE(f.available);
                           EXPECT_NEAR(f.snrDb(), 60.0, 0.3);
                           EXPECT_NEAR(f.thdNDb(), -60.0, 0.3);
                           EXPECT_NEAR(f.sinadDb(), 60.0, 0.3);
                       }});

    // A 16-bit sine at -1 dBFS with triangular dither: rounding (1/12 of a
    // unit squared) and dither (2/12) leave 1/4 of a unit squared of white
    // noise, its band share in the band.
    const double amplitude = 32768.0 * std::pow(10.0, -1.0 / 20.0);
    const double sinad = Db(amplitude * amplitude / 2 / (0.25 * BandShare()));
    table.push_back({"SixteenBitsDithered",
                       Sum({Tone(997, amplitude, 0.5), TriangularDither(11)}),
                       [=](const DistortionFigures& f) {
                           ASSERT_TRUE(f.available);
                           EXPECT_NEAR(f.sinadDb(), 92.0, 1.5);
                           EXPECT_NEAR(f.sinadDb(), sinad, 0.3);
                           EXPECT_GE(f.enobBits(), 14.8);
                       }});

    // The fundamental's level wherever it falls between bins (a bin is
    // 1.35 Hz): -6.02 dBFS.
    for (int tenths = 9970; tenths <= 10030; ++tenths) {
        const double hz = tenths / 10.0;
        table.push_back({"Level" + std::to_string(tenths) + "DeciHz", Tone(hz, Half, 0.1 * tenths),
                           [=](const DistortionFigures& f) {
                               ASSERT_TRUE(f.available);
                               EXPECT_NEAR(f.frequencyHz, hz, 1e-4);
                               EXPECT_NEAR(Db(f.fundamentalPower / fullScaleSinePower), Db(0.25), 0.02);
                           }});
    }

    // Harmonics at every order up to the Nyquist frequency, of known
    // amplitudes; only those below 20 kHz count (at 7 kHz the third, at
    // 21 kHz, is there but not counted; at 15 kHz none is).
    for (double hz : {20.0, 100.0, 6000.0, 7000.0, 15000.0}) {
        std::vector<Wave> waves = {Tone(hz, Half, 0.4)};
        std::vector<double> amplitudes;
        for (int order = 2; order <= 10; ++order) {
            amplitudes.push_back(Half * 0.0005 * (13 - order));
            if (order * hz < Rate / 2)
                waves.push_back(Tone(order * hz, amplitudes.back(), 0.3 * order));
        }
        table.push_back({"Harmonics" + std::to_string(static_cast<int>(hz)) + "Hz", Sum(waves),
                           [=](const DistortionFigures& f) {
                               ASSERT_TRUE(f.available);
                               EXPECT_NEAR(f.frequencyHz, hz, 1e-3);
                               const bool any = 2 * hz < 20000.0;
                               ASSERT_EQ(f.thdAvailable, any);
                               if (any) {
                                   EXPECT_NEAR(100 * f.thdRatio(), ThdPercent(hz, Half, amplitudes), 0.01);
                               }
                               for (int order = 2; order <= 10; ++order) {
                                   SCOPED_TRACE(order);
                                   ASSERT_EQ(f.harmonic(order).available, order * hz < 20000.0);
                                   if (f.harmonic(order).available) {
                                       EXPECT_NEAR(f.harmonicDbc(order),
                                                   20 * std::log10(amplitudes[static_cast<std::size_t>(order - 2)] / Half),
                                                   0.1);
                                   }
                               }
                           }});
    }

    // A sine clipped at 90 % of its peak: harmonics 2 to 10 (all below 20 kHz).
    table.push_back({"ClippedAtNinetyPercent",
                       [](int n) { return Half * std::clamp(std::sin(2 * Pi * 1000 * n / Rate + 0.3), -0.9, 0.9); },
                       [](const DistortionFigures& f) {
                           ASSERT_TRUE(f.available && f.thdAvailable);
                           const double expected = ClippedSineThd(0.9, 10);
                           EXPECT_NEAR(f.thdRatio() / expected, 1.0, 0.02) << expected;
                       }});

    // No fundamental: a square (its third harmonic is 9.5 dB under it, the
    // rest with it less than 20 dB), silence, noise, a tone of 1.5 periods.
    const auto none = [](const DistortionFigures& f) {
        EXPECT_FALSE(f.available);
        EXPECT_FALSE(f.thdAvailable);
    };
    table.push_back({"Square", [](int n) { return std::sin(2 * Pi * 1000 * n / Rate) >= 0 ? Half : -Half; }, none});
    table.push_back({"Silence", [](int) { return 0.0; }, none});
    table.push_back({"NoiseAlone", WhiteNoise(1000.0 * 1000.0, 3), none});
    table.push_back({"OnePointFivePeriods", Tone(1.5 * Rate / Frames, Half, 0.2), none});
    return table;
}

} // namespace distortion_signals
