// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency response's way into the program: the --response command
// line, and the device that plays the sweep on an output stream and hands
// the scope's input back, on an output stream whose audio side the test
// plays itself.

#include "capture/OutputBackend.h"
#include "response/ResponseSession.h"
#include "shell/CommandLine.h"
#include "shell/OutputResponseDevice.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ResponseCommandLineTest, ResponseAndItsOptions)
{
    using A = CommandLine::Action;
    using V = std::optional<std::string>;
    const struct {
        QStringList args;
        A action;
        ResponseOptionValues values;
        QString refusal;
    } cases[] = {
        {{"--response"}, A::Response, {}, {}},
        {{"--response", "--from", "100", "--to=5000", "--seconds", "3", "--level", "-20", "--reference", "CH2",
          "--input", "mic", "--output", "DUT"},
         A::Response,
         {V("100"), V("5000"), V("3"), V("-20"), V("CH2"), V("mic"), V("DUT")},
         {}},
        // The values are read later, by ParseResponseOptions: a word passes here.
        {{"--response", "--level", "loud"},
         A::Response,
         {std::nullopt, std::nullopt, std::nullopt, V("loud"), std::nullopt, std::nullopt, std::nullopt},
         {}},
        {{"--response", "--help"}, A::ShowHelp, {}, {}},
        {{"--response", "--demo"}, A::Refuse, {}, "takes neither --play nor --demo"},
        {{"--response", "--play", "x.wav"}, A::Refuse, {}, "takes neither --play nor --demo"},
        {{"--response", "--measure", "x.wav"}, A::Refuse, {}, "only one of --measure and --response"},
        {{"--response", "--json"}, A::Refuse, {}, "--json goes with --measure"},
        {{"--response", "--output", ""}, A::Refuse, {}, "--output needs a part of an output device's name"},
        {{"--response", "--generate", "sine"}, A::Refuse, {}, "takes no --generate"},
        {{"--to", "100"}, A::Refuse, {}, "--to goes with --response"},
        {{"--measure", "x.wav", "--seconds", "2"}, A::Refuse, {}, "--seconds goes with --response"},
        {{"--level", "-3"}, A::Refuse, {}, "--level goes with --response"},
        {{"--demo", "--reference", "sent"}, A::Refuse, {}, "--reference goes with --response"},
        {{"--from", "20"}, A::Refuse, {}, "--from goes with --measure or --response"},
        {{"--response", "--to"}, A::Refuse, {}, "Missing value after '--to'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"ostrel"} + c.args);
        ASSERT_EQ(line.action, c.action) << line.text.toStdString();
        if (c.action == A::Response) {
            EXPECT_EQ(line.response.from, c.values.from);
            EXPECT_EQ(line.response.to, c.values.to);
            EXPECT_EQ(line.response.seconds, c.values.seconds);
            EXPECT_EQ(line.response.level, c.values.level);
            EXPECT_EQ(line.response.reference, c.values.reference);
            EXPECT_EQ(line.response.input, c.values.input);
            EXPECT_EQ(line.response.output, c.values.output);
        }
        EXPECT_TRUE(line.text.contains(c.refusal)) << line.text.toStdString();
    }
    const QString help = ParseCommandLine({"ostrel", "--help"}).text;
    for (const char* option : {"--response", "--to <Hz>", "--seconds <seconds>", "--level <dBFS>",
                               "--reference <sent|ch2>", "--output <name>"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

/// An output stream whose audio side the test plays: play() renders as
/// the sound system's thread would, underrun() and lose() report as it does.
class TestOutput final : public OutputStream
{
public:
    explicit TestOutput(std::string refusal = {}) : m_refusal(std::move(refusal)) {}

    std::vector<std::int16_t> play(std::size_t frames)
    {
        std::vector<std::int16_t> sound(2 * frames, 99);
        if (PlaybackFeed* feed = gate()->enter()) {
            feed->render(sound.data(), frames);
            gate()->noteActivity(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
            feed->wakeGuiThread();
        }
        gate()->leave();
        return sound;
    }
    void underrun()
    {
        if (PlaybackFeed* feed = gate()->enter())
            feed->noteUnderrun();
        gate()->leave();
    }
    void lose()
    {
        gate()->reportFailure(StreamFailure::ServerLost, 0);
        if (PlaybackFeed* feed = gate()->enter())
            feed->wakeGuiThread();
        gate()->leave();
    }

protected:
    std::string startStream() override { return m_refusal; }
    void stopStream() override {}
    std::string failureText(StreamFailure, int) const override { return "the sound server went away."; }

private:
    std::string m_refusal;
};

/// A source of frames counting up from 1 on CH1.
class Ramp final : public SoundSource
{
public:
    void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept override
    {
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedStereo[2 * i] = ++m_next;
            interleavedStereo[2 * i + 1] = 0;
        }
    }

private:
    std::int16_t m_next = 0;
};

/// Keeps what the device hands over.
class Heard final : public ResponseDeviceListener
{
public:
    std::vector<std::int16_t> input;
    std::vector<std::string> failures;
    std::function<void()> onFailure;
    void inputBuffer(const std::int16_t* interleavedStereo, std::size_t frames) override
    {
        input.insert(input.end(), interleavedStereo, interleavedStereo + 2 * frames);
    }
    void deviceFailed(const std::string& why) override
    {
        failures.push_back(why);
        if (onFailure)
            onFailure();
    }
};

class OutputResponseDeviceTest : public ::testing::Test {
protected:
    /// A device whose outputs are made by the test; the newest is output().
    OutputResponseDevice device{[this](std::string& error) -> std::unique_ptr<OutputStream> {
        ++m_opened;
        if (!m_openError.empty()) {
            error = m_openError;
            return nullptr;
        }
        auto stream = std::make_unique<TestOutput>(m_startRefusal);
        m_output = stream.get();
        return stream;
    }};
    TestOutput* m_output = nullptr;
    std::string m_openError;
    std::string m_startRefusal;
    int m_opened = 0;
};

TEST_F(OutputResponseDeviceTest, PlaysTheSourceAndHandsBackTheInputUntilStopped)
{
    Ramp ramp;
    Heard heard;
    const std::vector<std::int16_t> before = {5, 6};
    device.liveBuffer(before, 0); // before the start: nobody to hand it to
    ASSERT_EQ(device.start(ramp, heard), "");
    EXPECT_TRUE(device.running());
    // The output is opened and the sweep started once the input keeps up:
    // two buffers in a row without a loss between them. Losses before that,
    // and in the buffer that follows the start (the opening's), spoil
    // nothing of it.
    const std::vector<std::int16_t> buffer = {10, 11, 12, 13};
    device.liveBuffer(buffer, 6);
    device.liveBuffer(buffer, 7);
    EXPECT_EQ(m_opened, 0);
    device.liveBuffer(buffer, 7);
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(m_output->play(3), (std::vector<std::int16_t>{1, 0, 2, 0, 3, 0}));
    device.liveBuffer(buffer, 9);
    device.liveBuffer(buffer, 9);
    EXPECT_EQ(heard.input.size(), 5 * buffer.size());
    EXPECT_EQ(std::vector<std::int16_t>(heard.input.end() - 4, heard.input.end()), buffer);
    EXPECT_TRUE(heard.failures.empty());
    TestOutput* stopped = m_output;
    device.stop();
    EXPECT_FALSE(device.running());
    // The stream no longer renders the source, and nothing more is handed on.
    EXPECT_EQ(stopped->play(2), (std::vector<std::int16_t>{99, 99, 99, 99}));
    device.liveBuffer(buffer, 9);
    EXPECT_EQ(heard.input.size(), 5 * buffer.size());
}

TEST_F(OutputResponseDeviceTest, EveryWayTheSweepIsSpoiledFailsTheMeasurement)
{
    const std::vector<std::int16_t> buffer = {1, 2};
    const struct {
        const char* name;
        std::function<void(OutputResponseDevice&, TestOutput&)> spoil;
        const char* said;
    } cases[] = {
        {"the output's server went away", [](OutputResponseDevice&, TestOutput& out) { out.lose(); },
         "The sound output stopped: the sound server went away."},
        {"the output ran dry", [](OutputResponseDevice&, TestOutput& out) { out.underrun(); },
         "the sound output ran dry while it played the sweep"},
        {"the input lost samples after the sweep began",
         [&buffer](OutputResponseDevice& d, TestOutput&) { d.liveBuffer(buffer, 4); }, "the input lost samples"},
        {"the input failed", [](OutputResponseDevice& d, TestOutput&) { d.inputInterrupted("it was unplugged."); },
         "it was unplugged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ramp ramp;
        Heard heard;
        // As the session does: the device is stopped from within the report.
        heard.onFailure = [this] { device.stop(); };
        ASSERT_EQ(device.start(ramp, heard), "");
        device.liveBuffer(buffer, 3);
        device.liveBuffer(buffer, 3);
        EXPECT_EQ(m_output->play(1), (std::vector<std::int16_t>{1, 0}));
        device.liveBuffer(buffer, 3);
        c.spoil(device, *m_output);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.failures.empty(); }, 5000));
        ASSERT_EQ(heard.failures.size(), 1u);
        EXPECT_NE(heard.failures[0].find(c.said), std::string::npos) << heard.failures[0];
        EXPECT_FALSE(device.running());
    }
}

TEST_F(OutputResponseDeviceTest, ARefusalIsSaidAndNothingPlays)
{
    Ramp ramp;
    Heard heard;
    // An output that cannot be opened, or refuses to start, says so when the
    // sweep is to begin.
    heard.onFailure = [this] { device.stop(); };
    const std::vector<std::int16_t> buffer = {1, 2};
    for (const char* why : {"No sound output device has \"x\" in its name.", "The sink is suspended."}) {
        m_openError = m_opened == 0 ? why : "";
        m_startRefusal = m_opened == 0 ? "" : why;
        ASSERT_EQ(device.start(ramp, heard), "");
        device.liveBuffer(buffer, 0);
        device.liveBuffer(buffer, 0);
        ASSERT_FALSE(heard.failures.empty());
        EXPECT_EQ(heard.failures.back(), why);
        EXPECT_FALSE(device.running());
    }
    EXPECT_EQ(heard.failures.size(), 2u);

    // Another user of the output says no: nothing is even opened.
    m_startRefusal.clear();
    int released = 0;
    device.setOutputClaim([] { return std::string("The generator plays on the output."); }, [&] { ++released; });
    const int opened = m_opened;
    EXPECT_EQ(device.start(ramp, heard), "The generator plays on the output.");
    device.liveBuffer(buffer, 0);
    device.liveBuffer(buffer, 0);
    EXPECT_EQ(m_opened, opened);
    EXPECT_EQ(released, 0);
    // Given, it is given back when the measurement stops.
    device.setOutputClaim([] { return std::string(); }, [&] { ++released; });
    ASSERT_EQ(device.start(ramp, heard), "");
    device.stop();
    EXPECT_EQ(released, 1);
    device.stop();
    EXPECT_EQ(released, 1);
}

TEST_F(OutputResponseDeviceTest, ASessionEndsWithTheOutputsFailure)
{
    ResponseSession session(device, [] { return 0.0; });
    bool ended = false;
    session.onEnd([&] { ended = true; });
    ASSERT_EQ(session.start(ResponseSettings()), "");
    const std::vector<std::int16_t> silence(2 * 4410, 0);
    device.liveBuffer(silence, 0);
    device.liveBuffer(silence, 0);
    m_output->play(4410);
    m_output->lose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_FALSE(session.measuring());
    EXPECT_EQ(session.measurement().outcome().problem,
              "The measurement stopped: The sound output stopped: the sound server went away.");
    EXPECT_FALSE(device.running());
}

} // namespace
