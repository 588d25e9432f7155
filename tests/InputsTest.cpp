// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the inputs it chooses: a sound file, the built-in
// signal and a PortAudio device by name, each behind the capture layer.

#include "WorkDirFixture.h"
#include "capture/DemoWaveIn.h"
#include "capture/FileWaveIn.h"
#include "capture/SoundFileReader.h"
#include "support/LoopTicks.h"
#include "support/RemovedAtEnd.h"
#include "support/ScriptedWaveIn.h"
#include "capture/UWavein.h"
#include "calibration/CalGlobals.h"
#include "cycle/CycleGlobals.h"
#include "shell/CommandLine.h"
#include "shell/InputChoice.h"
#include "shell/InputNotice.h"
#include "shell/MainUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// --- Command line -----------------------------------------------------------

TEST(CommandLineTest, ReadsEachOptionAndRefusesWhatItCannotUse)
{
    using A = CommandLine::Action;
    using I = CommandLine::Input;
    struct Case {
        QStringList args;
        A action;
        I input;
        QString value;    // the device name or file
        QString textPart; // in the help, version or refusal text
    };
    const Case cases[] = {
        {{}, A::Run, I::Default, {}, {}},
        {{"--help"}, A::ShowHelp, I::Default, {}, "--list-inputs"},
        {{"-h"}, A::ShowHelp, I::Default, {}, "in any case"},
        {{"--demo", "--help"}, A::ShowHelp, I::Default, {}, "Usage: ostrel"},
        {{"--version"}, A::ShowVersion, I::Default, {}, "Ostrel 1.01 (5 May 2003)"},
        {{"--list-inputs"}, A::ListInputs, I::Default, {}, {}},
        {{"--input", "USB Mic"}, A::Run, I::Device, "USB Mic", {}},
        {{"--input=usb"}, A::Run, I::Device, "usb", {}},
        {{"--play", "a b.wav"}, A::Run, I::File, "a b.wav", {}},
        {{"--demo"}, A::Run, I::Demo, {}, {}},
        // Qt's own options are left to QApplication.
        {{"-platform", "offscreen", "-style=fusion", "--demo"}, A::Run, I::Demo, {}, {}},
        {{"--demo", "--play", "a.wav"}, A::Refuse, I::Default, {}, "only one of --input, --play and --demo"},
        {{"--input", "x", "--demo"}, A::Refuse, I::Default, {}, "only one of"},
        {{"--input", "x", "--play", "a.wav"}, A::Refuse, I::Default, {}, "only one of"},
        {{"--bogus"}, A::Refuse, I::Default, {}, "Unknown option 'bogus'"},
        {{"--play"}, A::Refuse, I::Default, {}, "Missing value after '--play'"},
        {{"--input", ""}, A::Refuse, I::Default, {}, "--input needs"},
        {{"stray.wav"}, A::Refuse, I::Default, {}, "Unexpected argument 'stray.wav'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"/usr/bin/ostrel"} + c.args);
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        EXPECT_EQ(line.input, c.input);
        EXPECT_EQ(line.input == I::File ? line.playFile : line.inputName, c.value);
        EXPECT_TRUE(line.text.contains(c.textPart)) << line.text.toStdString();
    }
}

TEST(CommandLineTest, TheFileNameIsTakenByteForByte)
{
    // "café.wav" in Latin-1: not valid UTF-8, still a valid file name.
    const std::string latin1 = "caf\xe9.wav";
    const struct {
        std::vector<std::string> args;
        std::string value;
    } cases[] = {
        {{"ostrel", "--play", latin1}, latin1},
        {{"ostrel", "-play", latin1}, latin1},
        {{"ostrel", "--play=" + latin1}, latin1},
        {{"ostrel", "--play", "first.wav", "--play", latin1}, latin1},
        {{"ostrel", "--input", "x"}, ""},
        {{"ostrel", "--", "--play", latin1}, ""},
        {{"ostrel", "--play"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawOptionValue(c.args, "play"), c.value);

    // The file, made by the bytes of its name, plays by them.
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path()).toStdString() + "/" + latin1;
    const RemovedAtEnd removed(path);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr);
    const short frame[2] = {100, -100};
    ASSERT_EQ(sf_writef_short(sound, frame, 1), 1);
    sf_close(sound);
    const std::vector<std::string> argv{"ostrel", "--play", path};
    CommandLine line = ParseCommandLine(QStringList{"ostrel", "--play", QString::fromLocal8Bit(path.c_str())});
    ASSERT_EQ(line.input, CommandLine::Input::File);
    line.playFileBytes = RawOptionValue(argv, "play");
    ScriptedWaveIn devices;
    InputChoice choice(&devices);
    EXPECT_EQ(choice.Install(line), QString());
}

TEST(CommandLineTest, HelpListsEveryOptionButHidesQtsOwn)
{
    const QString help = ParseCommandLine({"ostrel", "--help"}).text;
    for (const char* option : {"--help", "--version", "--list-inputs", "--input <name>", "--play <file>", "--demo"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(help.contains("platform"));
    EXPECT_FALSE(help.contains("<executable_name>"));
}

// --- Device by name ---------------------------------------------------------

TEST(InputChoiceTest, FindsTheFirstDeviceWhoseNameContainsTheTextInAnyCase)
{
    const std::vector<InputDevice> devices = {
        {"0", "HDA Intel PCH: ALC3246 Analog (hw:0,0)", "ALSA, 2 channels", false},
        {"4", "USB Audio CODEC: Line (hw:1,0)", "ALSA, 2 channels", false},
        {"7", "pulse", "ALSA, 32 channels", false},
        {"8", "default", "ALSA, 32 channels", true},
        {"monitor", "Monitor of Test Sink", "", false},
    };
    const std::pair<const char*, int> cases[] = {
        {"alc3246", 0}, {"HW:1", 1}, {"Pulse", 2}, {"hw:", 0}, {"default", 3}, {"a", 0}, {"no such", -1},
    };
    for (const auto& [name, position] : cases)
        EXPECT_EQ(InputChoice::FindDevice(devices, QString::fromLatin1(name)), position) << name;
    EXPECT_EQ(InputChoice::FindDevice({}, "pulse"), -1);

    const QStringList lines = InputChoice::DeviceList(devices).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "  USB Audio CODEC: Line (hw:1,0)  (ALSA, 2 channels)");
    EXPECT_EQ(lines[3], "  default  (ALSA, 32 channels)  [default]");
    EXPECT_EQ(lines[4], "  Monitor of Test Sink");
    EXPECT_TRUE(InputChoice::DeviceList({}).contains("no sound input devices"));
}

// A PulseAudio server's sources: found by what people read first, else by
// the server's own name for them.
TEST(InputChoiceTest, FindsASourceByItsDescriptionElseByTheServersName)
{
    const std::vector<InputDevice> sources = {
        {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo",
         "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor, monitor", false},
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo",
         "alsa_input.pci-0000_00_1f.3.analog-stereo", true},
        {"alsa_input.usb-0d8c_USB_Sound_Device-00.mono-fallback", "USB Sound Device Mono",
         "alsa_input.usb-0d8c_USB_Sound_Device-00.mono-fallback", false},
        {"remote", "Tunnel to 192.0.2.7/analog-input", "remote", false},
    };
    const std::pair<const char*, int> cases[] = {
        {"built-in audio", 0}, // the monitor comes first in the server's order
        {"usb sound", 2},      // by the description
        {"alsa_input", 1},     // in no description: by the server's name
        {"0D8C", 2},           // any case
        {"remote", 3},         // "Tunnel to ..." does not say it, the name does
        {"analog", 0},         // a description first, though a name says it too
        {"no such", -1},
    };
    for (const auto& [name, position] : cases)
        EXPECT_EQ(InputChoice::FindDevice(sources, QString::fromLatin1(name)), position) << name;
}

TEST(InputChoiceTest, InstallsTheChosenBackendForItsLifeAndRefusesABadFile)
{
    ScriptedWaveIn before;
    ScriptedWaveIn devices;
    WaveInBackend* previous = SetWaveInBackend(&before);
    {
        CommandLine line;
        line.input = CommandLine::Input::Demo;
        InputChoice choice(&devices);
        EXPECT_TRUE(choice.Install(line).isEmpty());
        EXPECT_TRUE(choice.IsDemo());
        EXPECT_NE(dynamic_cast<DemoWaveIn*>(&CurrentWaveInBackend()), nullptr);
    }
    EXPECT_EQ(&CurrentWaveInBackend(), &before) << "the choice ends with its object";
    {
        CommandLine line;
        line.input = CommandLine::Input::File;
        line.playFile = QStringLiteral("/no/such/file.wav");
        InputChoice choice(&devices);
        const QString refused = choice.Install(line);
        EXPECT_TRUE(refused.contains("/no/such/file.wav")) << refused.toStdString();
        EXPECT_FALSE(choice.IsDemo());
        EXPECT_EQ(&CurrentWaveInBackend(), &before) << "a refusal installs nothing";
    }
    SetWaveInBackend(previous);
}

// --- Sound files --------------------------------------------------------------

/// A test signal as a function of time: channel, seconds -> raw value.
using Signal = std::function<double(int, double)>;

double Tone(int channel, double t)
{
    switch (channel) {
    case 0: return 8000 * std::sin(2 * std::numbers::pi * 441 * t);
    case 1: return -5000 * std::sin(2 * std::numbers::pi * 882 * t + 0.5);
    default: return 30000; // a third channel, which must not be heard
    }
}

bool WriteSound(const QString& path, int format, int channels, int rate, int frames, const Signal& signal)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples;
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<short>(std::lround(signal(c, static_cast<double>(n) / rate))));
    }
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

