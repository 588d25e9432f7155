// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/BandLimitedTables.h"

#include "generator/ToneOscillator.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>
#include <stdexcept>
#include <utility>

namespace {

/// Below 20 Hz the levels lie 50 % apart: harmonic counts above this.
constexpr int SparseAbove = 1102;
/// The triangle's harmonics fall as 1/k^2: beyond this count they are below
/// -120 dB, and its tables stop growing.
constexpr int TriangleHarmonics = 1170;

/// The table size (as a power of two) for \a harmonics harmonics whose
/// amplitudes fall as 1/k (sawtooth, square) or 1/k^2 (triangle), such that
/// the images of four-point Lagrange interpolation stay below -105 dB
/// relative to the fundamental. The limits come from the interpolator's
/// frequency response: a harmonic at a fraction x of the table's rate has
/// images at 1 - x, 1 + x, 2 - x, ... of relative size about (2 pi x)^4 / 24
/// for small x, and near 0.6 as x nears 0.5; weighted by 1/k the images of
/// the top harmonics decide.
int tableBits(int harmonics, bool triangle)
{
    static constexpr std::pair<int, int> sawtoothLimits[] = {{8, 14},    {9, 35},     {10, 88},    {11, 221},  {12, 552},
                                                             {13, 1381}, {14, 3461}, {15, 8738}, {16, 22415}};
    static constexpr std::pair<int, int> triangleLimits[] = {{8, 49}, {9, 204}, {10, 409}, {11, 819}, {12, 1638}};
    for (const auto& [bits, most] : triangle ? std::span<const std::pair<int, int>>(triangleLimits)
                                             : std::span<const std::pair<int, int>>(sawtoothLimits)) {
        if (harmonics <= most)
            return bits;
    }
    throw std::logic_error("no table size for so many harmonics");
}

/// The harmonic counts of the levels, from 1 to 20000: each level at most
/// 20000 / 22050 of the next, so that when the upper level's top harmonic
/// reaches the Nyquist frequency the lower one's lies at or below 20 kHz.
std::vector<int> levelHarmonics()
{
    std::vector<int> counts{static_cast<int>(BandLimitedTables::FullBandHz)};
    while (counts.back() > 1) {
        const long k = counts.back();
        counts.push_back(static_cast<int>(k * 2 / 3 >= SparseAbove ? k * 2 / 3 : k * 20000 / 22050));
    }
    std::reverse(counts.begin(), counts.end());
    return counts;
}

/// Sum over k of amplitude(k) sin(2 pi k n / 2^bits), by FFTW's inverse real
/// transform, in a table with its guard samples.
template <typename Amplitude>
std::vector<float> sineSeries(int harmonics, int bits, Amplitude amplitude)
{
    const int n = 1 << bits;
    std::vector<std::complex<double>> spectrum(n / 2 + 1);
    std::vector<double> wave(n);
    for (int k = 1; k <= harmonics; ++k)
        spectrum[k] = {0.0, -amplitude(k) / 2}; // the transform doubles it into a sine
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(spectrum.data()), wave.data(),
                                          FFTW_ESTIMATE);
    if (!plan)
        throw std::runtime_error("FFTW gave no plan");
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    std::vector<float> table(n + 3);
    for (int i = -1; i <= n + 1; ++i)
        table[i + 1] = static_cast<float>(wave[(i + n) % n]);
    return table;
}

/// The highest |wave(phase)| over a period, between the table's samples
/// too: finer and finer around every sample that is a local maximum near
/// the top. With at least 2.9 samples to a period of the top harmonic, the
/// samples beside the true peak lie within 10 % of it.
template <typename Wave>
double interpolatedPeak(int bits, Wave wave)
{
    const int n = 1 << bits;
    const std::uint64_t unit = std::uint64_t{1} << (64 - bits);
    std::vector<double> at(n);
    double most = 0.0;
    for (int i = 0; i < n; ++i) {
        at[i] = std::abs(wave(static_cast<std::uint64_t>(i) * unit));
        most = std::max(most, at[i]);
    }
    double peak = most;
    constexpr int Steps = 128;
    for (int i = 0; i < n; ++i) {
        if (at[i] < 0.9 * most || at[i] < at[(i + n - 1) % n] || at[i] < at[(i + 1) % n])
            continue;
        std::uint64_t centre = static_cast<std::uint64_t>(i) * unit;
        std::uint64_t span = unit; // search centre - span to centre + span
        for (int round = 0; round < 4; ++round) {
            const std::uint64_t step = 2 * (span / Steps);
            std::uint64_t best = centre;
            double bestValue = std::abs(wave(centre));
            for (int s = 0; s <= Steps; ++s) {
                const std::uint64_t phase = centre - span + static_cast<std::uint64_t>(s) * step;
                const double value = std::abs(wave(phase));
                if (value > bestValue) {
                    bestValue = value;
                    best = phase;
                }
            }
            peak = std::max(peak, bestValue);
            centre = best;
            span = step;
        }
    }
    return peak;
}

} // namespace

