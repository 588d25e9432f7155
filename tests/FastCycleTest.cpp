// SPDX-License-Identifier: GPL-3.0-or-later
// The fast refresh on plain data: where the trigger search begins and gives
// up over the window of the newest frames, what counts as searched, and the
// cycles over 20 ms pieces of known signals — auto without a trigger showing
// the newest frames, a triggered signal standing still, norm and single
// waiting, Freeze and Add — checked through the frames the sweeps name, the
// screen pixels and the working record.

#include "CycleHarness.h"

#include "cycle/CycleGlobals.h"
#include "cycle/FastCycle.h"
#include "cycle/FastSearch.h"
#include "display/TracePlotter.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Kind = FastSearchPlan::Kind;

constexpr Rgb TraceGreen = rgb(0, 255, 0);

/// \a value for the first \a width frames of every \a period, 0 elsewhere.
/// At 200 mV/div with the level bar at 90 (level -6200) and a negative value
/// the trigger finds the start of each pulse but the one at frame 0.
std::function<double(std::int64_t)> Pulses(int period, int width, double value)
{
    return [=](std::int64_t f) { return f % period < width ? value : 0.0; };
}

/// Falls by one unit per frame: value(f) = -f. At 200 mV/div a sweep's
/// extremes then name the frames it drew: Min the first, Max the last.
std::int64_t FallingFrame(double millivolts)
{
    return std::llround(millivolts * 124);
}

const std::function<double(std::int64_t)> Falling = [](std::int64_t f) { return -static_cast<double>(f); };
const std::function<double(std::int64_t)> Quiet = [](std::int64_t) { return 0.0; };

class FastCycleTest : public CycleHarness {
protected:
    FastCycle fast;
    std::int64_t fed = 0;

    void SetUp() override
    {
        CycleHarness::SetUp();
        fast.Restart();
    }

    /// The next 20 ms of \a left and \a right (functions of the frame counted
    /// from the opening) appended, and a cycle run on the window.
    void Piece(const std::function<double(std::int64_t)>& left, const std::function<double(std::int64_t)>& right)
    {
        std::vector<std::int16_t> piece(2 * PieceFrames);
        for (int f = 0; f < PieceFrames; ++f) {
            piece[2 * f] = static_cast<std::int16_t>(std::lround(left(fed + f)));
            piece[2 * f + 1] = static_cast<std::int16_t>(std::lround(right(fed + f)));
        }
        fed += PieceFrames;
        fast.Append(piece);
        last = fast.Run(panel, true, calFactor, screen);
    }

    /// The frame, counted from the opening, at display-buffer index \a index
    /// of the window as it is now.
    std::int64_t FrameAt(std::int32_t index) const { return fast.Received() - WindowFrames + index / 2; }
};

} // namespace

// ---------------------------------------------------------------------------
// The plan, as plain numbers

TEST(FastSearchPlanTest, SweepSpanIsWhatThePlotterReads)
{
    // Both channels and the XY figure on a falling ramp from frame 0: the
    // largest extreme names the last frame a sweep reads.
    std::vector<std::int16_t> ramp(2 * WindowFrames);
    for (int f = 0; f < WindowFrames; ++f)
        ramp[2 * f] = ramp[2 * f + 1] = static_cast<std::int16_t>(-f);
    const struct {
        double timeDiv;
        std::int32_t span;
    } cases[] = {{1.0, 442}, {2.0, 883}, {5.0, 2208}};
    RasterCanvas screen{ScreenWidth, ScreenHeight};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeDiv);
        EXPECT_EQ(SweepSpanFrames(c.timeDiv), c.span);
        SweepGeometry sweep;
        sweep.TimeDiv = sweep.XStep = c.timeDiv;
        const SweepExtremes both = PlotTraces(sweep, ramp, screen);
        EXPECT_EQ(std::max(FallingFrame(both.Ch1Max), FallingFrame(both.Ch2Max)) + 1, c.span);
        sweep.ShowCh1 = sweep.ShowCh2 = false;
        sweep.ShowXY = true;
        EXPECT_LE(FallingFrame(PlotTraces(sweep, ramp, screen).Ch1Max) + 1, c.span);
    }
}