/// Sets the sample rate a WAV file's header gives (and its bytes a second
/// to match), as a crafted file may.
void SetWavRate(const QString& path, std::uint32_t rate)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray header = file.read(36);
    ASSERT_TRUE(header.startsWith("RIFF") && header.mid(12, 4) == "fmt ");
    const std::uint16_t blockAlign = static_cast<std::uint8_t>(header[32]) | static_cast<std::uint8_t>(header[33]) << 8;
    const std::uint32_t values[2] = {rate, rate * blockAlign};
    for (int k = 0; k < 2; ++k) {
        char bytes[4];
        for (int b = 0; b < 4; ++b)
            bytes[b] = static_cast<char>(values[k] >> (8 * b) & 0xFF);
        file.seek(24 + 4 * k);
        file.write(bytes, 4);
    }
}

/// The whole of a sound file as the scope reads it: stereo at 44100 Hz.
std::vector<std::int16_t> ReadWhole(const QString& path)
{
    SoundFileReader reader;
    EXPECT_EQ(reader.open(QFile::encodeName(path).toStdString()), "");
    std::vector<std::int16_t> samples;
    std::int16_t piece[2 * 1000];
    while (const std::size_t n = reader.read(piece, 1000))
        samples.insert(samples.end(), piece, piece + 2 * n);
    EXPECT_EQ(reader.error(), "");
    return samples;
}

