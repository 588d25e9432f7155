// SPDX-License-Identifier: GPL-3.0-or-later
// --measure: the command line that asks for it, and the distortion figures
// of sound files written here, which must be those the Distortion window's
// analysis reads in the same frames.

#include "DistortionSignals.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/DistortionCycle.h"
#include "analysis/DistortionTexts.h"
#include "shell/CommandLine.h"
#include "shell/HeadlessMeasure.h"

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace distortion_signals;

namespace {

// Writes 16-bit WAV files into a temporary folder, has MeasureSoundFile read them back, and
// compares the figures with what the signals were made of. The accuracy test also feeds the same
// samples straight to a DistortionCycle, so file reading and the live analysis are held to one
// result. Its parameterized class reuses the fixture's file writing and runs once for each entry
// of Signals(). The command line test at the end needs no sound file: it passes argument lists to
// ParseCommandLine and checks the action, the options and the refusal text.
class MeasureCommandTest : public testing::Test {
protected:
    // The fixture is built anew for each test and takes the folder and its files with it when
    // destroyed, so tests can reuse file names.
    QTemporaryDir dir;

    // Only joins the names, so the file need not exist; the missing file case relies on that.
    // encodeName gives the 8-bit form in which the system takes file names.
    std::string Path(const char* name) const { return QFile::encodeName(dir.filePath(QString::fromUtf8(name))).toStdString(); }

    /// Writes \a samples (interleaved, \a channels of them) as a 16-bit WAV
    /// file at \a rate.
    std::string Write(const char* name, const std::vector<std::int16_t>& samples, int channels = 2, int rate = 44100)
    {
        const std::string path = Path(name);
        // When writing, sf_open takes the rate, channel count and format from this struct, so they
        // must be set before the call.
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // An ASSERT cannot be used in a function that returns a value, so a failed open is only
        // recorded here and the check below keeps the null handle from being written to.
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file) {
            // Counts single samples, not frames: a stereo record of 32768 frames is 65536 items.
            EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                      static_cast<sf_count_t>(samples.size()));
            // Closing completes the file, so it must happen before the path is handed to a reader.
            sf_close(file);
        }
        return path;
    }
};

/// The texts the Distortion window shows of \a figures, in dBFS.
std::array<std::string, DistortionRows> Shown(const DistortionFigures& figures)
{
    // Comparing texts finds a difference only where it changes what is displayed.
    DistortionTexts texts;
    texts.set(figures, LevelScale::Dbfs, 1.0);
    return texts.rows;
}

/// 1 kHz at \a amplitude, continuous from frame \a start on.
std::int16_t ToneSample(long frame, double amplitude, double hz = 1000.0)
{
    // The phase comes from the frame number alone, so the tone runs on smoothly from record to
    // record. Frame 0 at amplitude 16384 gives 16384 * sin(0.3) = 4841.8, rounded to 4842.
    // Amplitudes up to 32767 fit the 16 bits.
    return static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * Pi * hz * frame / Rate + 0.3)));
}

} // namespace

// Every signal of the accuracy table written to a file and read back: the
// figures the analysis must read, and the very figures the Distortion
// window's cycle reads in the same frames.
class MeasureAccuracy : public MeasureCommandTest, public testing::WithParamInterface<Signal> {
};

TEST_P(MeasureAccuracy, ReadsWhatTheSignalWasMadeWithAsTheWindowDoes)
{
    const Signal& signal = GetParam();
    // A little more than a record: only the first 32768 frames count.
    const std::vector<std::int16_t> samples = Interleaved(signal, Frames + 1000);
    const SoundFileFigures measured = MeasureSoundFile(Write("signal.wav", samples), 0.0, false);
    ASSERT_EQ(measured.error, "");
    EXPECT_EQ(measured.blocks, 1);
    EXPECT_EQ(measured.what, "32768 frames from 0.00 s");
    {
        SCOPED_TRACE("CH1");
        signal.check(measured.channels[0]);
    }
    {
        SCOPED_TRACE("CH2");
        // This check is not handed the signal, so it asks the same of CH2 for each entry of the
        // table.
        CheckOtherChannel(measured.channels[1]);
    }

    DistortionCycle cycle;
    // Two values per frame; this drops the 1000 extra frames, so the cycle gets just the record
    // measured from the file.
    const std::vector<std::int16_t> record(samples.begin(), samples.begin() + 2 * Frames);
    // Feeds the record in buffers as the analysis takes them; std::min shortens a last partial
    // buffer so that nothing is read past the end.
    for (int first = 0; first < Frames; first += AnalysisBufferFrames)
        cycle.feed(record.data() + 2 * first, std::min(AnalysisBufferFrames, Frames - first));
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(Shown(measured.channels[static_cast<std::size_t>(channel)]), Shown(cycle.figures(channel)));
        // Exact equality of doubles, with no tolerance: PCM_16 keeps the samples unchanged, so
        // both ways must do the same arithmetic. Reordering a sum on one side only can break this.
        EXPECT_EQ(measured.channels[static_cast<std::size_t>(channel)].thdNDb(), cycle.figures(channel).thdNDb());
    }
}

