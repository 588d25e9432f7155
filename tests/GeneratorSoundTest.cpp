// SPDX-License-Identifier: GPL-3.0-or-later
// The signal generator as it reaches a sound server: played through the
// program's own output (MakeSoundOutput) into a null sink of the private
// server of scripts/with-test-env.sh --audio, recorded by parec on the sink's
// monitor, and judged by the tests' own analysis (support/ToneAnalysis),
// which shares no code with the generator. Three recordings: two of two tones
// each, one of 30 s of white noise on the Left and pink on the Right.

#include "support/SinkRecording.h"
#include "support/SoundTestHelpers.h"
#include "support/ToneAnalysis.h"
#include "capture/OutputBackend.h"
#include "generator/SignalGenerator.h"

#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double Rate = 44100.0;
// What the monitor misses at the start and the 10 ms ramp up, with room.
constexpr std::size_t SkipFrames = 22050;

class GeneratorSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sink::Prepare()) << "no null sink " << sink::Name << " in the private server";
    }

    /// Plays \a settings for \a seconds and returns what the monitor
    /// recorded, interleaved, from the first sounding frame past SkipFrames.
    std::vector<std::int16_t> Play(const GeneratorSettings& settings, double seconds)
    {
        std::unique_ptr<OutputBackend> backend = MakeSoundOutput();
        std::string error;
        // A long queue: a loaded machine may starve the audio thread, and a
        // gap would spoil the spectra; the latency is not judged here.
        std::unique_ptr<OutputStream> stream = backend->open(sink::Name, error, std::chrono::milliseconds(1000));
        EXPECT_TRUE(stream) << error;
        if (!stream)
            return {};
        SignalGenerator generator;
        generator.setSettings(settings);
        sink::Recorder recorder(dir.filePath("generator.raw").toStdString());
        EXPECT_TRUE(recorder.waitForFlow());
        EXPECT_EQ(stream->start(generator), "");
        RunUntil([] { return false; }, static_cast<int>((seconds + 0.6) * 1000));
        stream->stop();
        RunUntil([] { return false; }, 1200); // the monitor's delay
        std::vector<std::int16_t> sounding = sink::Sounding(recorder.stop());
        EXPECT_EQ(stream->underruns(), 0u) << "the output ran dry: the recording has a gap";
        EXPECT_EQ(stream->failure(), "");
        if (sounding.size() < 2 * SkipFrames)
            return {};
        return {sounding.begin() + 2 * SkipFrames, sounding.end()};
    }

    static std::vector<double> First(const std::vector<double>& x, double seconds)
    {
        const auto frames = std::min(x.size(), static_cast<std::size_t>(seconds * Rate));
        return {x.begin(), x.begin() + static_cast<std::ptrdiff_t>(frames)};
    }

    QTemporaryDir dir;
};

GeneratorSettings Tones(Waveform left, double leftHz, Waveform right, double rightHz, double dbfs)
{
    GeneratorSettings s;
    s.outputOn = true;
    s.left = {true, left, leftHz, dbfs};
    s.right = {true, right, rightHz, dbfs};
    return s;
}

/// The worst alias of a band-limited wave: the strongest component between
/// its harmonics, up to half the frame rate, in dBc.
void ExpectNoAliases(const std::vector<double>& x, double hz, const char* what)
{
    double at = 0.0;
    EXPECT_LE(tone::PowerSpectrum(x, Rate).worstSpurDbc(hz, Rate / 2, &at), -90.0) << what << ", at " << at << " Hz";
}

/// Octave bands from 20 Hz to 20 kHz: the log2 of each band's middle and
/// its mean density in dB.
void OctaveBands(const std::vector<double>& x, std::vector<double>& octave, std::vector<double>& densityDb)
{
    const tone::NoiseSpectrum spectrum(x, Rate);
    for (double low = 20.0; low < 20000.0; low *= 2) {
        const double high = std::min(2 * low, 20000.0);
        octave.push_back(std::log2(std::sqrt(low * high)));
        densityDb.push_back(spectrum.bandDensityDb(low, high));
    }
}

} // namespace

// 1234.56 Hz for 10 s: a phase accumulator that drifted or rounded the
// frequency would be off by more than 0.01 Hz. At -1 dBFS with 16-bit TPDF
// dither the sine is pure to the dither. The Right output's square, in the
// same recording, has nothing between its harmonics.
TEST_F(GeneratorSoundTest, TheSineIsExactAndPureAndTheSquareHasNoAliases)
{
    const std::vector<std::int16_t> recorded =
        Play(Tones(Waveform::Sine, 1234.56, Waveform::Square, 3000.0, -1.0), 10.5);
    ASSERT_GE(recorded.size(), static_cast<std::size_t>(2 * 10 * Rate)) << "less than 10 s recorded";
    const std::vector<double> sine = First(tone::Channel(recorded, 0), 10.0);
    EXPECT_NEAR(tone::EstimateFrequency(sine, Rate), 1234.56, 0.01);
    EXPECT_LE(tone::ThdPlusNDb(sine, Rate), -90.0);
    const tone::PowerSpectrum spectrum(sine, Rate);
    for (int k = 2; k * 1234.56 < 20000.0; ++k)
        EXPECT_LE(spectrum.relativeDb(k * 1234.56, 1234.56), -110.0) << "harmonic " << k;
    // The level: a peak of 32766 at 0 dBFS.
    EXPECT_NEAR(tone::FitTone(sine, 1234.56, Rate).amplitude, 32766 * std::pow(10.0, -1.0 / 20), 3.0);

    ExpectNoAliases(First(tone::Channel(recorded, 1), 4.0), 3000.0, "square at 3000 Hz");
}