TEST(FileWaveInTest, LoadsAnyFileAsStereoAt44100Hz)
{
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        int frames;
        std::size_t expectedFrames;
    };
    const Case cases[] = {
        {"mono-22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050, 44100},
        {"stereo-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410, 4410},
        {"three-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, 1000, 1000},
        {"stereo-48000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 9600, 8820},
        {"stereo-384000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 384000, 38400, 4410},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteSound(path, c.format, c.channels, c.rate, c.frames, Tone));
        FileWaveIn file;
        EXPECT_EQ(file.deviceCount(), 0u) << "no device before a file is loaded";
        ASSERT_EQ(file.load(QFile::encodeName(path).toStdString()), "");
        EXPECT_EQ(file.deviceCount(), 1u);
        const std::vector<std::int16_t> samples = ReadWhole(path);
        const std::size_t frameCount = samples.size() / 2;
        const bool converted = c.rate != FileWaveIn::Rate;
        // The converter may end a frame or two either side of the exact length.
        EXPECT_NEAR(static_cast<double>(frameCount), static_cast<double>(c.expectedFrames), converted ? 2 : 0);
        const int right = c.channels > 1 ? 1 : 0;
        int wrong = 0;
        // Away from the ends, where the converter's filter has no full window.
        const std::size_t margin = converted ? 100 : 0;
        for (std::size_t n = margin; n + margin < frameCount; ++n) {
            const double t = static_cast<double>(n) / FileWaveIn::Rate;
            const double tolerance = converted ? 20 : 0.5;
            wrong += std::abs(samples[2 * n] - Tone(0, t)) > tolerance;
            wrong += std::abs(samples[2 * n + 1] - Tone(right, t)) > tolerance;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(FileWaveInTest, RefusesWhatItCannotPlayWithAReasonAndKeepsTheSoundItHad)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.wav");
    ASSERT_TRUE(WriteSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 500, Tone));
    const QString empty = dir.filePath("empty.wav");
    ASSERT_TRUE(WriteSound(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0, Tone));
    const QString text = dir.filePath("notes.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are not sounds.\n");
    }
    // Rates above 384 kHz would take the window thread's whole time to
    // convert: 384001 Hz, and the 11289600 Hz of a crafted header.
    const QString fast = dir.filePath("fast.wav");
    const QString crafted = dir.filePath("crafted.wav");
    ASSERT_TRUE(WriteSound(fast, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 384001, 38400, Tone));
    ASSERT_TRUE(WriteSound(crafted, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410, Tone));
    SetWavRate(crafted, 11289600);
    // A FIFO with no writer would hold an ordinary open for ever.
    const QString fifo = dir.filePath("fifo.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const std::pair<QString, const char*> cases[] = {
        {dir.filePath("missing.wav"), "No such file"},
        {text, "ormat"},
        {empty, "holds no sound"},
        {dir.path(), "not a regular file"},
        {fifo, "not a regular file"},
        {fast, "its sample rate of 384001 Hz is above 384000 Hz"},
        {crafted, "its sample rate of 11289600 Hz is above 384000 Hz"},
    };
    FileWaveIn file;
    ASSERT_EQ(file.load(QFile::encodeName(good).toStdString()), "");
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        const std::string refused = file.load(QFile::encodeName(path).toStdString());
        EXPECT_NE(refused.find("Cannot play the sound file \"" + path.toStdString() + "\": "), std::string::npos)
            << refused;
        EXPECT_NE(refused.find(reason), std::string::npos) << refused;
        EXPECT_EQ(file.path(), QFile::encodeName(good).toStdString());
        EXPECT_EQ(file.deviceCount(), 1u);
    }
}

/// A FLAC file of \a seconds of the tone whose middle is overwritten, so
/// that its decoder loses its way there.
QString WriteDamagedFlac(const QTemporaryDir& dir, double seconds)
{
    const QString path = dir.filePath("damaged.flac");
    EXPECT_TRUE(WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, static_cast<int>(seconds * 44100), Tone));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    file.seek(size / 2);
    file.write(QByteArray(static_cast<int>(size / 8), '\x55'));
    return path;
}

TEST(SoundFileReaderTest, ADamagedFileIsReadUpToTheDamageAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = WriteDamagedFlac(dir, 2.0);
    SoundFileReader reader;
    ASSERT_EQ(reader.open(QFile::encodeName(path).toStdString()), "");
    EXPECT_DOUBLE_EQ(reader.seconds(), 2.0);
    std::vector<std::int16_t> piece(2 * 4410);
    std::size_t frames = 0;
    while (const std::size_t n = reader.read(piece.data(), 4410))
        frames += n;
    EXPECT_GT(frames, 20000u) << "what comes before the damage is read";
    EXPECT_LT(frames, 66150u) << "the damage is not read past";
    EXPECT_FALSE(reader.error().empty());
    EXPECT_NEAR(reader.secondsRead(), frames / 44100.0, 0.1);
    // From the start again, the same.
    reader.rewind();
    EXPECT_TRUE(reader.error().empty());
    EXPECT_EQ(reader.read(piece.data(), 4410), 4410u);
}

TEST(SoundFileReaderTest, HoldsOnlyAFewThousandFramesOfALongFile)
{
    // An hour of silence as a sparse WAV file: a reader that read it whole
    // would take 635 MB; this one reads its start and its end at once.
    QTemporaryDir dir;
    const QString path = dir.filePath("hour.wav");
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1, Tone));
    {
        // Grow the data chunk to 3599 s of zeros without writing them.
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_RDWR, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(sf_seek(file, 3599LL * 44100 - 1, SEEK_SET), 3599LL * 44100 - 1);
        const short zero[2] = {0, 0};
        ASSERT_EQ(sf_writef_short(file, zero, 1), 1);
        sf_close(file);
    }
    FileWaveIn input;
    ASSERT_EQ(input.load(QFile::encodeName(path).toStdString()), "");
    SoundFileReader reader;
    ASSERT_EQ(reader.open(QFile::encodeName(path).toStdString()), "");
    EXPECT_NEAR(reader.seconds(), 3599, 0.01);
    std::int16_t piece[2 * 1000];
    EXPECT_EQ(reader.read(piece, 1000), 1000u);
}

