// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of one buffer cycle: the buffer into the history, the
// measurements of CH1, CH2 and CH1 - CH2 with their texts, the spectra of
// CH1 and CH2 with their averages and peaks. Signals: the --demo pair (a
// 1 kHz sine of 200 mV peak to peak and a 500 Hz square of 100 mV), and
// 20 kHz sines in both channels, the most crossings to time. A further case
// adds the levels of every bin of both spectra in dBV, as a window drawing
// the whole spectrum each buffer asks for them. The counter "allocs" is the
// number of heap allocations per cycle.
//
// The Distortion window's analysis of one buffer cycle: the buffer into its
// history of 32768 frames and the figures of CH1 and CH2 (transform, sine
// fit, residual, harmonics). Signals: the --demo pair, and 1 kHz with
// harmonics and noise in both channels.
//
// The spectrogram of one buffer, and the third-octave bands of both spectra.
//
// The bands' own spectrum of one buffer: its history of 65536 frames, the
// transforms of CH1 and CH2 with their averages, and the third-octave
// levels of both channels summed over it; and the whole analysis of one
// buffer with bands shown, for comparison with BM_CycleDemo.

#include "support/AllocationCounter.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisCycle.h"
#include "analysis/BandSpectrum.h"
#include "analysis/DistortionCycle.h"
#include "analysis/OctaveBands.h"
#include "analysis/Spectrogram.h"
#include "analysis/SpectrogramRows.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>