// The signal's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, MeasureAccuracy, testing::ValuesIn(Signals()),
                         [](const testing::TestParamInfo<Signal>& info) { return info.param.name; });

// --from starts the record later; --all averages every whole record from
// there on. Three records of a 1 kHz tone at three levels, and a part of a
// fourth, which is left out.
TEST_F(MeasureCommandTest, FromAndAllChooseTheRecords)
{
    // The fourth level is the loudest, so a partial record let into the average would show in both
    // level and peak.
    const double amplitudes[] = {16384.0, 8192.0, 4096.0, 30000.0};
    // 108304 frames. Starting at 0.5 s skips 22050 and leaves 86254, which is two records and a
    // remainder.
    const int frames = 3 * Frames + 10000;
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        // Integer division picks the level: frame 32767 still gives entry 0, frame 32768 entry 1,
        // and frames from 98304 on entry 3.
        samples[2 * static_cast<std::size_t>(n)] = ToneSample(n, amplitudes[n / Frames]);
        // CH2: 500 Hz for the first second, 2 kHz after it.
        samples[2 * static_cast<std::size_t>(n) + 1] = ToneSample(n, 8000.0, n < 44100 ? 500.0 : 2000.0);
    }
    const std::string path = Write("levels.wav", samples);
    // Power relative to a full-scale sine, whose mean square is 32768^2 / 2. Amplitude 16384 gives
    // (1/2)^2 = 0.25.
    const auto levelDb = [](const DistortionFigures& f) { return Db(f.fundamentalPower / (32768.0 * 32768.0 / 2)); };

    const SoundFileFigures first = MeasureSoundFile(path, 0.0, false);
    ASSERT_EQ(first.error, "");
    EXPECT_NEAR(levelDb(first.channels[0]), Db(0.25), 0.01);
    // CH2 changes tone at frame 44100, inside the second record, so the first holds 500 Hz alone
    // and the third 2 kHz alone.
    EXPECT_NEAR(first.channels[1].frequencyHz, 500.0, 0.001);

    // From frame 65536 (1.486 s): the third record's level, CH2 at 2 kHz.
    const SoundFileFigures later = MeasureSoundFile(path, 2.0 * Frames / Rate, false);
    ASSERT_EQ(later.error, "");
    EXPECT_EQ(later.what, "32768 frames from 1.49 s");
    EXPECT_NEAR(levelDb(later.channels[0]), Db(1.0 / 64), 0.01);
    EXPECT_NEAR(later.channels[1].frequencyHz, 2000.0, 0.001);

    const SoundFileFigures all = MeasureSoundFile(path, 0.0, true);
    ASSERT_EQ(all.error, "");
    EXPECT_EQ(all.blocks, 3);
    EXPECT_EQ(all.what, "the average of 3 blocks of 32768 frames from 0.00 s");
    // Records are averaged as power, not as decibels: (1/4 + 1/16 + 1/64) / 3 = 0.109 of full
    // scale, while averaging decibels would give the second record's 1/16.
    const double mean = (16384.0 * 16384 + 8192.0 * 8192 + 4096.0 * 4096) / 2 / 3;
    EXPECT_NEAR(levelDb(all.channels[0]), Db(mean / (32768.0 * 32768.0 / 2)), 0.01);
    EXPECT_NEAR(all.channels[0].frequencyHz, 1000.0, 0.001);
    // The peak is the highest of the three records, not the fourth's.
    EXPECT_NEAR(all.channels[0].peak, 16384.0, 1.0);

    // From 0.5 s two whole records are left.
    EXPECT_EQ(MeasureSoundFile(path, 0.5, true).blocks, 2);
}

TEST_F(MeasureCommandTest, AMonoFileOnBothChannelsAndAnotherRateConverted)
{
    std::vector<std::int16_t> mono(Frames + 100);
    for (std::size_t n = 0; n < mono.size(); ++n)
        mono[n] = ToneSample(static_cast<long>(n), 16384.0);
    const SoundFileFigures both = MeasureSoundFile(Write("mono.wav", mono, 1), 0.0, false);
    ASSERT_EQ(both.error, "");
    EXPECT_EQ(Shown(both.channels[0]), Shown(both.channels[1]));
    EXPECT_NEAR(both.channels[0].frequencyHz, 1000.0, 0.001);

    // 1 s at 48 kHz of 1 kHz: 44100 frames once converted.
    std::vector<std::int16_t> fast(2 * 48000);
    // Divides by 48000 rather than Rate, which is why ToneSample does not serve here.
    for (int n = 0; n < 48000; ++n)
        fast[2 * static_cast<std::size_t>(n)] = fast[2 * static_cast<std::size_t>(n) + 1] =
            static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2 * Pi * 1000.0 * n / 48000.0)));
    const SoundFileFigures converted = MeasureSoundFile(Write("fast.wav", fast, 2, 48000), 0.0, false);
    ASSERT_EQ(converted.error, "");
    // Were the file's rate ignored, the tone would read 1000 * 44100 / 48000 = 918.75 Hz. The
    // tolerances are wider than for unconverted files, as conversion computes new samples.
    EXPECT_NEAR(converted.channels[0].frequencyHz, 1000.0, 0.01);
    EXPECT_NEAR(Db(converted.channels[0].fundamentalPower / (32768.0 * 32768.0 / 2)), Db(0.25), 0.05);
}

