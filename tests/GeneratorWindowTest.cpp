// SPDX-License-Identifier: GPL-3.0-or-later
// The Generator window and the output it drives, on an output backend of the
// test's own: its streams are asked for sound by a timer of the test, as a
// sound system would, and can be made to fail or run dry. Also the frequency
// slider's scale, the choice of an output device by name and the command
// line's options of the generator.

#include "support/SoundTestHelpers.h"
#include "capture/OutputBackend.h"
#include "generator/FrequencyScale.h"
#include "shell/CommandLine.h"
#include "shell/DeviceComboBox.h"
#include "shell/GeneratorOutput.h"
#include "shell/GeneratorWindow.h"
#include "shell/OutputChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the Generator window and its output against a sound system made of a QTimer, then tests
// the frequency scale, the device choice and the command line as plain functions. A test changes a
// widget, GeneratorOutput opens a TestStream through TestBackend, and the stream's timer pulls
// frames through the gate into the backend's shared `heard` buffer, where the tests measure them.
// Widgets, timer and stream share one thread, so sound, wake-ups and retries come about while
// RunUntil waits, and what is checked without it must already hold when the widget call returns.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// A stream whose sound system is a timer: every 10 ms while it plays it
/// asks for 441 frames through the gate and keeps them.
class TestStream : public OutputStream {
public:
    // Copies the start error but keeps a reference to the sample buffer. A later change of the
    // backend's startError therefore leaves this stream as it is, while the buffer must outlive
    // the stream and goes on collecting across streams.
    TestStream(std::string startError, std::vector<std::int16_t>& heard) : m_startError(std::move(startError)), m_heard(heard)
    {
        m_pull.setInterval(10);
        QObject::connect(&m_pull, &QTimer::timeout, &m_pull, [this] { Pull(); });
    }
    // Detaches the gate while the timer and the rest of this class still exist; the members are
    // destroyed after this body has run.
    ~TestStream() override { gate()->detach(); }

    /// The sound system fails the stream, as a server that went away.
    void Fail()
    {
        // The failure is recorded before the wake-up, so that it is already there when the GUI
        // side comes to look. The empty function passed to Wake makes this a wake-up and nothing
        // more.
        gate()->reportFailure(StreamFailure::ServerLost, 0);
        Wake([](PlaybackFeed&) {});
    }
    /// The sound system ran dry once.
    void RunDry()
    {
        Wake([](PlaybackFeed& feed) { feed.noteUnderrun(); });
    }

protected:
    std::string startStream() override
    {
        // A text returned here means the start failed, an empty one that it worked. The timer
        // stays off after a failure, so such a stream never adds to m_heard.
        if (!m_startError.empty())
            return m_startError;
        m_pull.start();
        return {};
    }
    void stopStream() override { m_pull.stop(); }
    std::string failureText(StreamFailure, int) const override { return "the test's server went away."; }

private:
    // Runs `use` on the feed between enter() and leave(), then wakes the GUI thread. Without a
    // feed neither happens, but leave() is still called: enter() and leave() are paired whether or
    // not a feed came back.
    template <typename F>
    void Wake(F use)
    {
        if (PlaybackFeed* feed = gate()->enter()) {
            use(*feed);
            feed->wakeGuiThread();
        }
        gate()->leave();
    }
    void Pull()
    {
        // Room for 441 stereo frames, 882 samples with Left and Right in turn. At one piece per 10
        // ms that is 44100 frames a second.
        std::int16_t piece[2 * 441];
        // With no feed behind the gate the piece is filled with zeros. Either way 882 samples are
        // defined and appended below, so the length of m_heard counts the timer's ticks even in
        // silence.
        if (PlaybackFeed* feed = gate()->enter())
            feed->render(piece, 441);
        else
            std::fill(std::begin(piece), std::end(piece), std::int16_t{0});
        gate()->leave();
        gate()->noteActivity(NowNs());
        m_heard.insert(m_heard.end(), std::begin(piece), std::end(piece));
    }

    std::string m_startError;
    std::vector<std::int16_t>& m_heard;
    QTimer m_pull;
};

/// Output devices of the test's choosing; it keeps every stream it opened.
class TestBackend : public OutputBackend {
public:
    std::vector<OutputDevice> devices;
    std::string openError;  ///< open() fails with this when set
    std::string startError; ///< the streams' start() fails with this when set
    // The ids asked for, in order and with failed attempts included, so its size counts attempts.
    // An empty id stands for the default output.
    std::vector<std::string> opened;
    // Not owned: the stream belongs to whoever called open(), and the pointer is good only as long
    // as that caller keeps it. It is null after an open() that failed.
    TestStream* last = nullptr;
    std::vector<std::int16_t> heard; ///< everything every stream was asked for
    int listings = 0;