TEST(FastSearchPlanTest, SearchRunsOverTheUnsearchedFramesWhoseSweepIsReceived)
{
    // Window of the newest 4410 frames; an index counts CH1 values of the
    // window, so frame F lies at 2 × (F - received + 4410).
    const struct {
        const char* name;
        double timeDiv;
        std::int32_t pre;
        std::int64_t received, searchedFrom;
        Kind kind;
        std::int32_t trigIndex, searchLimit;
    } cases[] = {
        // Trigger frames 0..3968: the sweep of 442 frames from 3968 ends on 4409.
        {"1 ms, a full window", 1.0, 0, 4410, 0, Kind::Search, 0, 7938},
        {"1 ms, one piece more", 1.0, 0, 5292, 4410, Kind::Search, 7056, 7938},
        {"1 ms, centred", 1.0, 220, 5292, 4410, Kind::Search, 7056, 8378},
        {"2 ms: a piece is too short for a sweep", 2.0, 0, 5292, 4410, Kind::Wait, 0, 0},
        {"2 ms, two pieces", 2.0, 0, 6174, 4410, Kind::Search, 5292, 7056},
        {"5 ms, three pieces", 5.0, 0, 8820, 6174, Kind::Search, 3528, 4406},
        {"just opened: nothing before frame 0", 1.0, 0, 882, 0, Kind::Search, 7056, 7938},
        {"just opened, centred: 220 frames first", 1.0, 220, 882, 0, Kind::Search, 7496, 8378},
        {"searched frames gone from the window", 1.0, 0, 8820, 0, Kind::Search, 0, 7938},
        {"searched up to the limit", 1.0, 0, 5292, 4851, Kind::Wait, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FastSearchPlan plan = PlanFastSearch(c.received, c.searchedFrom, c.pre, c.timeDiv, true);
        EXPECT_EQ(plan.kind, c.kind);
        if (c.kind == Kind::Search) {
            EXPECT_EQ(plan.trigIndex, c.trigIndex);
            EXPECT_EQ(plan.searchLimit, c.searchLimit);
        }
    }
}

TEST(FastSearchPlanTest, WithoutASearchTheNewestSweepLengthIsShown)
{
    // The sweep starts pre frames before the trigger index and ends on the
    // window's last frame, 4409.
    const struct {
        double timeDiv;
        std::int32_t pre;
        std::int32_t index;
    } cases[] = {{1.0, 0, 2 * 3968}, {1.0, 220, 2 * (3968 + 220)}, {2.0, 0, 2 * 3527}, {5.0, 0, 2 * 2202}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeDiv << " ms pre " << c.pre);
        for (const std::int64_t received : {std::int64_t{882}, std::int64_t{100000}}) {
            const FastSearchPlan plan = PlanFastSearch(received, 0, c.pre, c.timeDiv, false);
            EXPECT_EQ(plan.kind, Kind::Newest);
            EXPECT_EQ(plan.trigIndex, c.index);
            EXPECT_EQ(PlanFastSearch(received, 0, c.pre, c.timeDiv, true).newestIndex, c.index);
        }
    }
}

TEST(FastSearchPlanTest, WhatCountsAsSearched)
{
    // The window holds frames 882..5291; the search's limit 7938 is frame 4851.
    const FastSearchPlan search = PlanFastSearch(5292, 4410, 0, 1.0, true);
    const FastSearchPlan wait = PlanFastSearch(5292, 4851, 0, 1.0, true);
    const FastSearchPlan newest = PlanFastSearch(5292, 4410, 0, 1.0, false);
    const struct {
        const char* name;
        const FastSearchPlan& plan;
        bool drawn;
        std::int64_t next;
    } cases[] = {
        {"a sweep drawn: only later input", search, true, 5292},
        {"gave up: from the frame before the limit", search, false, 4850},
        {"waited: nothing searched", wait, false, 4851},
        {"no search: the newest were shown", newest, true, 5292},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchedAfter(c.plan, 5292, c.plan.kind == Kind::Wait ? 4851 : 4410, c.drawn), c.next);
    }
}

// ---------------------------------------------------------------------------
// Cycles over pieces

TEST_F(FastCycleTest, AppendKeepsTheNewestFramesInOrder)
{
    Piece(Falling, Falling);
    const auto window = fast.Window();
    EXPECT_EQ(window[2 * (WindowFrames - 1)], -881) << "the newest frame last";
    EXPECT_EQ(window[2 * (WindowFrames - PieceFrames)], 0) << "the piece's first frame";
    EXPECT_EQ(window[0], 0) << "silence before the opening";

    std::vector<std::int16_t> longer(2 * 5000);
    for (int f = 0; f < 5000; ++f)
        longer[2 * f] = longer[2 * f + 1] = static_cast<std::int16_t>(f);
    fast.Append(longer);
    EXPECT_EQ(fast.Received(), 882 + 5000);
    EXPECT_EQ(fast.Window()[0], 590) << "a piece longer than the window leaves its newest frames";
    EXPECT_EQ(fast.Window()[2 * WindowFrames - 1], 4999);
}