BandLimitedTables::BandLimitedTables()
    : m_harmonics(levelHarmonics())
{
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    for (int harmonics : m_harmonics) {
        Table saw;
        saw.bits = tableBits(harmonics, false);
        // Rising through zero at the start of the period, falling at its middle.
        saw.samples = sineSeries(harmonics, saw.bits, [](int k) { return (k % 2 ? 1.0 : -1.0) / k; });
        const float* t = saw.samples.data();
        const int bits = saw.bits;
        saw.peak = interpolatedPeak(bits, [&](std::uint64_t p) { return ToneOscillator::lookup(t, bits, p); });
        saw.squarePeak = interpolatedPeak(bits, [&](std::uint64_t p) {
            return ToneOscillator::lookup(t, bits, p) - ToneOscillator::lookup(t, bits, p + half);
        });
        m_sawtooth.push_back(std::move(saw));

        if (m_triangle.empty() || m_harmonics[m_triangle.size() - 1] < TriangleHarmonics) {
            Table triangle;
            triangle.bits = tableBits(harmonics, true);
            // Odd harmonics, alternating so that the peak is a quarter period in.
            triangle.samples = sineSeries(harmonics, triangle.bits, [](int k) {
                return k % 2 == 0 ? 0.0 : ((k / 2) % 2 ? -1.0 : 1.0) / (static_cast<double>(k) * k);
            });
            const float* u = triangle.samples.data();
            const int ubits = triangle.bits;
            triangle.peak = interpolatedPeak(ubits, [&](std::uint64_t p) { return ToneOscillator::lookup(u, ubits, p); });
            m_triangle.push_back(std::move(triangle));
        }
    }
}

const BandLimitedTables& BandLimitedTables::shared()
{
    static const BandLimitedTables tables;
    return tables;
}

ToneBlend BandLimitedTables::blend(ToneShape shape, double frequencyHz) const noexcept
{
    const int levels = static_cast<int>(m_harmonics.size());
    int upper = 0;
    if (shape != ToneShape::Sine) {
        // The most harmonics that all lie below the Nyquist frequency.
        while (upper + 1 < levels && m_harmonics[upper + 1] * frequencyHz < NyquistHz)
            ++upper;
    }
    const int lower = upper > 0 ? upper - 1 : 0;
    const double top = m_harmonics[upper] * frequencyHz;
    const double weight = upper == 0 ? 1.0 : std::clamp((NyquistHz - top) / (NyquistHz - FullBandHz), 0.0, 1.0);

    const bool triangle = shape == ToneShape::Triangle;
    const int last = static_cast<int>(m_triangle.size()) - 1;
    const Table& u = triangle ? m_triangle[std::min(upper, last)] : m_sawtooth[upper];
    const Table& l = triangle ? m_triangle[std::min(lower, last)] : m_sawtooth[lower];
    const bool square = shape == ToneShape::Square;
    // The blend's peak is at most the blend of the peaks.
    const double peak = weight * (square ? u.squarePeak : u.peak) + (1.0 - weight) * (square ? l.squarePeak : l.peak);

    ToneBlend blend;
    blend.upper = u.samples.data();
    blend.upperBits = u.bits;
    blend.lower = l.samples.data();
    blend.lowerBits = l.bits;
    blend.upperWeight = weight;
    blend.gain = 1.0 / peak;
    return blend;
}

std::size_t BandLimitedTables::bytes() const
{
    std::size_t total = 0;
    for (const auto* tables : {&m_sawtooth, &m_triangle}) {
        for (const Table& table : *tables)
            total += table.samples.size() * sizeof(float);
    }
    return total;
}