    std::vector<OutputDevice> outputDevices(std::string* error) override
    {
        ++listings;
        if (error)
            error->clear();
        return devices;
    }
    std::unique_ptr<OutputStream> open(const std::string& id, std::string& error, std::chrono::milliseconds) override
    {
        // Noted before the error check, because the retry tests count attempts that fail as well.
        opened.push_back(id);
        if (!openError.empty()) {
            error = openError;
            last = nullptr;
            return nullptr;
        }
        auto stream = std::make_unique<TestStream>(startError, heard);
        last = stream.get();
        return stream;
    }
};

// Largest magnitude in one channel, 0 for Left and 1 for Right, from a frame index on. With
// fromFrame at or past the end the loop does not run and the result is 0, the same as for silence,
// so a caller that expects silence must first make sure there are frames to look at.
int PeakOf(const std::vector<std::int16_t>& interleaved, int channel, std::size_t fromFrame)
{
    int peak = 0;
    for (std::size_t n = fromFrame; n < interleaved.size() / 2; ++n)
        peak = std::max(peak, std::abs(static_cast<int>(interleaved[2 * n + static_cast<std::size_t>(channel)])));
    return peak;
}

class GeneratorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<TestBackend>();
        // The plain pointer is taken before ownership moves into GeneratorOutput; the tests go on
        // steering the backend through it.
        backend = owned.get();
        // The list box puts the default output in row 0, so these two devices appear in rows 1 and
        // 2.
        backend->devices = {{"sink.a", "Speakers", "", true}, {"sink.b", "USB Headset", "", false}};
        output = new GeneratorOutput(&mainWindow, std::move(owned));
        output->ShowWindow();
        window = output->Window();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { output->StopForClose(); }

    void Type(QLineEdit* box, const QString& text)
    {
        // QLineEdit::setText() does not emit editingFinished, which otherwise comes with Enter or
        // the loss of focus, so it is emitted by hand.
        box->setText(text);
        emit box->editingFinished();
    }

    QWidget mainWindow;
    TestBackend* backend = nullptr;
    GeneratorOutput* output = nullptr;
    GeneratorWindow* window = nullptr;
};

} // namespace

TEST_F(GeneratorWindowTest, OffAtStartThenPlaysTheSettingsAndRampsDownBeforeTheStreamStops)
{
    EXPECT_FALSE(window->OutputOnBox->isChecked()) << "the generator is off at every start";
    EXPECT_TRUE(backend->opened.empty());
    EXPECT_DOUBLE_EQ(window->Outputs[0].level->value(), -20.0);

    window->Outputs[0].level->setValue(-6.0);
    window->Outputs[1].waveform->setCurrentIndex(6); // same as Left
    window->Outputs[1].level->setValue(-12.0);
    EXPECT_TRUE(backend->opened.empty()) << "nothing opens before the switch";
    window->OutputOnBox->setChecked(true);
    ASSERT_EQ(backend->opened, std::vector<std::string>{""}) << "the default output";
    // 17640 samples are 8820 frames, or 0.2 s: twenty pieces of the timer, well beyond the ramp
    // up.
    ASSERT_TRUE(RunUntil([&] { return backend->heard.size() >= 2 * 44100 / 5; }, 3000));
    EXPECT_TRUE(output->Playing());

    // Peaks of 32766 at -6 and -12 dBFS, past the 10 ms ramp up.
    const std::size_t settled = 441 * 2;
    // Expected peaks are about 16422 for Left and 8231 for Right. Two different levels also show
    // that "same as Left" takes over the waveform but not the level.
    EXPECT_NEAR(PeakOf(backend->heard, 0, settled), 32766 * std::pow(10.0, -6.0 / 20), 20);
    EXPECT_NEAR(PeakOf(backend->heard, 1, settled), 32766 * std::pow(10.0, -12.0 / 20), 20);

    window->OutputOnBox->setChecked(false);
    EXPECT_TRUE(output->Playing()) << "the ramp down plays before the stream stops";
    // Samples halved to frames, the unit PeakOf expects. No event loop runs between the switch and
    // this line, so it marks the exact frame at which the output was switched off.
    const std::size_t offAt = backend->heard.size() / 2;
    ASSERT_TRUE(RunUntil([&] { return !output->Playing(); }, 3000));
    // More than 882 frames, 20 ms, must have followed the switch. Otherwise the silence check
    // below would look at an empty range and pass without having measured anything.
    ASSERT_GT(backend->heard.size() / 2, offAt + 441 * 2);
    EXPECT_EQ(PeakOf(backend->heard, 0, offAt + 441 * 2), 0) << "silent 20 ms after the switch went off";
    EXPECT_EQ(output->Status(), "");
}