// --- Paced delivery through the recorder -------------------------------------

/// Installs a backend for one scope.
class BackendInstalled {
public:
    explicit BackendInstalled(WaveInBackend* backend) : m_previous(SetWaveInBackend(backend)) {}
    ~BackendInstalled() { SetWaveInBackend(m_previous); }
    BackendInstalled(const BackendInstalled&) = delete;
    BackendInstalled& operator=(const BackendInstalled&) = delete;

private:
    WaveInBackend* m_previous;
};

/// Stands in for the main window: takes each full buffer the way the buffer
/// cycle does (counts it, queues the next) and keeps its samples.
class Receiver : public QObject {
public:
    TWaveIn* recorder = nullptr;
    std::vector<WAVEHDR*> headers;
    std::vector<DWORD> bytesRecorded; // as each buffer arrived
    std::vector<std::int16_t> samples;
    bool event(QEvent* e) override
    {
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        // Buffers a stop hands back are not data.
        if (!recorder || !recorder->Recording)
            return true;
        WAVEHDR* header = static_cast<WimDataEvent*>(e)->header();
        headers.push_back(header);
        bytesRecorded.push_back(header->dwBytesRecorded);
        const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
        samples.insert(samples.end(), data, data + header->dwBytesRecorded / 2);
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

void SetProgramFormat(TWaveIn& recorder, WORD channels = 2, DWORD rate = 44100)
{
    WAVEFORMATEX* format = recorder.Format;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = channels;
    format->nSamplesPerSec = rate;
    format->wBitsPerSample = 16;
    format->nBlockAlign = static_cast<WORD>(channels * 2);
    format->nAvgBytesPerSec = rate * channels * 2;
}

TEST(PacedInputTest, DeliversFullBuffersInOrderAtThePaceOfRealTimeAndLoops)
{
    // A sound file shorter than a buffer, so that it loops within each one.
    QTemporaryDir dir;
    const QString path = dir.filePath("short.wav");
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1000, Tone));
    FileWaveIn file;
    ASSERT_EQ(file.load(QFile::encodeName(path).toStdString()), "");
    const std::vector<std::int16_t> sound = ReadWhole(path);
    ASSERT_EQ(sound.size(), 2000u);
    DemoWaveIn demo;