TEST_F(MeasureCommandTest, SaysWhyAFileCannotBeMeasured)
{
    std::vector<std::int16_t> exact(2 * static_cast<std::size_t>(Frames));
    for (int n = 0; n < Frames; ++n)
        exact[2 * static_cast<std::size_t>(n)] = ToneSample(n, 1000.0);
    const std::string whole = Write("exact.wav", exact);
    // Two values are one frame, so the short file has 32767 frames.
    exact.resize(exact.size() - 2);
    const std::string shortOne = Write("short.wav", exact);
    {
        // The extension is that of a sound file, so the refusal has to come from the content. The
        // enclosing block closes the file, and so flushes it, before it is measured.
        QFile text(dir.filePath(QStringLiteral("notes.wav")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a sound file at all\n");
    }

    EXPECT_EQ(MeasureSoundFile(whole, 0.0, false).error, "") << "exactly one record is enough";
    EXPECT_EQ(MeasureSoundFile(whole, 0.0, true).blocks, 1);
    // The whole file lasts 0.74 s: a start at 0.5 s lies inside it but leaves only 10718 frames,
    // while 10 s lies beyond its end.
    const struct {
        const char* name;
        std::string path;
        double from;
        const char* reason;
    } cases[] = {
        {"missing", Path("missing.wav"), 0.0, "No such file"},
        {"a folder", Path(""), 0.0, ""},
        {"not sound", Path("notes.wav"), 0.0, ""},
        {"one frame short", shortOne, 0.0, "fewer than 32768 frames"},
        {"from near the end", whole, 0.5, "from 0.50 s"},
        {"from past the end", whole, 10.0, "from 10.00 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFileFigures figures = MeasureSoundFile(c.path, c.from, false);
        EXPECT_NE(figures.error, "");
        EXPECT_NE(figures.error.find(c.reason), std::string::npos) << figures.error;
        EXPECT_EQ(figures.blocks, 0);
    }
}

TEST(MeasureCommandLineTest, MeasureAndItsOptions)
{
    using A = CommandLine::Action;
    // The file, from, all and json columns are compared only in rows whose action is Measure.
    const struct {
        QStringList args;
        A action;
        QString file;
        double from;
        bool all, json;
        QString refusal;
    } cases[] = {
        {{"--measure", "a b.wav"}, A::Measure, "a b.wav", 0.0, false, false, {}},
        {{"--measure=x.flac", "--json"}, A::Measure, "x.flac", 0.0, false, true, {}},
        {{"--all", "--measure", "x.wav", "--from", "1.25"}, A::Measure, "x.wav", 1.25, true, false, {}},
        {{"--measure", "x.wav", "--help"}, A::ShowHelp, {}, 0.0, false, false, {}},
        {{"--measure", "x.wav", "--demo"}, A::Refuse, {}, 0.0, false, false, "takes none of --input"},
        {{"--play", "y.wav", "--measure", "x.wav"}, A::Refuse, {}, 0.0, false, false, "takes none of"},
        {{"--measure"}, A::Refuse, {}, 0.0, false, false, "Missing value after '--measure'"},
        {{"--measure", "x.wav", "--from", "-1"}, A::Refuse, {}, 0.0, false, false, "--from needs"},
        {{"--measure", "x.wav", "--from", "soon"}, A::Refuse, {}, 0.0, false, false, "not 'soon'"},
        {{"--json"}, A::Refuse, {}, 0.0, false, false, "--json goes with --measure"},
        {{"--demo", "--all"}, A::Refuse, {}, 0.0, false, false, "--all goes with --measure"},
        {{"--from", "2"}, A::Refuse, {}, 0.0, false, false, "--from goes with --measure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The program name comes first, as in argv.
        const CommandLine line = ParseCommandLine(QStringList{"ostrel"} + c.args);
        ASSERT_EQ(line.action, c.action) << line.text.toStdString();
        if (c.action == A::Measure) {
            EXPECT_EQ(line.measureFile, c.file);
            EXPECT_EQ(line.measureFrom, c.from);
            EXPECT_EQ(line.measureAll, c.all);
            EXPECT_EQ(line.measureJson, c.json);
        }
        // A default QString is contained in any text, so rows without a refusal pass here.
        EXPECT_TRUE(line.text.contains(c.refusal)) << line.text.toStdString();
    }
    const QString help = ParseCommandLine({"ostrel", "--help"}).text;
    for (const char* option : {"--measure <file>", "--from <value>", "--all", "--json"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}