TEST_F(GeneratorWindowTest, TypedAndSlidFrequenciesAreCheckedAndShownAsTheyPlay)
{
    QLineEdit* frequency = window->Outputs[0].frequency;
    // The rows run in order on the same box. "abc" follows "0.5", which left 1 Hz behind, so its
    // 1000.00 shows that text which is no number gives 1000 Hz and not the value before it.
    // Numbers out of range go to the nearer limit instead.
    const struct {
        const char* typed;
        const char* shown;
        const char* problem; // part of the sentence; empty: none
    } cases[] = {
        {"1234.567", "1234.57", ""},
        {" 440 ", "440.00", ""},
        {"25000", "20000.00", "20000"},
        {"0.5", "1.00", "1 Hz"},
        {"abc", "1000.00", "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(frequency, QString::fromLatin1(c.typed));
        EXPECT_EQ(frequency->text(), QString::fromLatin1(c.shown));
        // The setting must equal the rounded text, not the typed one: 1234.567 is shown as 1234.57
        // and plays as 1234.57.
        EXPECT_DOUBLE_EQ(output->Settings().left.frequencyHz, QString::fromLatin1(c.shown).toDouble());
        if (*c.problem == '\0') {
            EXPECT_EQ(window->ProblemLabel->text(), QString());
        } else {
            EXPECT_TRUE(window->ProblemLabel->text().contains(QString::fromLatin1(c.problem)))
                << window->ProblemLabel->text().toStdString();
        }
    }

    // The slider's middle is the geometric mean of 1 Hz and 20 kHz.
    window->Outputs[0].slider->setValue(FrequencySliderSteps / 2);
    // sqrt(1 * 20000) = 141.4214, rounded to hundredths. The setting checked next holds the
    // rounded number as well.
    EXPECT_EQ(frequency->text(), QStringLiteral("141.42"));
    EXPECT_DOUBLE_EQ(output->Settings().left.frequencyHz, 141.42);
    Type(frequency, QStringLiteral("20000"));
    EXPECT_EQ(window->Outputs[0].slider->value(), FrequencySliderSteps);

    // Noise has no frequency; the phase goes with a periodic Right output.
    window->Outputs[0].waveform->setCurrentIndex(static_cast<int>(Waveform::PinkNoise));
    EXPECT_FALSE(frequency->isEnabled());
    EXPECT_FALSE(window->Outputs[0].slider->isEnabled());
    window->Outputs[1].waveform->setCurrentIndex(static_cast<int>(Waveform::SameAsLeft));
    // Right follows Left, which is pink noise here, so it is noise too and has no phase. With a
    // triangle of its own the phase comes back, although Left is still noise.
    EXPECT_FALSE(window->PhaseBox->isEnabled());
    window->Outputs[1].waveform->setCurrentIndex(static_cast<int>(Waveform::Triangle));
    EXPECT_TRUE(window->PhaseBox->isEnabled());
    EXPECT_TRUE(window->Outputs[1].frequency->isEnabled());
    EXPECT_EQ(output->Settings().right.waveform, Waveform::Triangle);
    EXPECT_EQ(output->Settings().left.waveform, Waveform::PinkNoise);
}

TEST_F(GeneratorWindowTest, TheDeviceListIsReadAfreshWhenItOpensAndAChoiceMovesTheOutput)
{
    EXPECT_EQ(backend->listings, 0) << "not listed before the list opens";
    window->OutputDeviceBox->showPopup();
    // Three rows: the default output and the two devices.
    ASSERT_EQ(window->OutputDeviceBox->count(), 3);
    EXPECT_EQ(window->OutputDeviceBox->itemText(1), QStringLiteral("Speakers (default)"));
    EXPECT_EQ(window->OutputDeviceBox->itemText(2), QStringLiteral("USB Headset"));
    window->OutputDeviceBox->hidePopup();

    backend->devices.push_back({"sink.c", "HDMI", "", false});
    window->OutputDeviceBox->showPopup();
    window->OutputDeviceBox->hidePopup();
    ASSERT_EQ(window->OutputDeviceBox->count(), 4);
    EXPECT_EQ(window->OutputDeviceBox->itemText(3), QStringLiteral("HDMI"));

    window->OutputOnBox->setChecked(true);
    // Emitted by hand, since activated() reports a user's choice and is not sent when code sets
    // the index. Row 2 is the second device, after the default output in row 0.
    emit window->OutputDeviceBox->activated(2);
    EXPECT_EQ(output->Device(), "sink.b");
    EXPECT_EQ(backend->opened, (std::vector<std::string>{"", "sink.b"})) << "the playing output moves at once";
    EXPECT_TRUE(output->Playing());
    window->OutputDeviceBox->showPopup();
    window->OutputDeviceBox->hidePopup();
    // The list was read again just before. Emitting activated() does not by itself move the box's
    // index, so row 2 shows that the window finds the device in use and selects it.
    EXPECT_EQ(window->OutputDeviceBox->currentIndex(), 2) << "the device in use stays chosen";
}

TEST_F(GeneratorWindowTest, ALostOutputIsSaidAndTriedEverySecondUntilItPlaysAgain)
{
    window->OutputOnBox->setChecked(true);
    ASSERT_NE(backend->last, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !backend->heard.empty(); }, 2000));

    // Set before the stream fails, so that attempts to reopen it fail from the first one on.
    backend->openError = "the server is away";
    backend->last->Fail();
    ASSERT_TRUE(RunUntil([&] { return !window->StatusLabel->text().isEmpty(); }, 2000));
    EXPECT_TRUE(window->StatusLabel->text().contains("The sound output stopped: the test's server went away."))
        << window->StatusLabel->text().toStdString();
    EXPECT_TRUE(window->StatusLabel->text().contains("Trying again every second."));
    EXPECT_FALSE(output->Playing());

    // Each attempt fails while the server is away, a second apart.
    const std::size_t before = backend->opened.size();
    // Two further attempts, a second apart, fit into 3.5 s with room to spare.
    ASSERT_TRUE(RunUntil([&] { return backend->opened.size() >= before + 2; }, 3500));
    EXPECT_TRUE(window->StatusLabel->text().contains("cannot be opened: the server is away."))
        << window->StatusLabel->text().toStdString();

    backend->openError.clear();
    ASSERT_TRUE(RunUntil([&] { return output->Playing(); }, 2500)) << "back within a second of the server";
    // Waited for separately from Playing(), as the label may be cleared a little later than the
    // stream starts.
    ASSERT_TRUE(RunUntil([&] { return window->StatusLabel->text().isEmpty(); }, 2000))
        << window->StatusLabel->text().toStdString();
    const std::size_t attempts = backend->opened.size();
    // A condition that is never true makes RunUntil wait out its time. 1300 ms is longer than the
    // retry's second, so an attempt still pending would show up in the count.
    RunUntil([] { return false; }, 1300);
    EXPECT_EQ(backend->opened.size(), attempts) << "no more attempts once it plays";

    // Switched off while the output is away: no more attempts.
    backend->openError = "the server is away";
    // After the successful attempt `last` points to the new stream, so this fails the one now
    // playing.
    backend->last->Fail();
    ASSERT_TRUE(RunUntil([&] { return !output->Playing(); }, 2000));
    window->OutputOnBox->setChecked(false);
    // Counted after the switch went off, so attempts made before that do not matter; from here on
    // the number must stand still.
    const std::size_t offAttempts = backend->opened.size();
    RunUntil([] { return false; }, 1300);
    EXPECT_EQ(backend->opened.size(), offAttempts);
    EXPECT_EQ(window->StatusLabel->text(), QString());
}

