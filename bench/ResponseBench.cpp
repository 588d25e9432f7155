// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency response of a 2 s sweep (20 Hz to 20 kHz, -10 dBFS) that
// came back through the one-pole low-pass at 1 kHz, 300 ms late, 16-bit:
// - Analyse/sent and Analyse/ch2: the analysis of the whole recording
//   (target: at most 150 ms);
// - AnalyzerSetup: what a new sweep costs before it plays (FFTW's plans,
//   the inverse filter), kept while the settings stay;
// - ReadyAfterSweepCameBack: a whole measurement fed 100 ms buffers as fast
//   as it takes them; timed is the work after the buffer that completes
//   the sweep's return, and the counter ready_ms adds the recording it
//   still waits for (the response's decay, in whole buffers) to give the
//   time from the sweep's return to the result (target: at most 500 ms).

#include "response/ExponentialSweep.h"
#include "response/ResponseMeasurement.h"
#include "response/SweepAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr std::size_t DelayFrames = 13230; // 300 ms
constexpr std::size_t BufferFrames = 4410;

ResponseSettings settingsFor(ResponseReference reference)
{
    ResponseSettings settings;
    settings.reference = reference;
    return settings;
}

std::size_t capacityOf(const ExponentialSweep& sweep)
{
    return sweep.frames()
        + static_cast<std::size_t>(std::lround((ResponseMeasurement::AllowedDelaySeconds + ResponseMeasurement::DecaySeconds)
                                               * ResponseFrameRate));
}

// CH1 the sweep through the low-pass, CH2 the sweep itself, both late.
std::vector<std::int16_t> recordingOf(const ExponentialSweep& sweep, std::size_t frames)
{
    const double b = 2.0 - std::cos(2.0 * std::numbers::pi * 1000.0 / ResponseFrameRate);
    const double c = b - std::sqrt(b * b - 1.0);
    std::vector<std::int16_t> recording(2 * frames, 0);
    double state = 0.0;
    for (std::size_t n = 0; n + DelayFrames < frames; ++n) {
        const double x = n < sweep.frames() ? sweep.samples()[n] : 0.0;
        state = (1.0 - c) * x + c * state;
        recording[2 * (n + DelayFrames)] = static_cast<std::int16_t>(std::lround(state));
        recording[2 * (n + DelayFrames) + 1] = static_cast<std::int16_t>(std::lround(x));
    }
    return recording;
}

void Analyse(benchmark::State& state, ResponseReference reference)
{
    const ResponseSettings settings = settingsFor(reference);
    const ExponentialSweep sweep(settings);
    const std::size_t frames = capacityOf(sweep);
    const std::vector<std::int16_t> recording = recordingOf(sweep, frames);
    SweepAnalyzer analyzer(settings, sweep.samples(), frames);
    for (auto _ : state) {
        const ResponseAnalysis result = analyzer.analyse(recording.data(), frames);
        benchmark::DoNotOptimize(result.spectrum.delayFrames);
    }
}

void AnalyzerSetup(benchmark::State& state)
{
    const ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    for (auto _ : state) {
        SweepAnalyzer analyzer(settings, sweep.samples(), capacityOf(sweep));
        benchmark::DoNotOptimize(analyzer.recordingFrames());
    }
}

void ReadyAfterSweepCameBack(benchmark::State& state)
{
    const ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    const std::size_t frames = capacityOf(sweep);
    const std::vector<std::int16_t> recording = recordingOf(sweep, frames);
    const std::size_t sweepBack = DelayFrames + sweep.frames();
    ResponseMeasurement measurement;
    std::vector<std::int16_t> played(2 * sweep.frames());
    double waitedMs = 0.0;
    double readyMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        measurement.start(settings, 0.0);
        measurement.player().render(played.data(), sweep.frames());
        std::size_t fed = 0;
        // Everything up to the buffer that holds the sweep's last frame.
        while (fed < sweepBack) {
            measurement.feed(recording.data() + 2 * fed, BufferFrames, 0.0);
            fed += BufferFrames;
        }
        const std::size_t backAt = fed;
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        while (measurement.measuring() && fed + BufferFrames <= frames) {
            measurement.feed(recording.data() + 2 * fed, BufferFrames, 0.0);
            fed += BufferFrames;
        }
        benchmark::DoNotOptimize(measurement.outcome().spectrum.delayFrames);
        const std::chrono::duration<double, std::milli> worked = std::chrono::steady_clock::now() - began;
        waitedMs = 1000.0 * static_cast<double>(fed - backAt) / ResponseFrameRate;
        readyMs += waitedMs + worked.count();
        if (!measurement.outcome().problem.empty())
            state.SkipWithError(measurement.outcome().problem.c_str());
    }
    state.counters["waited_ms"] = waitedMs;
    state.counters["ready_ms"] = benchmark::Counter(readyMs, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK_CAPTURE(Analyse, sent, ResponseReference::Sent)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Analyse, ch2, ResponseReference::Ch2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AnalyzerSetup)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReadyAfterSweepCameBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