TEST_F(GeneratorSoundTest, TriangleAndSawtoothHaveNoAliases)
{
    const std::vector<std::int16_t> recorded =
        Play(Tones(Waveform::Triangle, 7777.0, Waveform::Sawtooth, 1234.56, -1.0), 2.5);
    ASSERT_GE(recorded.size(), static_cast<std::size_t>(2 * 2 * Rate));
    ExpectNoAliases(First(tone::Channel(recorded, 0), 2.0), 7777.0, "triangle at 7777 Hz");
    ExpectNoAliases(First(tone::Channel(recorded, 1), 2.0), 1234.56, "sawtooth at 1234.56 Hz");
}

// White noise flat within 0.5 dB in octaves from 20 Hz to 20 kHz, pink
// falling 3 dB an octave, averaged over 30 s; both the very samples a
// generator of the same seed renders.
TEST_F(GeneratorSoundTest, WhiteIsFlatPinkFallsThreeDecibelsAnOctaveAndBothRepeatFromTheSeed)
{
    GeneratorSettings settings = Tones(Waveform::WhiteNoise, 1000.0, Waveform::PinkNoise, 1000.0, -20.0);
    settings.noiseSeed = 12345;
    const std::vector<std::int16_t> recorded = Play(settings, 30.5);
    ASSERT_GE(recorded.size(), static_cast<std::size_t>(2 * 30 * Rate));

    std::vector<double> octave, white, pink;
    OctaveBands(First(tone::Channel(recorded, 0), 30.0), octave, white);
    octave.clear();
    OctaveBands(First(tone::Channel(recorded, 1), 30.0), octave, pink);
    double mean = 0.0;
    for (double d : white)
        mean += d / static_cast<double>(white.size());
    for (std::size_t i = 0; i < white.size(); ++i)
        EXPECT_NEAR(white[i], mean, 0.5) << "white, octave from " << 20 * std::pow(2.0, i) << " Hz";
    EXPECT_NEAR(tone::FitLine(octave, pink).slope, -3.0, 0.3);

    // The same seed renders the same samples: find the recording's first
    // frames in a fresh generator's and compare the next ten seconds.
    SignalGenerator again;
    again.setSettings(settings);
    const std::size_t renderedFrames = static_cast<std::size_t>(3 * Rate);
    std::vector<std::int16_t> rendered(2 * renderedFrames);
    for (std::size_t done = 0; done < renderedFrames; done += 441)
        again.render(rendered.data() + 2 * done, 441);
    const std::size_t probe = 2 * 64;
    const auto found = std::search(rendered.begin(), rendered.end(), recorded.begin(), recorded.begin() + probe);
    ASSERT_NE(found, rendered.end()) << "the recording's first frames are not in the seed's sequence";
    const auto offset = static_cast<std::size_t>(found - rendered.begin());
    std::vector<std::int16_t> longer(offset + 2 * static_cast<std::size_t>(10 * Rate));
    std::copy(rendered.begin(), rendered.end(), longer.begin());
    for (std::size_t done = renderedFrames; done < longer.size() / 2; done += 441)
        again.render(longer.data() + 2 * done, std::min<std::size_t>(441, longer.size() / 2 - done));
    std::size_t differ = 0;
    for (std::size_t i = 0; i + offset < longer.size(); ++i)
        differ += longer[offset + i] != recorded[i];
    EXPECT_EQ(differ, 0u) << "samples that differ from the seed's in ten seconds";
}

// A minute of the program's own output, at its own latency, beside three
// busy loops on a machine of two cores: not one underrun, no gap in what the
// sink got. It needs the machine to itself (RUN_SERIAL).
TEST_F(GeneratorSoundTest, AMinuteBesideThreeBusyLoopsHasNoUnderrun)
{
    struct BusyLoops {
        std::vector<pid_t> pids;
        void stop()
        {
            for (pid_t pid : pids) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            pids.clear();
        }
        ~BusyLoops() { stop(); }
    } busy;
    std::unique_ptr<OutputBackend> backend = MakeSoundOutput();
    std::string error;
    std::unique_ptr<OutputStream> stream = backend->open(sink::Name, error);
    ASSERT_TRUE(stream) << error;
    SignalGenerator generator;
    generator.setSettings(Tones(Waveform::Sine, 1000.0, Waveform::SameAsLeft, 1000.0, -20.0));
    sink::Recorder recorder(dir.filePath("busy.raw").toStdString());
    ASSERT_TRUE(recorder.waitForFlow());
    // The loops from just before the output starts to the end of the minute.
    for (int i = 0; i < 3; ++i) {
        const char* argv[] = {"sh", "-c", "while :; do :; done", nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        busy.pids.push_back(pid);
    }
    ASSERT_EQ(stream->start(generator), "");
    RunUntil([] { return false; }, 60'000);
    stream->stop();
    // What the sink got is read and judged on a quiet machine.
    busy.stop();
    RunUntil([] { return false; }, 1200);
    const std::vector<std::int16_t> sounding = sink::Sounding(recorder.stop());
    EXPECT_EQ(stream->underruns(), 0u);
    EXPECT_EQ(stream->failure(), "");
    EXPECT_GE(sounding.size(), static_cast<std::size_t>(2 * 59 * Rate));
    // A 1 kHz sine at -20 dBFS is never silent for 2 ms on both channels.
    std::size_t silent = 0, gaps = 0;
    for (std::size_t n = 0; n < sounding.size() / 2; ++n) {
        silent = sounding[2 * n] == 0 && sounding[2 * n + 1] == 0 ? silent + 1 : 0;
        gaps += silent == 88;
    }
    EXPECT_EQ(gaps, 0u) << "silences of 2 ms or more in what the sink got";
}