TEST_F(GeneratorWindowTest, UnderrunsAreCountedAcrossStreamsAndShown)
{
    window->OutputOnBox->setChecked(true);
    ASSERT_NE(backend->last, nullptr);
    backend->last->RunDry();
    ASSERT_TRUE(RunUntil([&] { return output->Underruns() == 1; }, 2000));
    ASSERT_TRUE(RunUntil([&] { return !window->StatusLabel->text().isEmpty(); }, 2000));
    EXPECT_EQ(window->StatusLabel->text(), QStringLiteral("Output underrun: the sound went silent (once)."));
    emit window->OutputDeviceBox->activated(0); // a new stream on the same device
    // Opening the list fills in the devices, so that row 1 exists when it is chosen below.
    window->OutputDeviceBox->showPopup();
    window->OutputDeviceBox->hidePopup();
    emit window->OutputDeviceBox->activated(1);
    ASSERT_NE(backend->last, nullptr);
    // Twice on the new stream, after once on the first one: the total must be 1 + 2 = 3, which
    // fails if the count starts again with a new stream.
    backend->last->RunDry();
    backend->last->RunDry();
    ASSERT_TRUE(RunUntil([&] { return output->Underruns() == 3; }, 2000)) << output->Underruns();
    ASSERT_TRUE(RunUntil([&] { return window->StatusLabel->text().contains("3 times"); }, 2000))
        << window->StatusLabel->text().toStdString();
}