TEST_F(FastCycleTest, AutoWithoutATriggerShowsTheNewestFrames)
{
    const struct {
        int time;
        std::int64_t span;
    } cases[] = {{Time1ms, 442}, {Time2ms, 883}, {Time5ms, 2208}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Restart();
        fast.Restart();
        fed = 0;
        panel.TimeDivGroup = c.time;
        for (int piece = 1; piece <= 6; ++piece) {
            Piece(Falling, Falling);
            ASSERT_TRUE(last.Repaint) << "every piece redraws";
            EXPECT_EQ(FallingFrame(Last().Ch2Max), fed - 1) << "piece " << piece << ": up to the newest frame";
            EXPECT_EQ(FallingFrame(Last().Ch1Min), std::max<std::int64_t>(fed - c.span, 0))
                << "piece " << piece << ": a sweep-length before it";
        }
    }
}

TEST_F(FastCycleTest, ATriggeredSignalStandsStillAndEachSweepStartsInNewInput)
{
    // Pulses every 100 frames: a piece of 882 frames moves their phase in the
    // window, but every sweep starts on a pulse.
    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;
    const auto pulses = Pulses(100, 50, -12400);
    std::vector<std::uint32_t> first;
    std::int64_t drawnAt = 0; // frames received when the last sweep was drawn
    for (int piece = 1; piece <= 10; ++piece) {
        Piece(pulses, Quiet);
        SCOPED_TRACE(piece);
        ASSERT_TRUE(Last().Triggered);
        EXPECT_TRUE(panel.enabled.TriggerLabel);
        // The first pulse to start after the input the last sweep was drawn on.
        EXPECT_EQ(FrameAt(Last().TrigIndex), (drawnAt / 100 + 1) * 100);
        drawnAt = fed;
        if (first.empty())
            first = ScreenCopy();
        else
            EXPECT_EQ(ScreenCopy(), first) << "the picture stands still";
    }
}

TEST_F(FastCycleTest, ASlowSignalIsSearchedAcrossPiecesWithoutSkippingACrossing)
{
    // A pulse every 1000 frames: a piece's search window may hold none. The
    // next sweep is on the first pulse after the input of the last one, once
    // its sweep of 442 frames is received.
    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;
    const auto pulses = Pulses(1000, 500, -12400);
    std::int64_t drawnAt = 0;
    int sweeps = 0;
    for (int piece = 1; piece <= 30; ++piece) {
        Piece(pulses, Quiet);
        SCOPED_TRACE(piece);
        const std::int64_t next = (drawnAt / 1000 + 1) * 1000;
        const bool due = next + 442 <= fed;
        EXPECT_EQ(Last().Triggered, due);
        if (due) {
            EXPECT_EQ(FrameAt(Last().TrigIndex), next);
            drawnAt = fed;
            ++sweeps;
        } else {
            EXPECT_EQ(CountOnScreen(TraceGreen), 0) << "norm without a trigger clears, as ever";
        }
    }
    EXPECT_GT(sweeps, 20);
}

TEST_F(FastCycleTest, ACrossingOnTheSearchLimitIsFoundByTheNextSearch)
{
    // One pulse, starting on frame 441: the first piece's search (1 ms/div,
    // 882 frames received) gives up on that very frame, the next finds it.
    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;
    const auto pulse = [](std::int64_t f) { return f >= 441 && f < 541 ? -12400.0 : 0.0; };
    Piece(pulse, Quiet);
    EXPECT_FALSE(Last().Triggered);
    Piece(pulse, Quiet);
    ASSERT_TRUE(Last().Triggered);
    EXPECT_EQ(FrameAt(Last().TrigIndex), 441);
}

TEST_F(FastCycleTest, WhenAPieceIsTooShortForASweepThePictureWaits)
{
    // At 2 ms/div a sweep is 883 frames: a search needs two pieces.
    panel.TimeDivGroup = Time2ms;
    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;
    const auto pulses = Pulses(100, 50, -12400);
    const struct {
        bool drawn;
        std::int64_t trigger;
    } pieces[] = {{false, 0}, {true, 100}, {false, 0}, {true, 1800}, {false, 0}, {true, 3600}};
    std::vector<std::uint32_t> picture = ScreenCopy();
    double ch1Max = 0.0;
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        SCOPED_TRACE(i + 1);
        if (i == 2)
            RedrawRequest = true; // a setting changed just before a piece that waits
        Piece(pulses, Quiet);
        EXPECT_TRUE(last.FreshSamples) << "the analyses get every piece";
        EXPECT_TRUE(last.HandBackBuffer);
        EXPECT_EQ(last.Repaint, pieces[i].drawn);
        if (pieces[i].drawn) {
            EXPECT_EQ(FrameAt(Last().TrigIndex), pieces[i].trigger);
            picture = ScreenCopy();
            ch1Max = Last().Ch1Max;
            EXPECT_FALSE(RedrawRequest);
        } else {
            EXPECT_FALSE(last.ScreenCleared);
            EXPECT_EQ(ScreenCopy(), picture) << "the last sweep stays";
            EXPECT_DOUBLE_EQ(Last().Ch1Max, ch1Max) << "and so do its readouts";
            EXPECT_EQ(RedrawRequest, i == 2) << "the clear waits for the next sweep";
        }
    }
}