namespace {

enum class Signals { Demo, Sines20kHz, Distorted };

// Ten consecutive buffers of the signal pair, fed in turn.
std::vector<std::vector<std::int16_t>> makeBuffers(Signals signals)
{
    std::vector<std::vector<std::int16_t>> buffers(10, std::vector<std::int16_t>(2 * AnalysisBufferFrames));
    std::uint32_t noise = 12345;
    long frame = 0;
    for (auto& buffer : buffers) {
        for (int f = 0; f < AnalysisBufferFrames; ++f, ++frame) {
            const double t = frame / static_cast<double>(AnalysisFrameRate);
            double ch1;
            double ch2;
            if (signals == Signals::Demo) {
                ch1 = 12400.0 * std::sin(2 * std::numbers::pi * 1000.0 * t);
                ch2 = std::sin(2 * std::numbers::pi * 500.0 * t) >= 0.0 ? 6200.0 : -6200.0;
            } else if (signals == Signals::Sines20kHz) {
                ch1 = 12400.0 * std::sin(2 * std::numbers::pi * 20000.0 * t + 0.3);
                ch2 = 6200.0 * std::sin(2 * std::numbers::pi * 19000.0 * t + 1.3);
            } else {
                // A little noise from a linear congruential generator.
                noise = noise * 1664525u + 1013904223u;
                const double dither = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 4.0;
                ch1 = 16384.0 * std::sin(2 * std::numbers::pi * 1000.0 * t) +
                      50.0 * std::sin(2 * std::numbers::pi * 2000.0 * t) + 160.0 * std::sin(2 * std::numbers::pi * 3000.0 * t) + dither;
                ch2 = 8000.0 * std::sin(2 * std::numbers::pi * 997.0 * t + 0.4) + dither;
            }
            buffer[2 * f] = static_cast<std::int16_t>(std::lround(ch1));
            buffer[2 * f + 1] = static_cast<std::int16_t>(std::lround(ch2));
        }
    }
    return buffers;
}

void runCycle(benchmark::State& state, Signals signals, bool withLevels)
{
    const auto buffers = makeBuffers(signals);
    AnalysisCycle analysis;
    analysis.setAveraging(SpectrumAveraging::Sixteen);
    std::vector<double> levels(SpectrumAnalyzer::Bins);
    // Fill the history and the averages first.
    for (const auto& buffer : buffers)
        analysis.feed(buffer.data(), AnalysisBufferFrames);

    std::size_t next = 0;
    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        analysis.feed(buffers[next].data(), AnalysisBufferFrames);
        if (withLevels) {
            for (int channel = 0; channel < 2; ++channel)
                analysis.spectrum().levels(channel, LevelScale::Dbv, analysis.calFactor(), levels.data());
        }
        benchmark::DoNotOptimize(analysis.measurement(SampleHistory::Ch1).frequencyHz);
        benchmark::DoNotOptimize(analysis.peak(0).levelDb);
        benchmark::DoNotOptimize(levels.data());
        next = (next + 1) % buffers.size();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocationsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_CycleDemo(benchmark::State& state)
{
    runCycle(state, Signals::Demo, false);
}

void BM_CycleSines20kHz(benchmark::State& state)
{
    runCycle(state, Signals::Sines20kHz, false);
}

void BM_CycleDemoWithLevels(benchmark::State& state)
{
    runCycle(state, Signals::Demo, true);
}

void runDistortion(benchmark::State& state, Signals signals)
{
    const auto buffers = makeBuffers(signals);
    DistortionCycle analysis;
    // Fill the history first.
    for (const auto& buffer : buffers)
        analysis.feed(buffer.data(), AnalysisBufferFrames);

    std::size_t next = 0;
    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        analysis.feed(buffers[next].data(), AnalysisBufferFrames);
        benchmark::DoNotOptimize(analysis.figures(0).fundamentalPower);
        benchmark::DoNotOptimize(analysis.figures(1).fundamentalPower);
        next = (next + 1) % buffers.size();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocationsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_DistortionDemo(benchmark::State& state)
{
    runDistortion(state, Signals::Demo);
}

void BM_DistortionDistorted(benchmark::State& state)
{
    runDistortion(state, Signals::Distorted);
}

// The spectrogram of one buffer of the demo pair: 4410 frames make two or
// three columns (the FFT, the levels of every bin), and each column is
// reduced to the 400 rows of a logarithmic picture, as the window draws it.
void BM_SpectrogramBuffer(benchmark::State& state)
{
    const auto buffers = makeBuffers(Signals::Demo);
    Spectrogram spectrogram;
    SpectrogramRows rows;
    rows.setAxis(FrequencyAxis::Logarithmic, 400);
    std::vector<float> levels(400);
    for (const auto& buffer : buffers)
        spectrogram.feed(buffer.data(), AnalysisBufferFrames);

    std::size_t next = 0;
    long long columns = 0;
    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        const long long before = spectrogram.columnsMade();
        spectrogram.feed(buffers[next].data(), AnalysisBufferFrames);
        for (long long c = before; c < spectrogram.columnsMade(); ++c)
            rows.levels(spectrogram.column(static_cast<int>(spectrogram.columnsMade() - 1 - c)), levels.data());
        columns += spectrogram.columnsMade() - before;
        benchmark::DoNotOptimize(levels.data());
        next = (next + 1) % buffers.size();
    }
    state.counters["columns"] = benchmark::Counter(static_cast<double>(columns), benchmark::Counter::kAvgIterations);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocationsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

// The 1/3-octave band levels of both channels, as the Spectrum window asks
// for them at each painting with bands on.
void BM_ThirdOctaveBands(benchmark::State& state)
{
    const auto buffers = makeBuffers(Signals::Demo);
    AnalysisCycle analysis;
    for (const auto& buffer : buffers)
        analysis.feed(buffer.data(), AnalysisBufferFrames);
    const OctaveBands bands(3);
    std::vector<double> powers(static_cast<std::size_t>(bands.count()));
    for (auto _ : state) {
        for (int channel = 0; channel < 2; ++channel)
            bands.powers(analysis.spectrum(), channel, powers.data());
        benchmark::DoNotOptimize(powers.data());
    }
}

// One buffer into the bands' own spectrum, and the third-octave levels of
// both channels from it, as the Spectrum window with bands on costs beyond
// its spectrum.
void BM_BandSpectrumBuffer(benchmark::State& state)
{
    const auto buffers = makeBuffers(Signals::Demo);
    BandSpectrum spectrum;
    spectrum.setAveraging(SpectrumAveraging::Sixteen);
    const OctaveBands bands(3);
    std::vector<double> powers(static_cast<std::size_t>(bands.count()));
    // Fill the history of 65536 frames first.
    for (int b = 0; b < 2; ++b) {
        for (const auto& buffer : buffers)
            spectrum.feed(buffer.data(), AnalysisBufferFrames);
    }
    std::size_t next = 0;
    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        spectrum.feed(buffers[next].data(), AnalysisBufferFrames);
        for (int channel = 0; channel < 2; ++channel)
            bands.powers(spectrum, channel, powers.data());
        benchmark::DoNotOptimize(powers.data());
        next = (next + 1) % buffers.size();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocationsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

// The whole analysis of one buffer with bands shown: BM_CycleDemo and
// BM_BandSpectrumBuffer together.
void BM_CycleDemoWithBands(benchmark::State& state)
{
    const auto buffers = makeBuffers(Signals::Demo);
    AnalysisCycle analysis;
    analysis.setAveraging(SpectrumAveraging::Sixteen);
    analysis.setBandsShown(true);
    const OctaveBands bands(3);
    std::vector<double> powers(static_cast<std::size_t>(bands.count()));
    for (int b = 0; b < 2; ++b) {
        for (const auto& buffer : buffers)
            analysis.feed(buffer.data(), AnalysisBufferFrames);
    }
    std::size_t next = 0;
    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        analysis.feed(buffers[next].data(), AnalysisBufferFrames);
        for (int channel = 0; channel < 2; ++channel)
            analysis.bandPowers(bands, channel, powers.data());
        benchmark::DoNotOptimize(powers.data());
        next = (next + 1) % buffers.size();
    }
    const long allocations = AllocationCount() - allocationsBefore;
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    // 1 when the bands were summed over their own spectrum, as they should be.
    state.counters["fine"] = analysis.bandsFine() ? 1 : 0;
}

} // namespace

BENCHMARK(BM_CycleDemo)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_CycleSines20kHz)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_CycleDemoWithLevels)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_DistortionDemo)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_DistortionDistorted)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpectrogramBuffer)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThirdOctaveBands)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_BandSpectrumBuffer)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_CycleDemoWithBands)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
