// SPDX-License-Identifier: GPL-3.0-or-later
// One frequency-response measurement from start to end: the session plays
// the sweep on a simulated sound path and feeds the measurement with what
// comes back, buffer by buffer, with the time passed in by the test. When
// it ends, how, and that it is ready again; the sweep's player.

#include "support/AllocationCounter.h"
#include "support/DigitalFilter.h"
#include "support/SimulatedResponseDevice.h"
#include "response/ExponentialSweep.h"
#include "response/ResponseMeasurement.h"
#include "response/ResponseSession.h"
#include "response/SweepPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// One frame is a left and a right sample, so a buffer of 4410 frames takes 8820 values.
constexpr std::size_t BufferFrames = 4410; // 100 ms, as the input delivers them
constexpr std::size_t DecayFrames = 11025; // ResponseMeasurement::DecaySeconds
// 11025 frames are 0.25 s at 44100 frames a second.
constexpr std::size_t LeadInFrames = 11025; // ResponseMeasurement::LeadInSeconds
// The time between buffers, a binary fraction so that sums are exact.
constexpr double BufferSeconds = 0.125;

/// A session on a simulated path, its clock in the test's hand.
class SessionFixture
{
public:
    // Session and device are tied to this object through a reference and lambdas that hold its
    // address, so a fixture must stay where it was built.
    explicit SessionFixture(SimulatedResponseDevice::Path path)
        : device(std::move(path)), session(device, [this] { return now; })
    {
        session.onEnd([this] { ++ends; });
    }

    /// Plays and records buffer after buffer, BufferSeconds apart, until the
    /// measurement ends (or \a most buffers have gone).
    void runToEnd(int most = 200)
    {
        // At most 200 buffers bound the loop, so a measurement that never ends fails the test
        // instead of hanging it. The clock moves 125 ms for each 100 ms of sound, so lengths are
        // checked in frames delivered and not in seconds.
        for (int i = 0; i < most && session.measuring(); ++i) {
            now += BufferSeconds;
            device.pump(BufferFrames);
        }
    }

    const ResponseAnalysis& outcome() const { return session.measurement().outcome(); }

    // The order of these members matters: the clock and the end callback use the first two, and
    // the session refers to the device, so it is built last and destroyed first.
    double now = 100.0;
    int ends = 0;
    SimulatedResponseDevice device;
    ResponseSession session;
};

/// The gain the measurement found nearest \a hz.
double gainAt(const ResponseSpectrum& spectrum, double hz)
{
    // The spectrum starts at firstBin, so the bin counted from 0 Hz is shifted down by it. With
    // bins of 0.5 Hz and firstBin 10, 100 Hz is bin 200 and index 190. A frequency below the first
    // bin wraps to a huge index, which at() turns into an exception.
    const auto i = static_cast<std::size_t>(std::lround(hz / spectrum.binHz)) - spectrum.firstBin;
    return spectrum.gainDb.at(i);
}

// As long as lostAtStart stays below LeadInFrames, the loss takes only silence and the sweep stays
// whole.
SimulatedResponseDevice::Path lowPassPath(std::size_t delay, std::size_t lostAtStart = 0)
{
    SimulatedResponseDevice::Path path;
    path.framesLostAtStart = lostAtStart;
    path.deviceUnderTest = DigitalFilter::onePoleLowPass(1000.0);
    path.delayFrames = delay;
    path.noiseRms = 0.5;
    return path;
}

} // namespace

