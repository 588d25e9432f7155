// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output on the private PulseAudio server of scripts/with-test-env.sh
// --audio: a counting ramp played through each backend into a null sink of its
// own, recorded by parec on the sink's monitor. Every frame of the ramp is
// different, so a gap, a repeat or an old frame played late shows as a break.

#include "support/SinkRecording.h"
#include "support/SoundTestHelpers.h"
#include "CountingRamp.h"
#include "capture/OutputBackend.h"
#include "capture/PortAudioOutput.h"
#include "capture/PulseAudioOutput.h"
#include "common/SoundSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace {

/// A counting ramp from 1 (the frame 0 would read as silence).
class RampSource : public SoundSource {
public:
    // Audio thread: no allocation, no lock.
    void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept override
    {
        const std::uint32_t first = m_next.load(std::memory_order_relaxed);
        FillRamp(interleavedStereo, first, frames);
        m_next.store(first + static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
    }
    /// The count of the next frame to be rendered.
    std::uint32_t next() const { return m_next.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> m_next{1};
};

/// A run of the ramp in a recording: unbroken frames that are not silent.
struct RampRun {
    std::uint32_t first = 0;
    std::size_t frames = 0;
    std::size_t breaks = 0; ///< frames that do not follow the one before
};

std::vector<RampRun> RampRuns(const std::vector<std::int16_t>& interleaved)
{
    std::vector<RampRun> runs;
    std::uint32_t expected = 0;
    bool inRun = false;
    for (std::size_t n = 0; n < interleaved.size() / 2; ++n) {
        const std::uint32_t count = static_cast<std::uint16_t>(interleaved[2 * n])
            | static_cast<std::uint32_t>(static_cast<std::uint16_t>(interleaved[2 * n + 1])) << 16;
        if (count == 0) {
            inRun = false;
            continue;
        }
        if (!inRun)
            runs.push_back({count, 0, 0});
        else if (count != expected)
            ++runs.back().breaks;
        inRun = true;
        ++runs.back().frames;
        expected = count + 1;
    }
    return runs;
}

/// Joins the runs that go on where the one before ended (the ramp went on
/// after a silence: an underrun); returns how many were joined.
std::size_t JoinGaps(std::vector<RampRun>& runs)
{
    std::size_t joined = 0;
    for (std::size_t i = 1; i < runs.size();) {
        RampRun& before = runs[i - 1];
        if (runs[i].first == before.first + before.frames) {
            before.frames += runs[i].frames;
            before.breaks += runs[i].breaks;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
            ++joined;
        } else {
            ++i;
        }
    }
    return joined;
}

void Wait(int ms)
{
    RunUntil([] { return false; }, ms);
}

/// A backend the output is played through, and the device to play to.
struct Output {
    const char* name;
    std::unique_ptr<OutputBackend> (*make)();
    const char* device; ///< an id; PortAudio's default device reaches the sink through PULSE_SINK
};

void PrintTo(const Output& output, std::ostream* out)
{
    *out << output.name;
}

class OutputStreamTest : public ::testing::TestWithParam<Output> {
protected:
    static void SetUpTestSuite()
    {
        // PortAudio's default device is ALSA's PulseAudio plugin, whose
        // stream goes to libpulse's default sink unless this names another.
        ::setenv("PULSE_SINK", sink::Name, 1);
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sink::Prepare()) << "no null sink " << sink::Name << " in the private server";
    }

    QTemporaryDir dir;
};

} // namespace