    struct Case {
        const char* name;
        WaveInBackend* backend;
        std::function<std::pair<std::int16_t, std::int16_t>(std::size_t)> frame; // expected frame n
    };
    const Case cases[] = {
        {"demo", &demo,
         [](std::size_t n) {
             std::int16_t frame[2];
             DemoWaveIn::Render(n, frame, 1);
             return std::pair{frame[0], frame[1]};
         }},
        {"file", &file,
         [&sound](std::size_t n) {
             const std::size_t k = n % 1000;
             return std::pair{sound[2 * k], sound[2 * k + 1]};
         }},
    };
    // As many buffers as a recorder takes, 0.8 s: room for what the late
    // ticks of a slow build catch up on at once.
    constexpr int Buffers = TWaveIn::MaxBuffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendInstalled installed(c.backend);
        Receiver window;
        TWaveIn recorder(&window, 17640, Buffers);
        window.recorder = &recorder;
        SetProgramFormat(recorder);
        QElapsedTimer clock;
        clock.start();
        LoopTicks ticks;
        recorder.Open();
        ASSERT_TRUE(recorder.Start()) << recorder.LastError;
        // A second of input within two seconds' ticks: at least half the pace
        // of real time, however slow the build or busy the machine.
        EXPECT_TRUE(ticks.runUntil([&] { return window.headers.size() >= 10; }, 2000 / LoopTicks::IntervalMs))
            << window.headers.size() << " buffers";
        const qint64 elapsedMs = clock.elapsed();
        recorder.Stop();
        QCoreApplication::sendPostedEvents(&window);