TEST(ResponseSession, MeasuresThroughTheDeviceAndEndsSoonAfterTheSweepCameBack)
{
    SimulatedResponseDevice::Path card = lowPassPath(13230);
    card.card = DigitalFilter::dcBlocker(5.0);
    // The delay to be found is not always that of the path: against CH2 it is 0 although
    // everything comes 13230 frames late, and the gains are still those of the low-pass alone,
    // without the card's own filter. In the third case the delay is longer than the sweep, 52920
    // frames against 44100.
    const struct {
        const char* name;
        SimulatedResponseDevice::Path path;
        ResponseReference reference;
        double seconds;
        double delayFound;
    } cases[] = {
        {"no delay", lowPassPath(0), ResponseReference::Sent, 2.0, 0.0},
        {"300 ms late", lowPassPath(13230), ResponseReference::Sent, 2.0, 13230.0},
        {"1.2 s late, a 1 s sweep", lowPassPath(52920), ResponseReference::Sent, 1.0, 52920.0},
        {"against CH2 through the card", card, ResponseReference::Ch2, 2.0, 0.0},
        // A PulseAudio null sink with filter sinks on it lost the first 120
        // to 420 frames of every new stream.
        {"a server that drops a new stream's first 500 frames", lowPassPath(13230, 500), ResponseReference::Sent, 2.0,
         13230.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture run(c.path);
        ResponseSettings settings;
        settings.reference = c.reference;
        settings.seconds = c.seconds;
        ASSERT_EQ(run.session.start(settings), "");
        EXPECT_TRUE(run.session.measuring());
        EXPECT_TRUE(run.device.running());
        run.runToEnd();
        EXPECT_FALSE(run.session.measuring());
        // Stops the test here on a problem, as gainAt() would throw on an empty spectrum.
        ASSERT_EQ(run.outcome().problem, "");
        EXPECT_NEAR(run.outcome().spectrum.delayFrames, c.delayFound, 0.02);
        const DigitalFilter lowPass = DigitalFilter::onePoleLowPass(1000.0);
        for (double hz : {20.0, 100.0, 1000.0, 5000.0})
            EXPECT_NEAR(gainAt(run.outcome().spectrum, hz), 20.0 * std::log10(std::abs(lowPass.response(hz))), 0.1)
                << hz << " Hz";
        // It waited for the lead-in, the whole sweep and its decay, and not a
        // buffer more.
        const auto sweepBack =
            LeadInFrames + static_cast<std::size_t>(c.seconds * 44100) + c.path.delayFrames + DecayFrames;
        // With 2 s and a delay of 13230 the sum is 11025 + 88200 + 13230 + 11025 = 123480 frames,
        // exactly 28 buffers; a 29th would make 127890 and break the upper bound.
        EXPECT_GE(run.device.framesDelivered(), sweepBack);
        EXPECT_LT(run.device.framesDelivered(), sweepBack + BufferFrames);
        EXPECT_FALSE(run.device.running());
        EXPECT_EQ(run.device.stops(), 1);
        // The end is reported once, by the session itself; nothing here called stop().
        EXPECT_EQ(run.ends, 1);
    }
}

TEST(ResponseSession, AnInterruptedMeasurementEndsWithAMessageAndIsReadyAgain)
{
    // Each interrupt must leave the measurement ended when it returns; says is only a part of the
    // message expected.
    const struct {
        const char* name;
        std::function<void(SessionFixture&)> interrupt;
        const char* says;
    } cases[] = {
        {"the sound server went away",
         [](SessionFixture& run) {
             for (int i = 0; i < 10; ++i)
                 run.device.pump(BufferFrames);
             // One second in, the sweep is still playing. The failure has to end the measurement
             // within this call, as no poll follows.
             run.device.fail("The sound server went away.");
         },
         "The measurement stopped: The sound server went away."},
        {"the input stopped",
         [](SessionFixture& run) {
             for (int i = 0; i < 5; ++i) {
                 run.now += BufferSeconds;
                 run.device.pump(BufferFrames);
             }
             // Not a moment too early.
             run.now += ResponseMeasurement::InputTimeoutSeconds - BufferSeconds;
             // The last buffer came at 100.625; with a timeout of 2 s the clock now stands at
             // 102.5, which is 1.875 s later. The next step makes it exactly 2 s, and that already
             // counts as too long.
             run.session.poll();
             EXPECT_TRUE(run.session.measuring());
             run.now += BufferSeconds;
             run.session.poll();
         },
         "no input came for 2 s"},
        {"the output stuck",
         [](SessionFixture& run) {
             // Input buffers keep coming here, so it is not the input timeout that ends this one.
             run.device.stallOutput(true);
             run.runToEnd();
         },
         "the sound output did not play the whole sweep"},
        {"Stop pressed",
         [](SessionFixture& run) {
             run.device.pump(BufferFrames);
             run.session.stop();
         },
         "stopped before its end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture run(lowPassPath(3000));
        ASSERT_EQ(run.session.start(ResponseSettings()), "");
        c.interrupt(run);
        EXPECT_FALSE(run.session.measuring());
        EXPECT_NE(run.outcome().problem.find(c.says), std::string::npos) << run.outcome().problem;
        // A problem and a spectrum exclude each other: an interrupted measurement leaves no
        // partial result.
        EXPECT_TRUE(run.outcome().spectrum.empty());
        EXPECT_FALSE(run.device.running());
        EXPECT_EQ(run.ends, 1);
        // Time passing after the end changes nothing.
        run.now += 100.0;
        // The clock is far past the input timeout, yet the first message must stay and the end
        // must not be reported again.
        run.session.poll();
        EXPECT_NE(run.outcome().problem.find(c.says), std::string::npos);
        EXPECT_EQ(run.ends, 1);

        // Only the stalled case needs this; for the others it changes nothing. The same session
        // and device are used again, so whatever the broken run left behind must be cleared by
        // start().
        run.device.stallOutput(false);
        ASSERT_EQ(run.session.start(ResponseSettings()), "");
        run.runToEnd();
        EXPECT_EQ(run.outcome().problem, "");
        EXPECT_NEAR(run.outcome().spectrum.delayFrames, 3000.0, 0.02);
        EXPECT_EQ(run.ends, 2);
    }
}

TEST(ResponseSession, AStartThatCannotBeSaysWhyAndStartsNothing)
{
    SessionFixture run(lowPassPath(0));
    ResponseSettings backwards;
    backwards.startHz = 5000.0;
    backwards.endHz = 100.0;
    EXPECT_NE(run.session.start(backwards).find("must be above the start frequency"), std::string::npos);
    // The settings are checked before the device is touched.
    EXPECT_EQ(run.device.starts(), 0);
    EXPECT_FALSE(run.session.measuring());

    run.device.refuseStarts("No sound output is open.");
    // The device's own words are passed on unchanged, and a refused start does not count as an
    // end.
    EXPECT_EQ(run.session.start(ResponseSettings()), "No sound output is open.");
    EXPECT_FALSE(run.session.measuring());
    EXPECT_EQ(run.ends, 0);

    // A second start while one runs begins afresh.
    run.device.refuseStarts({});
    // The empty text above lifts the refusal.
    ASSERT_EQ(run.session.start(ResponseSettings()), "");
    run.device.pump(BufferFrames);
    ASSERT_EQ(run.session.start(ResponseSettings()), "");
    EXPECT_EQ(run.device.stops(), 1);
    // The refused start is not among these two; the one stop belongs to the run that was replaced.
    EXPECT_EQ(run.device.starts(), 2);
    run.runToEnd();
    EXPECT_EQ(run.outcome().problem, "");
}

TEST(ResponseMeasurement, BuffersOutsideAMeasurementAreIgnored)
{
    ResponseMeasurement measurement;
    const std::vector<std::int16_t> buffer(2 * BufferFrames, 1000);
    measurement.feed(buffer.data(), BufferFrames, 1.0);
    // 99 s after the only buffer, and still no timeout, because nothing was started.
    measurement.checkTime(100.0);
    EXPECT_FALSE(measurement.measuring());
    EXPECT_EQ(measurement.outcome().problem, "");
    EXPECT_TRUE(measurement.outcome().spectrum.empty());
    EXPECT_EQ(measurement.progress(), 0.0);
}

TEST(ResponseMeasurement, ThePlayerPlaysTheLeadInThenTheSweepLeftAndRightAsAsked)
{
    // right tells whether the right output carries the sweep too. In the last row only the left is
    // asked for, but CH2 as the reference needs the signal as well.
    const struct {
        SweepOutputs outputs;
        ResponseReference reference;
        bool right;
    } cases[] = {
        {SweepOutputs::Left, ResponseReference::Sent, false},
        {SweepOutputs::Both, ResponseReference::Sent, true},
        {SweepOutputs::Left, ResponseReference::Ch2, true},
    };
    for (const auto& c : cases) {
        ResponseSettings settings;
        settings.outputs = c.outputs;
        settings.reference = c.reference;
        settings.seconds = 1.0;
        ResponseMeasurement measurement;
        ASSERT_EQ(measurement.start(settings, 0.0), "");
        const ExponentialSweep sweep(settings);
        const std::size_t frames = LeadInFrames + sweep.frames();
        std::vector<std::int16_t> played(2 * frames);
        measurement.player().render(played.data(), frames);
        // Differences are counted, so that a wrong channel gives one failure and not tens of
        // thousands.
        int rightDiffers = 0;
        int leftDiffers = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            const std::int16_t sent = n < LeadInFrames ? 0 : sweep.samples()[n - LeadInFrames];
            leftDiffers += played[2 * n] != sent;
            rightDiffers += played[2 * n + 1] != (c.right ? sent : 0);
        }
        EXPECT_EQ(leftDiffers, 0);
        EXPECT_EQ(rightDiffers, 0) << "right " << c.right;
        // Exactly lead-in plus sweep was asked for, so the player has nothing left after it.
        EXPECT_TRUE(measurement.player().finished());
    }
}

TEST(SweepPlayer, HandsOutItsFramesInPiecesOfAnyLengthThenSilence)
{
    std::vector<std::int16_t> frames(2 * 10000);
    // Left counts 1 to 10000 and right -1 to -10000. No sample is 0, so swapped channels, a
    // skipped frame or early silence all show.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>(i % 2 == 0 ? i / 2 + 1 : -static_cast<int>(i / 2) - 1);
    SweepPlayer player(frames);
    EXPECT_EQ(player.frames(), 10000u);
    EXPECT_FALSE(player.finished());
    // Filled with 99 so that silence has to be written and samples left alone can be told from it.
    std::vector<std::int16_t> out(2 * 20000, 99);
    std::size_t at = 0;
    long allocations = 0;
    // The last frame alone ends it (9999 to 10000); then only silence.
    for (std::size_t piece : {1u, 7u, 4410u, 1u, 5580u, 1u, 6000u}) {
        // Counted around render() alone, since the checks below may allocate themselves.
        const long before = AllocationCount();
        player.render(out.data() + 2 * at, piece);
        allocations += AllocationCount() - before;
        at += piece;
        // The count stays at 10000 while at goes on to 16000.
        EXPECT_EQ(player.framesHandedOut(), std::min<std::size_t>(at, 10000));
        EXPECT_EQ(player.finished(), at >= 10000) << at;
    }
    EXPECT_EQ(allocations, 0) << "render() allocated";
    for (std::size_t i = 0; i < 2 * at; ++i)
        ASSERT_EQ(out[i], i < frames.size() ? frames[i] : 0) << "sample " << i;
    EXPECT_EQ(out[2 * at], 99) << "wrote past the frames asked for";
}