TEST_F(GeneratorWindowTest, AStreamThatCannotStartIsSaidAndTriedAgain)
{
    backend->startError = "the device is busy";
    window->OutputOnBox->setChecked(true);
    // Checked without waiting: a failed start must be on the label by the time the switch's
    // handler returns.
    EXPECT_EQ(window->StatusLabel->text(),
              QStringLiteral("The sound output cannot be started: the device is busy. Trying again every second."));
    // Streams copy the error when they are opened, so clearing it helps only those opened from now
    // on. The output can play again only if the retry opens a new stream.
    backend->startError.clear();
    ASSERT_TRUE(RunUntil([&] { return output->Playing(); }, 2500));
}

TEST(FrequencyScaleTest, TheSliderSpreadsTheFrequencyEvenlyOverItsLogarithm)
{
    // Positions by hand: 1000 * log10(f) / log10(20000), log10(20000) = 4.30103.
    const struct {
        double hz;
        int position;
    } cases[] = {
        {1.0, 0}, {20000.0, 1000}, {141.42, 500}, {10.0, 233}, {100.0, 465}, {1000.0, 698}, {10000.0, 930},
        {0.5, 0}, {30000.0, 1000}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderPositionOf(c.hz), c.position) << c.hz;
    // Both directions hold to their range: frequencies outside 1 Hz to 20 kHz give the end
    // positions, positions outside 0 to 1000 give the end frequencies, and NaN gives position 0.
    EXPECT_DOUBLE_EQ(FrequencyAtSliderPosition(0), 1.0);
    EXPECT_DOUBLE_EQ(FrequencyAtSliderPosition(1000), 20000.0);
    EXPECT_DOUBLE_EQ(FrequencyAtSliderPosition(500), 141.42);
    EXPECT_DOUBLE_EQ(FrequencyAtSliderPosition(-5), 1.0);
    EXPECT_DOUBLE_EQ(FrequencyAtSliderPosition(5000), 20000.0);
    // Every position's frequency goes back to it, and they rise.
    for (int p = 0; p <= FrequencySliderSteps; ++p) {
        // The tight spot is the low end, where frequencies are rounded to hundredths. One position
        // is a factor of about 1.00995, so positions 0, 1 and 2 give 1.00, 1.01 and 1.02 Hz: still
        // distinct, and each nearest to its own position.
        EXPECT_EQ(SliderPositionOf(FrequencyAtSliderPosition(p)), p);
        if (p > 0) {
            EXPECT_GT(FrequencyAtSliderPosition(p), FrequencyAtSliderPosition(p - 1));
        }
    }
}

TEST(OutputChoiceTest, FindsTheFirstDeviceByNameInAnyCaseThenByIdAndListsThem)
{
    const std::vector<OutputDevice> devices = {
        {"alsa_output.pci.analog-stereo", "Built-in Audio Analog Stereo", "", true},
        {"alsa_output.usb-headset", "USB Headset Analog Stereo", "", false},
        {"outsink", "OutputSink", "outsink", false},
    };
    // "ANALOG" is in two names and the first wins. "pci" and "usb-head" are in no name and are
    // found by id, and -1 means that neither holds the text.
    const struct {
        const char* name;
        int found;
    } cases[] = {{"usb", 1}, {"ANALOG", 0}, {"outputsink", 2}, {"pci", 0}, {"usb-head", 1}, {"hdmi", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(OutputChoice::FindDevice(devices, QString::fromLatin1(c.name)), c.found) << c.name;

    EXPECT_EQ(OutputChoice::DeviceList(devices), QStringLiteral("  Built-in Audio Analog Stereo  [default]\n"
                                                                "  USB Headset Analog Stereo\n"
                                                                "  OutputSink  (outsink)\n"));
    EXPECT_EQ(OutputChoice::DeviceList({}), QStringLiteral("  (no sound output devices found)\n"));

    TestBackend backend;
    backend.devices = devices;
    // Starts with a value of its own to show that choosing the default output overwrites it with
    // the empty id. Resolve returns an empty text on success and the reason for refusing
    // otherwise.
    std::string id = "old";
    EXPECT_EQ(OutputChoice::Resolve(backend, QString(), id), QString());
    EXPECT_EQ(id, "");
    EXPECT_EQ(backend.listings, 0) << "the default output needs no listing";
    EXPECT_EQ(OutputChoice::Resolve(backend, QStringLiteral("headset"), id), QString());
    EXPECT_EQ(id, "alsa_output.usb-headset");
    const QString refused = OutputChoice::Resolve(backend, QStringLiteral("hdmi"), id);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("No sound output device has \"hdmi\" in its name.")));
    EXPECT_TRUE(refused.contains(QStringLiteral("USB Headset Analog Stereo"))) << "with the list of devices";
}