        EXPECT_EQ(recorder.LastError, "");
        // And never more than real time allows: a buffer is full once its
        // 100 ms have passed.
        const auto count = static_cast<qint64>(window.headers.size());
        EXPECT_LE(count, elapsedMs / 100);
        for (std::size_t k = 0; k < window.headers.size(); ++k) {
            EXPECT_EQ(window.headers[k], recorder.Headers[k % Buffers]) << "ring order, buffer " << k;
            EXPECT_EQ(window.bytesRecorded[k], 17640u) << "buffer " << k;
        }
        ASSERT_EQ(window.samples.size(), window.headers.size() * 8820);
        std::size_t wrong = 0;
        for (std::size_t n = 0; n < window.samples.size() / 2; ++n) {
            const auto [left, right] = c.frame(n);
            wrong += window.samples[2 * n] != left || window.samples[2 * n + 1] != right;
        }
        EXPECT_EQ(wrong, 0u) << "every frame in order from the start";
    }
}

TEST(PacedInputTest, ATinyFileIsReadOnceAndLoopedFromWhatWasRead)
{
    // Files of one and three frames, looped: the file is read when it is
    // opened, not again at every frame (overwriting it then changes nothing).
    QTemporaryDir dir;
    const std::vector<std::vector<std::int16_t>> sounds = {{1000, -2000}, {100, -100, 200, -200, 300, -300}};
    for (const std::vector<std::int16_t>& sound : sounds) {
        const std::size_t frames = sound.size() / 2;
        SCOPED_TRACE(frames);
        const QString path = dir.filePath(QStringLiteral("tiny%1.wav").arg(frames));
        const auto fromTable = [&](int channel, double t) {
            return static_cast<double>(sound[2 * std::lround(t * 44100) + channel]);
        };
        ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, static_cast<int>(frames), fromTable));
        FileWaveIn file;
        ASSERT_EQ(file.load(QFile::encodeName(path).toStdString()), "");
        BackendInstalled installed(&file);
        Receiver window;
        TWaveIn recorder(&window, 17640, 4);
        window.recorder = &recorder;
        SetProgramFormat(recorder);
        recorder.Open();
        ASSERT_TRUE(recorder.Start()) << recorder.LastError;
        ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, static_cast<int>(frames),
                               [](int, double) { return 7.0; }));
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        recorder.Stop();
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(recorder.LastError, "");
        ASSERT_GE(window.samples.size(), 3u * 8820);
        std::size_t wrong = 0;
        for (std::size_t n = 0; n < window.samples.size() / 2; ++n) {
            const std::size_t k = n % frames;
            wrong += window.samples[2 * n] != sound[2 * k] || window.samples[2 * n + 1] != sound[2 * k + 1];
        }
        EXPECT_EQ(wrong, 0u) << "every frame the file's, in its order";
    }
}

