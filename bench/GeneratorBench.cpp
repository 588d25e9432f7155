// SPDX-License-Identifier: GPL-3.0-or-later
// The signal generator's cost: one second of stereo (both outputs playing,
// 44100 frames) rendered in pieces of 10 ms as an output stream asks for
// them, for every waveform, so that the time per iteration is the share of
// real time it takes (10 ms is 1 %). The periodic waves play at 1000.7 and
// 1500.3 Hz, where each output blends two tables (the dearest case); the
// Right output 90 degrees ahead. Further cases: the square in pieces of 32
// and of 4096 frames, and building the band-limited tables. The counter
// "allocs" is the number of heap allocations per second rendered.

#include "support/AllocationCounter.h"
#include "generator/BandLimitedTables.h"
#include "generator/SignalGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t FramesPerSecond = 44100;

void renderSecond(benchmark::State& state, Waveform waveform, std::size_t piece)
{
    SignalGenerator generator;
    GeneratorSettings s;
    s.outputOn = true;
    s.left.waveform = waveform;
    s.left.frequencyHz = 1000.7;
    s.left.levelDbfs = -6.0;
    s.right = s.left;
    s.right.frequencyHz = 1500.3;
    s.rightPhaseDegrees = 90.0;
    generator.setSettings(s);
    std::vector<std::int16_t> buffer(2 * FramesPerSecond);
    generator.render(buffer.data(), 4410); // past the ramp

    const long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        for (std::size_t done = 0; done < FramesPerSecond; done += piece)
            generator.render(buffer.data() + 2 * done, std::min(piece, FramesPerSecond - done));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - allocationsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_SecondOfSine(benchmark::State& state) { renderSecond(state, Waveform::Sine, 441); }
void BM_SecondOfSquare(benchmark::State& state) { renderSecond(state, Waveform::Square, 441); }
void BM_SecondOfTriangle(benchmark::State& state) { renderSecond(state, Waveform::Triangle, 441); }
void BM_SecondOfSawtooth(benchmark::State& state) { renderSecond(state, Waveform::Sawtooth, 441); }
void BM_SecondOfWhiteNoise(benchmark::State& state) { renderSecond(state, Waveform::WhiteNoise, 441); }
void BM_SecondOfPinkNoise(benchmark::State& state) { renderSecond(state, Waveform::PinkNoise, 441); }
void BM_SecondOfSquareIn32FramePieces(benchmark::State& state) { renderSecond(state, Waveform::Square, 32); }
void BM_SecondOfSquareIn4096FramePieces(benchmark::State& state) { renderSecond(state, Waveform::Square, 4096); }

void BM_BuildTables(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const BandLimitedTables tables;
        bytes = tables.bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

#define OSTREL_GENERATOR_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
OSTREL_GENERATOR_BENCH(BM_SecondOfSine);
OSTREL_GENERATOR_BENCH(BM_SecondOfSquare);
OSTREL_GENERATOR_BENCH(BM_SecondOfTriangle);
OSTREL_GENERATOR_BENCH(BM_SecondOfSawtooth);
OSTREL_GENERATOR_BENCH(BM_SecondOfWhiteNoise);
OSTREL_GENERATOR_BENCH(BM_SecondOfPinkNoise);
OSTREL_GENERATOR_BENCH(BM_SecondOfSquareIn32FramePieces);
OSTREL_GENERATOR_BENCH(BM_SecondOfSquareIn4096FramePieces);
OSTREL_GENERATOR_BENCH(BM_BuildTables);

BENCHMARK_MAIN();