TEST_P(OutputStreamTest, PlaysTheSourceUnbrokenStopsAtOnceAndRestartsWithNothingOld)
{
    std::unique_ptr<OutputBackend> backend = GetParam().make();
    std::string error;
    std::unique_ptr<OutputStream> stream = backend->open(GetParam().device, error);
    ASSERT_TRUE(stream) << error;
    int changes = 0;
    stream->setOnChange([&changes] { ++changes; });

    sink::Recorder recorder(dir.filePath("out.raw").toStdString());
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(recorder.waitForFlow());
    RampSource ramp;
    ASSERT_EQ(stream->start(ramp), "");
    EXPECT_TRUE(stream->playing());
    ASSERT_TRUE(RunUntil([&] { return stream->heard(); }, 3000)) << "the sound system never asked for sound";
    EXPECT_GE(changes, 1) << "the first request is told to the owner";
    Wait(2000);
    stream->stop();
    EXPECT_FALSE(stream->playing());
    const std::uint32_t renderedBeforeStop = ramp.next();
    Wait(400);
    EXPECT_EQ(ramp.next(), renderedBeforeStop) << "rendered after stop() returned";

    ASSERT_EQ(stream->start(ramp), "");
    Wait(1500);
    stream->stop();
    Wait(800); // the monitor's delay
    std::vector<RampRun> runs = RampRuns(recorder.stop());

    // A busy machine may starve the audio thread: a silence in the middle
    // of a run is allowed only where an underrun was told.
    EXPECT_LE(JoinGaps(runs), stream->underruns());
    EXPECT_EQ(stream->failure(), "");
    // The monitor misses the first moments of a stream: the sink rewinds
    // to play it at once, over silence the monitor has passed on already.
    constexpr std::uint32_t MonitorMisses = 4410;
    ASSERT_EQ(runs.size(), 2u) << "two runs of the ramp with silence between";
    EXPECT_LE(runs[0].first, MonitorMisses) << "the first run starts with the first frames rendered";
    EXPECT_EQ(runs[0].breaks, 0u);
    EXPECT_GE(runs[0].frames, 22050u);
    // What was queued when the stream stopped is dropped: at most the
    // latency's worth (200 ms) and a request more.
    EXPECT_LE(runs[0].first + runs[0].frames, renderedBeforeStop);
    EXPECT_GE(runs[0].first + runs[0].frames + 2 * 8820, renderedBeforeStop);
    // ... and does not play after the restart either.
    EXPECT_GE(runs[1].first, renderedBeforeStop);
    EXPECT_LE(runs[1].first, renderedBeforeStop + MonitorMisses);
    EXPECT_EQ(runs[1].breaks, 0u);
    EXPECT_GE(runs[1].frames, 22050u);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, OutputStreamTest,
    ::testing::Values(Output{"PulseAudio", [] { return std::unique_ptr<OutputBackend>(new PulseAudioOutput); },
                             sink::Name},
                      Output{"PortAudio", [] { return std::unique_ptr<OutputBackend>(new PortAudioOutput); }, ""},
                      Output{"System", &MakeSoundOutput, sink::Name}),
    [](const ::testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });

TEST(OutputDevices, ThePulseAudioSinksAreListedByDescriptionWithTheServersDefaultMarked)
{
    ASSERT_TRUE(sink::Prepare());
    for (auto* backend : {static_cast<OutputBackend*>(new PulseAudioOutput), MakeSoundOutput().release()}) {
        std::unique_ptr<OutputBackend> owned(backend);
        std::string error = "not cleared";
        const std::vector<OutputDevice> devices = backend->outputDevices(&error);
        EXPECT_EQ(error, "");
        const auto find = [&devices](const std::string& id) {
            return std::find_if(devices.begin(), devices.end(), [&id](const OutputDevice& d) { return d.id == id; });
        };
        ASSERT_NE(find("testsink"), devices.end());
        ASSERT_NE(find(sink::Name), devices.end());
        EXPECT_EQ(find(sink::Name)->name, sink::Description);
        EXPECT_TRUE(find("testsink")->isDefault);
        EXPECT_EQ(std::count_if(devices.begin(), devices.end(), [](const OutputDevice& d) { return d.isDefault; }), 1);
    }
}

TEST(OutputDevices, PortAudioListsItsOutputsWithAtMostOneDefault)
{
    PortAudioOutput backend;
    std::string error = "not cleared";
    const std::vector<OutputDevice> devices = backend.outputDevices(&error);
    EXPECT_EQ(error, "");
    ASSERT_FALSE(devices.empty());
    EXPECT_LE(std::count_if(devices.begin(), devices.end(), [](const OutputDevice& d) { return d.isDefault; }), 1);
    for (const OutputDevice& device : devices)
        EXPECT_EQ(device.id, device.name) << "PortAudio's devices are found again by name";
}

TEST(OutputDevices, AMissingSinkIsRefusedWithItsName)
{
    PulseAudioOutput backend;
    std::string error;
    EXPECT_EQ(backend.open("no-such-sink", error), nullptr);
    EXPECT_NE(error.find("no-such-sink"), std::string::npos) << error;
}