TEST(PacedInputTest, TheBuiltInSignalIsA200mVSineOnCh1AndA100mVSquareOnCh2)
{
    std::vector<std::int16_t> second(2 * 44100);
    DemoWaveIn::Render(0, second.data(), 44100);
    int ch1Max = -32768, ch1Min = 32767, rises = 0, squareHigh = 0;
    for (std::size_t n = 0; n < 44100; ++n) {
        const std::int16_t ch1 = second[2 * n], ch2 = second[2 * n + 1];
        ch1Max = std::max<int>(ch1Max, ch1);
        ch1Min = std::min<int>(ch1Min, ch1);
        // A rising voltage is a falling value.
        rises += n > 0 && second[2 * (n - 1)] >= 0 && ch1 < 0;
        EXPECT_TRUE(ch2 == 6200 || ch2 == -6200) << n;
        squareHigh += ch2 == -6200;
    }
    EXPECT_EQ(ch1Max, 12400);
    EXPECT_EQ(ch1Min, -12400);
    EXPECT_EQ(rises, 1000) << "1 kHz";
    EXPECT_NEAR(squareHigh, 22050, 250) << "half the time high";
    std::int16_t next[2];
    DemoWaveIn::Render(44100 + 123, next, 1);
    EXPECT_EQ(next[0], second[2 * 123]) << "the signal repeats every second";
}

TEST(PacedInputTest, OnlyTheProgramsFormatIsAccepted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800, Tone));
    FileWaveIn file;
    ASSERT_EQ(file.load(QFile::encodeName(path).toStdString()), "");
    DemoWaveIn demo;
    struct Case {
        const char* name;
        WaveInBackend* backend;
        WORD channels;
        DWORD rate;
    };
    const Case cases[] = {
        {"demo mono", &demo, 1, 44100}, {"demo 48 kHz", &demo, 2, 48000},
        {"file mono", &file, 1, 44100}, {"file 8 kHz", &file, 2, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendInstalled installed(c.backend);
        Receiver window;
        TWaveIn recorder(&window, 17640, 4);
        SetProgramFormat(recorder, c.channels, c.rate);
        recorder.Open();
        EXPECT_FALSE(recorder.DeviceOpen);
        EXPECT_NE(recorder.LastError.find("does not support this recording format"), std::string::npos)
            << recorder.LastError;
    }
}

// --- The main window with the new inputs ------------------------------------

/// A main window in a private working directory.
class WindowFixture : public WorkDirFixture {};

TEST_F(WindowFixture, TheVersionOptionPrintsWhatTheAboutWindowShows)
{
    TMainForm form;
    EXPECT_EQ(VersionLine(), QStringLiteral("Ostrel %1 (%2)").arg(VersionText, VersionDate));
}