TEST(GeneratorCommandLineTest, ReadsTheOutputOptionsAndRefusesWrongValuesWithWhatIsAllowed)
{
    using A = CommandLine::Action;
    // In rows whose action is not Run, the columns from `output` to `dbfs` are fillers that are
    // not compared. An empty textPart is contained in any text and so checks nothing.
    const struct {
        QStringList args;
        A action;
        const char* output;
        bool generates;
        Waveform waveform;
        double hz;
        double dbfs;
        const char* textPart;
    } cases[] = {
        {{"--list-outputs"}, A::ListOutputs, "", false, Waveform::Sine, 0, 0, ""},
        {{"--list-inputs", "--list-outputs"}, A::ListInputs, "", false, Waveform::Sine, 0, 0, ""},
        {{"--output", "usb"}, A::Run, "usb", false, Waveform::Sine, 0, 0, ""},
        {{"--generate", "sine:1000:-6"}, A::Run, "", true, Waveform::Sine, 1000, -6, ""},
        {{"--generate=pink::-20", "--demo"}, A::Run, "", true, Waveform::PinkNoise, 1000, -20, ""},
        {{"--generate", "SQUARE:440", "--output=Head", "--play", "a.wav"}, A::Run, "Head", true, Waveform::Square,
         440, -20, ""},
        {{"--generate", "sine:25000"}, A::Refuse, "", false, Waveform::Sine, 0, 0, "it must be from 1 Hz to 20000 Hz"},
        {{"--generate", "sine:1000:3"}, A::Refuse, "", false, Waveform::Sine, 0, 0, "-100 dBFS to 0 dBFS"},
        {{"--generate", "hum"}, A::Refuse, "", false, Waveform::Sine, 0, 0, "sine, square, triangle"},
        {{"--generate", "white:100"}, A::Refuse, "", false, Waveform::Sine, 0, 0, "Noise has no frequency"},
        {{"--output", ""}, A::Refuse, "", false, Waveform::Sine, 0, 0, "--output needs"},
        {{"--measure", "a.wav", "--generate", "sine"}, A::Refuse, "", false, Waveform::Sine, 0, 0,
         "neither --output nor --generate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The program's name goes first, as in a real argument list; the options start at the
        // second entry.
        const CommandLine line = ParseCommandLine(QStringList{"ostrel"} + c.args);
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        EXPECT_TRUE(line.text.contains(QString::fromLatin1(c.textPart))) << line.text.toStdString();
        if (line.action != A::Run)
            continue;
        EXPECT_EQ(line.outputName, QString::fromLatin1(c.output));
        // Has to be an ASSERT: the lines below dereference `generate`, which holds a value only if
        // this comparison went through.
        ASSERT_EQ(line.generate.has_value(), c.generates);
        if (!c.generates)
            continue;
        EXPECT_TRUE(line.generate->outputOn);
        EXPECT_EQ(line.generate->left.waveform, c.waveform);
        EXPECT_EQ(line.generate->right.waveform, Waveform::SameAsLeft);
        // Parts left out take defaults: "pink::-20" has an empty frequency and gives 1000 Hz,
        // "SQUARE:440" has no level and gives -20 dBFS.
        EXPECT_DOUBLE_EQ(line.generate->left.frequencyHz, c.hz);
        EXPECT_DOUBLE_EQ(line.generate->left.levelDbfs, c.dbfs);
    }
    const QString help = ParseCommandLine({"ostrel", "--help"}).text;
    for (const char* option : {"--list-outputs", "--output <name>", "--generate <wave>"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}