TEST_F(FastCycleTest, SingleWaitsForItsTriggerAndHoldsTheShot)
{
    panel.TriggerSource = SourceCh1;
    ASSERT_TRUE(ChooseMode(ModeSingle));
    ASSERT_TRUE(PressArm());
    for (int piece = 0; piece < 3; ++piece) {
        Piece(Quiet, Quiet);
        EXPECT_FALSE(Last().Triggered);
        EXPECT_TRUE(TrigArmed);
    }
    // Pulses in the fourth piece (frames 2646..3527), the first at frame 2700.
    const auto pulses = Pulses(100, 50, -12400);
    const auto late = [&](std::int64_t f) { return f >= 2700 ? pulses(f) : 0.0; };
    Piece(late, Quiet);
    ASSERT_TRUE(SingleHeld);
    EXPECT_EQ(FrameAt(Last().TrigIndex), 2700);
    const std::vector<std::uint32_t> shot = ScreenCopy();
    const double max = Last().Ch1Max;
    const std::int32_t index = Last().TrigIndex;
    for (int piece = 0; piece < 4; ++piece) {
        Piece(Pulses(77, 30, -20000), Quiet);
        EXPECT_EQ(ScreenCopy(), shot) << "the held shot, not the new input";
        EXPECT_DOUBLE_EQ(Last().Ch1Max, max);
        EXPECT_EQ(Last().TrigIndex, index);
        EXPECT_FALSE(last.FreshSamples);
    }
    // Armed again: the next shot comes from input after the arming.
    ASSERT_TRUE(PressArm());
    Piece(pulses, Quiet);
    EXPECT_TRUE(SingleHeld);
    EXPECT_EQ(FrameAt(Last().TrigIndex), (fed - PieceFrames) / 100 * 100 + 100);
}

TEST_F(FastCycleTest, FreezeKeepsThePictureAndReleaseShowsTheNewestAgain)
{
    Piece(Falling, Falling);
    Piece(Falling, Falling);
    panel.FreezeBox = true;
    Piece(Falling, Falling);
    ASSERT_TRUE(Frozen);
    EXPECT_TRUE(last.FreshSamples) << "the piece that froze the picture is new input";
    const std::vector<std::uint32_t> frozen = ScreenCopy();
    const std::int64_t lastFrame = FallingFrame(Last().Ch2Max);
    EXPECT_EQ(lastFrame, fed - 1);
    for (int piece = 0; piece < 3; ++piece) {
        Piece(Falling, Falling);
        EXPECT_EQ(ScreenCopy(), frozen);
        EXPECT_EQ(FallingFrame(Last().Ch2Max), lastFrame);
        EXPECT_FALSE(last.FreshSamples);
    }
    panel.FreezeBox = false;
    Piece(Falling, Falling);
    EXPECT_FALSE(Frozen);
    Piece(Falling, Falling);
    EXPECT_EQ(FallingFrame(Last().Ch2Max), fed - 1);
    EXPECT_EQ(FallingFrame(Last().Ch1Min), fed - 442);
}

TEST_F(FastCycleTest, FreezeWithATriggerKeepsTheTriggeredSweep)
{
    panel.TriggerSource = SourceCh1;
    const auto pulses = Pulses(100, 50, -12400);
    Piece(pulses, Quiet);
    panel.FreezeBox = true;
    Piece(pulses, Quiet);
    const std::vector<std::uint32_t> frozen = ScreenCopy();
    const std::int32_t index = Last().TrigIndex;
    for (int piece = 0; piece < 3; ++piece) {
        Piece(Pulses(37, 10, -20000), Quiet);
        EXPECT_EQ(Last().TrigIndex, index);
        EXPECT_EQ(ScreenCopy(), frozen);
    }
}

TEST_F(FastCycleTest, AddKeepsEverySweep)
{
    // CH1 alone, flat at 0 and then at -6200 (50 mV: 10 rows higher at
    // 200 mV/div); with Add both lines stay, without it only the last.
    panel.View = ViewCh1;
    const auto flat = [](double v) { return [v](std::int64_t) { return v; }; };
    for (const bool add : {true, false}) {
        SCOPED_TRACE(add);
        Restart();
        fast.Restart();
        panel.View = ViewCh1;
        panel.OverwriteBox = add;
        Piece(flat(0.0), Quiet);
        Piece(flat(-6200.0), Quiet);
        EXPECT_EQ(ScreenPixel(101, 100) == TraceGreen, add) << "the first sweep's line";
        EXPECT_EQ(ScreenPixel(101, 90), TraceGreen) << "the second sweep's line";
    }
}