TEST_F(WindowFixture, ADemoSessionWorksAtFactorOneAndLeavesTheCalibrationFileAlone)
{
    struct Case {
        QByteArray before; // the file at start; empty: none
        QByteArray after;
    };
    const Case cases[] = {{"2.500\r\n", "2.500\r\n"}, {{}, "<missing>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        QFile::remove(dir.filePath("Ostrel.cal"));
        if (!c.before.isEmpty()) {
            QFile file(dir.filePath("Ostrel.cal"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        TMainForm form;
        form.IgnoreCalibrationFile();
        EXPECT_DOUBLE_EQ(CalFactor, 1.0);
        CalFactor = 3.0; // as a calibration in the session would
        form.close();
        EXPECT_EQ(calFile(), c.after);
    }
}

TEST_F(WindowFixture, WithoutAnyInputDeviceTheNoticeNamesTheInputsThatNeedNone)
{
    struct Case {
        UINT devices;
        bool hint;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.devices);
        device.clearFailures();
        device.setDeviceCount(c.devices);
        // With a device the start fails otherwise, so there is a notice too.
        if (c.devices > 0)
            device.failOperation("open", MMSYSERR_ALLOCATED);
        TMainForm form;
        const QString notice = form.CaptureNotice();
        EXPECT_FALSE(notice.isEmpty());
        EXPECT_EQ(notice.contains("Start Ostrel with --demo for a built-in test signal,\n"
                                  "or with --play FILE to show a sound file."),
                  c.hint)
            << notice.toStdString();
        form.close();
    }
}

TEST_F(WindowFixture, ADamagedSoundFilePlaysUpToTheDamageWithAWarningThatStays)
{
    QTemporaryDir sounds;
    const QString path = WriteDamagedFlac(sounds, 0.6);
    FileWaveIn file;
    ASSERT_EQ(file.load(QFile::encodeName(path).toStdString()), "");
    BackendInstalled installed(&file);
    TMainForm form;
    // Limits of ten seconds' ticks, only so that a fault fails rather than
    // hangs: the damage is reached within the file's 0.6 s.
    LoopTicks ticks;
    // A build too slow for real time loses input, and a line says so: that
    // line comes and goes, and is not what this test is about.
    const auto warning = [&form] {
        QString text = form.CaptureNotice();
        text.remove("\n" + InputNotice::OverrunText);
        return text;
    };
    ticks.runUntil([&] { return warning().contains("cannot be read past"); }, 500);
    const QString notice = warning();
    EXPECT_TRUE(notice.contains(QStringLiteral("The sound file \"%1\" cannot be read past").arg(path)))
        << notice.toStdString();
    EXPECT_TRUE(notice.endsWith("It is played up to there.")) << notice.toStdString();
    // Buffers go on arriving, looping what can be read; the warning stays.
    const std::int32_t done = form.WaveIn()->BuffersDone;
    EXPECT_TRUE(ticks.runUntil([&] { return form.WaveIn()->BuffersDone >= done + 3; }, 500))
        << form.WaveIn()->BuffersDone - done << " more buffers";
    EXPECT_GT(form.LastCycle().Ch1Max, 50.0) << "the tone (64.5 mV) goes on, not silence";
    EXPECT_EQ(warning(), notice);
    form.close();
}

} // namespace

namespace {

TEST_F(WindowFixture, AChangeOfInputClosesTheOldStreamThroughTheBackendThatOpenedIt)
{
    QTemporaryDir sounds;
    const QString first = sounds.filePath("first.wav");
    const QString second = sounds.filePath("second.wav");
    ASSERT_TRUE(WriteSound(first, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410, Tone));
    ASSERT_TRUE(WriteSound(second, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410, Tone));
    InputChoice choice(&device);
    choice.UseDevice({});
    TMainForm form;
    form.SetInputChoice(&choice);
    ASSERT_TRUE(device.isStarted());
    device.clearCalls();

    // The built-in signal is installed before the device's stream stops.
    form.ChangeInput([&] {
        choice.UseDemo();
        return QString();
    });
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"reset", "unprepare", "unprepare", "unprepare",
                                                        "unprepare", "close"}));
    EXPECT_TRUE(form.WaveIn()->Recording) << form.WaveIn()->LastError;

    // From one sound file to another: the first file's backend still
    // closes its stream (AddressSanitizer would see it used after it went).
    for (const QString& path : {first, second, first}) {
        form.ChangeInput([&] { return choice.UseFile(QFile::encodeName(path).toStdString()); });
        EXPECT_EQ(choice.CurrentFile(), QFile::encodeName(path).toStdString());
        EXPECT_TRUE(form.WaveIn()->Recording) << form.WaveIn()->LastError;
        EXPECT_EQ(form.CaptureNotice(), "");
    }
    form.close();
}

} // namespace
