// SPDX-License-Identifier: GPL-3.0-or-later
// Recording to a file, per buffer of 100 ms (4410 stereo frames): what the
// window's thread spends handing a buffer over, and what the writer thread
// spends putting it in a WAV or FLAC file. The counter "allocs" is the
// number of heap allocations per buffer on the thread that hands over.

#include "recording/InputRecorder.h"
#include "recording/RecordingComment.h"
#include "recording/SoundFileWriter.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BufferFrames = 4410;

/// A signal of the kind a scope records: a 1 kHz sine and a 500 Hz square
/// with a little noise, so that FLAC has work to do.
std::vector<std::int16_t> SignalBuffer(std::uint32_t& seed)
{
    std::vector<std::int16_t> samples(2 * BufferFrames);
    for (std::size_t f = 0; f < BufferFrames; ++f) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        samples[2 * f] = static_cast<std::int16_t>(std::lround(9830 * std::sin(2 * std::numbers::pi * 1000.0 * f / 44100.0)) + noise);
        samples[2 * f + 1] = static_cast<std::int16_t>((f * 500 / 22050) % 2 ? 6554 + noise : -6554 + noise);
    }
    return samples;
}

/// Takes the frames and does nothing with them: only the hand-off is measured.
class DiscardingSink : public RecordingSink {
public:
    std::string write(const std::int16_t*, std::size_t) override { return {}; }
    std::string close() override { return {}; }
};

void BM_HandOver(benchmark::State& state)
{
    InputRecorder recorder(std::make_unique<DiscardingSink>(), BufferFrames);
    std::uint32_t seed = 1;
    const std::vector<std::int16_t> buffer = SignalBuffer(seed);
    const long before = AllocationCount();
    std::int64_t buffers = 0;
    for (auto _ : state) {
        if (!recorder.push(buffer))
            state.SkipWithError("the hand-off was full");
        ++buffers;
        // Not faster than the writer empties it, as real input never is;
        // the wait is not the hand-over's.
        if (recorder.buffersWaiting() > InputRecorder::Slots / 2) {
            state.PauseTiming();
            while (recorder.buffersWaiting() > 0) {
            }
            state.ResumeTiming();
        }
    }
    state.counters["allocs"] = static_cast<double>(AllocationCount() - before) / static_cast<double>(buffers);
}
BENCHMARK(BM_HandOver);

void BM_WriteBuffer(benchmark::State& state)
{
    const auto type = static_cast<RecordingFileType>(state.range(0));
    state.SetLabel(type == RecordingFileType::Wav ? "WAV" : "FLAC");
    const std::string path = "/tmp/ostrel-recording-bench-" + std::to_string(::getpid());
    std::string error;
    auto writer = SoundFileWriter::create(path, type, RecordingComment(1.0), error);
    if (!writer) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::uint32_t seed = 1;
    std::vector<std::vector<std::int16_t>> buffers;
    for (int k = 0; k < 10; ++k)
        buffers.push_back(SignalBuffer(seed));
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string failure = writer->write(buffers[k++ % buffers.size()].data(), BufferFrames);
        if (!failure.empty())
            state.SkipWithError(failure.c_str());
    }
    writer->close();
    ::unlink(path.c_str());
}
BENCHMARK(BM_WriteBuffer)->Arg(static_cast<int>(RecordingFileType::Wav))->Arg(static_cast<int>(RecordingFileType::Flac));

} // namespace

BENCHMARK_MAIN();
