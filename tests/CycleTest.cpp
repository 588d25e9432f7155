// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer cycle on plain data: a panel record, a screen canvas and
// buffers of known signals, checked through the screen pixels, the panel the
// cycle writes back and its working record. Covers the settings decoding,
// the copy, the freeze latch, the trigger and sweep modes, the single shot,
// the screen and graticule, the trace plotting and what the cycle tells the
// window to do.

#include "CycleHarness.h"

#include "cycle/CycleGlobals.h"
#include "cycle/SingleShot.h"
#include "cycle/Trigger.h"
#include "display/Colors.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The normal scheme's screen colours.
constexpr Rgb BackGreen = rgb(0, 64, 0);
constexpr Rgb GridGreen = rgb(0, 112, 0);
constexpr Rgb TrigGreen = rgb(0, 160, 0);
constexpr Rgb TraceGreen = rgb(0, 255, 0);

/// \a value for frames from..to-1, 0 elsewhere.
std::function<double(int)> Pulse(int from, int to, double value)
{
    return [=](int f) { return f >= from && f < to ? value : 0.0; };
}

/// 0 before frame \a at, \a value from it on.
std::function<double(int)> Step(int at, double value)
{
    return [=](int f) { return f >= at ? value : 0.0; };
}

/// Alternates between 0 (even frames) and \a value (odd frames).
std::function<double(int)> Alternate(double value)
{
    return [=](int f) { return f % 2 ? value : 0.0; };
}

const std::vector<std::int16_t> Silence(8820, 0);

/// Both channels fall by one unit per frame: value(f) = -f. At 200 mV/div a
/// sweep's extremes then name the frames it drew: Min is first / 124 mV and
/// Max last / 124 mV.
const std::vector<std::int16_t> FrameRamp = MakeBuffer(Ramp(0, -1), Ramp(0, -1));

long FrameOf(double millivolts)
{
    return std::lround(millivolts * 124);
}

class CycleFixture : public CycleHarness {
protected:
    bool Traced(int x, int y) const { return ScreenPixel(x, y) == TraceGreen; }
};

using ScreenTest = CycleFixture;
using TriggerTest = CycleFixture;
using SweepTest = CycleFixture;
using PlotTest = CycleFixture;
using CycleTest = CycleFixture;

} // namespace

// ---------------------------------------------------------------------------
// Screen, colours and graticule

TEST_F(ScreenTest, GraticuleLinesLieOnTheirColumnsAndRows)
{
    Cycle(Silence);

    // Row 2 and column 2 cross only the dotted lines of the other direction.
    EXPECT_EQ(ColumnsIn(2, GridGreen),
              (std::vector<int>{0, 44, 88, 132, 176, 220, 265, 309, 353, 397, 441}));
    EXPECT_EQ(RowsIn(2, GridGreen),
              (std::vector<int>{0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400}));
    EXPECT_EQ(ScreenPixel(441, 400), GridGreen) << "the last line of each kind is on the edge";
    EXPECT_EQ(ScreenPixel(0, 1), BackGreen) << "dotted, not solid";
    EXPECT_EQ(ScreenPixel(1, 40), BackGreen) << "dotted, not solid";
    EXPECT_EQ(ScreenPixel(1, 1), BackGreen);
}

TEST_F(ScreenTest, TriggerLineNeedsASourceAndAnEnabledCheckedShowTrigBox)
{
    const struct {
        int source;
        bool showTrig;
        bool drawn;
    } cases[] = {
        {SourceOff, true, false}, // the box is disabled then
        {SourceCh1, false, false},
        {SourceCh1, true, true},
        {SourceCh2, true, true},
    };
    panel.TrigScrollBar = 91; // an odd row: no graticule dots on it
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " show " << c.showTrig);
        panel.TriggerSource = c.source;
        panel.ShowTriggerBox = c.showTrig;
        Cycle(Silence);
        const std::vector<int> line = ColumnsIn(91, TrigGreen);
        if (!c.drawn) {
            EXPECT_TRUE(line.empty());
            continue;
        }
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.front(), 1);
        EXPECT_EQ(line.back(), 440);
        EXPECT_LT(line.size(), 440u) << "dashed, not solid";
    }
}

TEST_F(ScreenTest, ColorBoxSwitchesTheSchemeAndTheCaptionsAtTheNextCycle)
{
    const struct {
        bool checked;
        Rgb back, grid, trig, ch1, ch2;
        Rgb ch1Caption, ch2Caption, trigCaption;
    } schemes[] = {
        {false, BackGreen, GridGreen, TrigGreen, TraceGreen, TraceGreen, 0, 0, 0},
        {true, rgb(0, 0, 0), rgb(112, 112, 112), rgb(0, 128, 128), rgb(255, 0, 0), rgb(0, 0, 255),
         rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 128, 128)},
        {false, BackGreen, GridGreen, TrigGreen, TraceGreen, TraceGreen, 0, 0, 0},
    };
    panel.TriggerSource = SourceCh1;
    panel.TrigScrollBar = 91;
    for (const auto& s : schemes) {
        SCOPED_TRACE(testing::Message() << "Color box " << s.checked);
        panel.ColorBox = s.checked;
        Cycle(Silence);
        EXPECT_EQ(ScreenPixel(1, 1), s.back);
        EXPECT_EQ(ScreenPixel(0, 2), s.grid);
        EXPECT_EQ(ScreenPixel(1, 91), s.trig);
        EXPECT_EQ(ScreenPixel(5, 100), s.ch1);
        EXPECT_EQ(ScreenPixel(5, 300), s.ch2);
        EXPECT_EQ(panel.Ch1LabelColor, s.ch1Caption);
        EXPECT_EQ(panel.Ch2LabelColor, s.ch2Caption);
        EXPECT_EQ(panel.TrigLabelColor, s.trigCaption);
        // The marker colours follow the box only when the mouse lets go of it.
        EXPECT_EQ(Marker1Color, rgb(0, 192, 0));
        EXPECT_EQ(Marker2Color, rgb(0, 192, 0));
    }
}

// ---------------------------------------------------------------------------
// Trigger level, search window and search

TEST_F(TriggerTest, LevelIsTheValueDrawnOnTheLevelLine)
{
    const struct {
        int source, div1, div2, ch1Pos, ch2Pos, bar;
        double level;
    } cases[] = {
        {SourceCh1, Div200mV, Div200mV, 100, 300, 90, -6200},
        {SourceCh1, Div200mV, Div200mV, 375, 300, 25, -32767}, // -217000 limited
        {SourceCh1, Div200mV, Div200mV, 25, 300, 375, 32767},
        {SourceCh2, Div20mV, Div100mV, 200, 150, 160, 3100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        panel.TriggerSource = c.source;
        panel.VoltDivCh1Group = c.div1;
        panel.VoltDivCh2Group = c.div2;
        panel.Ch1ScrollBar = c.ch1Pos;
        panel.Ch2ScrollBar = c.ch2Pos;
        panel.TrigScrollBar = c.bar;
        Cycle(Silence);
        EXPECT_EQ(Last().TrigLevel, c.level);
    }
    // The first case in its parts: CH1's zero line 500 mV above the centre,
    // the level line 550 mV, so the level is 50 mV, 10 pixels above the zero.
    panel.TriggerSource = SourceCh1;
    panel.VoltDivCh1Group = Div200mV;
    panel.Ch1ScrollBar = 100;
    panel.TrigScrollBar = 90;
    Cycle(Silence);
    EXPECT_EQ(Last().TrigOffsetMv, 500.0);
    EXPECT_EQ(Last().TrigLineMv, 550.0);
}

TEST(TriggerLevelTest, LevelIsExactForEveryPairOfPositions)
{
    // The level is the source's value on the level line: (bar - zero line)
    // pixels at the source's scale, whatever rounding the mV steps between.
    const struct {
        int mv;
        double scale;
    } divs[] = {{200, 620.0}, {100, 310.0}, {50, 155.0}, {20, 62.0}, {10, 31.0}, {5, 15.5}};
    int wrong = 0;
    std::string first;
    for (int source : {SourceCh1, SourceCh2}) {
        for (const auto& d : divs) {
            for (int pos = 25; pos <= 375; ++pos) {
                for (int bar = 25; bar <= 375; ++bar) {
                    CycleState s;
                    s.TrigSource = source;
                    // The other channel at another scale: only the source's counts.
                    s.Ch1Scale = source == SourceCh1 ? d.scale : 7.0;
                    s.Ch2Scale = source == SourceCh2 ? d.scale : 7.0;
                    s.TrigOffsetMv = TriggerOffsetMv(pos, d.mv);
                    ComputeTriggerLevel(s, bar);
                    const double expected = std::clamp((bar - pos) * d.scale, -32767.0, 32767.0);
                    if (s.TrigLevel != expected && wrong++ == 0)
                        first = "source " + std::to_string(source) + " " + std::to_string(d.mv)
                            + "mV pos " + std::to_string(pos) + " bar " + std::to_string(bar);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
}

TEST_F(TriggerTest, SearchWindowFollowsTimeBaseAndPosition)
{
    const struct {
        int time, pos, view;
        int preFrames, limit;
    } cases[] = {
        {Time1ms, PosLeft, ViewBoth, 0, 7936},   {Time1ms, PosCenter, ViewBoth, 220, 8377},
        {Time2ms, PosLeft, ViewBoth, 0, 7054},   {Time2ms, PosCenter, ViewBoth, 441, 7936},
        {Time5ms, PosLeft, ViewBoth, 0, 4408},   {Time5ms, PosCenter, ViewBoth, 1102, 6613},
        {Time1ms, PosCenter, ViewXY, 0, 7936},   {Time2ms, PosCenter, ViewXY, 0, 7054},
        {Time5ms, PosCenter, ViewXY, 0, 4408},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " pos " << c.pos << " view " << c.view);
        panel.TimeDivGroup = c.time;
        panel.TriggerPos = c.pos;
        panel.View = c.view;
        Cycle(Silence);
        EXPECT_EQ(Last().TrigPreFrames, c.preFrames);
        EXPECT_EQ(Last().SearchLimit, c.limit);
        // With the source off no search runs: the sweep starts at the start.
        EXPECT_EQ(Last().TrigIndex, 2 * c.preFrames);
    }
}

TEST_F(TriggerTest, FindsTheCrossingInTheSlopesDirection)
{
    // A rising voltage is a falling value: the pulses rise at their start.
    const auto pulses = MakeBuffer(Pulse(100, 300, -12400), Pulse(150, 250, -12400));
    const auto onLevel = MakeBuffer(Dc(-6200), Dc(0));
    // 0, then -15 and -16 around a level of -15.5, then -15 again.
    const auto stairs = MakeBuffer(
        [](int f) { return f < 10 ? 0.0 : f < 20 ? -15.0 : f < 30 ? -16.0 : -15.0; }, Dc(0));
    const struct {
        const char* name;
        const std::vector<std::int16_t>& buffer;
        int source, slope, div1, bar;
        int index;
    } cases[] = {
        {"CH1 rises", pulses, SourceCh1, SlopePos, Div200mV, 90, 200},
        {"CH1 falls", pulses, SourceCh1, SlopeNeg, Div200mV, 90, 600},
        {"CH2 rises", pulses, SourceCh2, SlopePos, Div200mV, 90, 300},
        {"CH2 falls", pulses, SourceCh2, SlopeNeg, Div200mV, 90, 500},
        {"start on the level, pos", onLevel, SourceCh1, SlopePos, Div200mV, 90, 0},
        {"start on the level, neg", onLevel, SourceCh1, SlopeNeg, Div200mV, 90, 0},
        {"level between values, pos", stairs, SourceCh1, SlopePos, Div5mV, 99, 40},
        {"level between values, neg", stairs, SourceCh1, SlopeNeg, Div5mV, 99, 60},
    };
    panel.Ch2ScrollBar = 100; // both zero lines at 100: level -6200 at bar 90
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.TriggerSource = c.source;
        panel.TriggerSlope = c.slope;
        panel.VoltDivCh1Group = c.div1;
        panel.TrigScrollBar = c.bar;
        Cycle(c.buffer);
        EXPECT_EQ(Last().TrigIndex, c.index);
        EXPECT_TRUE(Last().Triggered);
        EXPECT_TRUE(panel.enabled.TriggerLabel);
    }
}

TEST_F(TriggerTest, GivesUpAtTheLimitAndAutoDrawsFromThere)
{
    // CH1 never reaches the level of -6200; CH2 falls from 20000 by one per
    // frame, so its extremes name the first frame drawn.
    const auto buffer = MakeBuffer(Dc(0), Ramp(20000, -1));
    const struct {
        int time, pos;
        int index, firstFrame;
    } cases[] = {
        {Time1ms, PosLeft, 7936, 3968},  {Time1ms, PosCenter, 8378, 3969},
        {Time2ms, PosLeft, 7054, 3527},  {Time5ms, PosLeft, 4408, 2204},
        {Time5ms, PosCenter, 6614, 2205},
    };
    panel.TriggerSource = SourceCh1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " pos " << c.pos);
        panel.TimeDivGroup = c.time;
        panel.TriggerPos = c.pos;
        panel.enabled.TriggerLabel = true; // lit by an earlier find
        Cycle(buffer);
        EXPECT_EQ(Last().TrigIndex, c.index);
        EXPECT_TRUE(Last().Triggered) << "auto draws anyway";
        EXPECT_FALSE(panel.enabled.TriggerLabel);
        EXPECT_EQ(20000 + FrameOf(Last().Ch2Min), c.firstFrame);
    }
}

TEST_F(TriggerTest, WithNoSourceChosenNothingIsSearched)
{
    // A source group with no item checked reads -1: as "off", never a
    // channel before CH1 (which would read in front of the buffer).
    const auto pulses = MakeBuffer(Pulse(100, 300, -12400), Dc(0));
    panel.TriggerSource = -1;
    for (const int mode : {ModeAuto, ModeNorm, ModeSingle}) {
        SCOPED_TRACE(mode);
        panel.TriggerMode = mode;
        panel.enabled.TriggerLabel = true;
        Cycle(pulses);
        EXPECT_EQ(Last().TrigIndex, 0) << "the sweep starts at the first frame";
        EXPECT_FALSE(panel.enabled.TriggerLabel);
    }
}

// ---------------------------------------------------------------------------
// Sweep modes

TEST_F(SweepTest, NormWithoutTriggerClearsOnlyWithoutAdd)
{
    const auto pulses = MakeBuffer(Pulse(100, 300, -12400), Dc(0));
    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;

    Cycle(pulses);
    ASSERT_TRUE(Last().Triggered);
    ASSERT_GT(CountOnScreen(TraceGreen), 0);

    Cycle(Silence);
    EXPECT_FALSE(Last().Triggered);
    EXPECT_EQ(CountOnScreen(TraceGreen), 0) << "cleared, nothing drawn";
    EXPECT_EQ(ScreenPixel(0, 2), GridGreen);
    for (double extreme : {Last().Ch1Max, Last().Ch1Min, Last().Ch2Max, Last().Ch2Min}) {
        EXPECT_EQ(extreme, 0.0);
        EXPECT_FALSE(std::signbit(extreme));
    }

    panel.OverwriteBox = true;
    Cycle(pulses);
    const auto withAdd = ScreenCopy();
    Cycle(Silence);
    EXPECT_FALSE(Last().Triggered);
    EXPECT_EQ(ScreenCopy(), withAdd) << "neither cleared nor drawn on";
}

TEST_F(SweepTest, AddAccumulatesSweepsUntilARedrawRequestClearsOnce)
{
    const auto up = MakeBuffer(Dc(-6200), Dc(-6200)); // rows 90 and 290
    const auto down = MakeBuffer(Dc(6200), Dc(6200)); // rows 110 and 310
    panel.OverwriteBox = true;
    Cycle(up);
    Cycle(down);
    EXPECT_EQ(RowsIn(5, TraceGreen), (std::vector<int>{90, 110, 290, 310}));

    // A click in the View group: the window asks for a redraw.
    panel.View = ViewCh1;
    RedrawRequest = true;
    Cycle(down);
    EXPECT_EQ(RowsIn(5, TraceGreen), (std::vector<int>{110})) << "cleared once";
    EXPECT_FALSE(RedrawRequest);
    Cycle(up);
    EXPECT_EQ(RowsIn(5, TraceGreen), (std::vector<int>{90, 110}));
}

TEST_F(SweepTest, SingleShotWaitsArmsCapturesAndHolds)
{
    // Pulses rising through the level at frame 100, of 100 and of 200 mV.
    const auto small = MakeBuffer(Pulse(100, 300, -12400), Dc(0));
    const auto big = MakeBuffer(Pulse(100, 300, -24800), Dc(0));
    panel.View = ViewCh1;
    panel.TriggerSource = SourceCh1;
    Cycle(Silence);
    ASSERT_GT(CountOnScreen(TraceGreen), 0);

    EXPECT_TRUE(ChooseMode(ModeSingle)) << "choosing single clears at once";
    EXPECT_EQ(CountOnScreen(TraceGreen), 0);
    EXPECT_EQ(screen.penStyle(), PenStyle::Solid) << "after the dashed level line";
    EXPECT_TRUE(ChooseMode(ModeSingle)) << "and so does choosing it again";

    // Waiting: live buffers are drawn when they trigger.
    Cycle(small);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 100.0);
    EXPECT_TRUE(panel.enabled.TriggerButton);
    EXPECT_FALSE(SingleHeld);
    Cycle(Silence);
    EXPECT_FALSE(Last().Triggered);
    EXPECT_EQ(CountOnScreen(TraceGreen), 0);

    // Armed: nothing is drawn until a buffer triggers.
    EXPECT_TRUE(PressArm());
    EXPECT_TRUE(TrigArmed);
    Cycle(Silence);
    EXPECT_TRUE(TrigArmed);
    EXPECT_FALSE(panel.enabled.TriggerButton);
    EXPECT_EQ(CountOnScreen(TraceGreen), 0);

    // Captured and held.
    Cycle(big);
    EXPECT_TRUE(SingleHeld);
    EXPECT_FALSE(TrigArmed);
    EXPECT_TRUE(panel.enabled.TriggerButton);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 200.0);
    Cycle(small);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 200.0) << "the held shot, not the new buffer";
    EXPECT_EQ(Last().TrigIndex, 200);

    // A level the held shot never reaches: drawn from where the search gave up.
    panel.TrigScrollBar = 25;
    Cycle(small);
    EXPECT_TRUE(Last().Triggered);
    EXPECT_EQ(Last().TrigIndex, 7936);
    EXPECT_EQ(Last().Ch1Max, 0.0);
    EXPECT_FALSE(panel.enabled.TriggerLabel);

    // Arming again drops the held shot; the next trigger captures a new one.
    panel.TrigScrollBar = 90;
    EXPECT_TRUE(PressArm());
    EXPECT_FALSE(SingleHeld);
    Cycle(small);
    EXPECT_TRUE(SingleHeld);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 100.0);

    // Leaving single mode drops the held shot: live data again.
    EXPECT_FALSE(ChooseMode(ModeAuto)) << "no clear on leaving single";
    EXPECT_FALSE(SingleHeld);
    Cycle(big);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 200.0);
}

TEST_F(SweepTest, ArmAndModeClicksWhileFrozenOnlyAskForARedraw)
{
    // The freeze taken in the buffer period of the switch to single.
    const auto small = MakeBuffer(Pulse(100, 300, -12400), Dc(0));
    const auto big = MakeBuffer(Pulse(100, 300, -24800), Dc(0));
    panel.View = ViewCh1;
    panel.TriggerSource = SourceCh1;
    Cycle(Silence);
    panel.FreezeBox = true;
    ASSERT_TRUE(ChooseMode(ModeSingle));
    Cycle(small);
    ASSERT_TRUE(Frozen);
    Cycle(big);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 100.0) << "the frozen buffer";
    EXPECT_FALSE(panel.enabled.TriggerButton);

    ASSERT_FALSE(RedrawRequest);
    EXPECT_FALSE(PressArm()) << "no arming and no clear while frozen";
    EXPECT_FALSE(TrigArmed);
    EXPECT_TRUE(RedrawRequest);
    RedrawRequest = false;
    EXPECT_FALSE(ChooseMode(ModeSingle));
    EXPECT_TRUE(RedrawRequest);

    // The redraw clears and draws the frozen buffer again; nothing is captured.
    Cycle(big);
    EXPECT_FALSE(RedrawRequest);
    EXPECT_FALSE(SingleHeld);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 100.0);
}

TEST(SingleShotTest, WhileFrozenAClickKeepsAHeldShot)
{
    ResetCycleGlobals();
    Frozen = true;
    SingleHeld = true;
    EXPECT_FALSE(TriggerModeChanged(ModeAuto));
    EXPECT_TRUE(SingleHeld);
    EXPECT_FALSE(ArmSingleShot());
    EXPECT_TRUE(SingleHeld);
    EXPECT_FALSE(TrigArmed);
    EXPECT_TRUE(RedrawRequest);

    Frozen = false;
    EXPECT_FALSE(TriggerModeChanged(ModeNorm));
    EXPECT_FALSE(SingleHeld);
}

// ---------------------------------------------------------------------------
// Trace plotting

TEST_F(PlotTest, RoundsTheOffsetBeforeAddingTheZeroLine)
{
    const struct {
        double raw;
        int row;
    } cases[] = {
        {0, 101}, {310, 101}, {-310, 101}, {620, 102}, {930, 103}, {-930, 99},
    };
    panel.View = ViewCh1;
    panel.Ch1ScrollBar = 101;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        Cycle(MakeBuffer(Dc(c.raw), Dc(0)));
        EXPECT_EQ(RowsIn(5, TraceGreen), std::vector<int>{c.row});
    }
}

TEST_F(PlotTest, AStepRisesInTheColumnOfItsFrame)
{
    // The rise from frame F-1 to F is one vertical stroke when both frames
    // fall on the same column.
    const struct {
        int time, channel, frame, column;
    } cases[] = {
        {Time2ms, 1, 1, 0},    {Time2ms, 1, 5, 2},    {Time2ms, 1, 9, 4},
        {Time5ms, 1, 2, 0},    {Time5ms, 1, 7, 1},    {Time5ms, 1, 2205, 441},
        {Time5ms, 2, 2207, 441}, // CH2's two extra frames at 5 ms/div
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " CH" << c.channel << " frame " << c.frame);
        panel.TimeDivGroup = c.time;
        const auto step = Step(c.frame, -12400); // 20 pixels up
        Cycle(c.channel == 1 ? MakeBuffer(step, Dc(0)) : MakeBuffer(Dc(0), step));
        const int zero = c.channel == 1 ? 100 : 300;
        for (int y = zero - 19; y < zero; ++y) {
            EXPECT_TRUE(Traced(c.column, y)) << "row " << y;
            if (c.column > 0) {
                EXPECT_FALSE(Traced(c.column - 1, y)) << "row " << y;
            }
            if (c.column < 441) {
                EXPECT_FALSE(Traced(c.column + 1, y)) << "row " << y;
            }
        }
    }
}

TEST_F(PlotTest, FramesDrawnPerSweepFollowTimeBaseZoomAndView)
{
    const struct {
        int view, time;
        bool zoomChecked;
        int zoomPos;
        double xStep;
        int offset;
        int ch1First, ch1Last, ch2First, ch2Last;
    } cases[] = {
        {ViewBoth, Time1ms, false, 0, 1.0, 0, 0, 441, 0, 441},
        {ViewBoth, Time2ms, false, 0, 2.0, 0, 0, 882, 0, 882},
        {ViewBoth, Time5ms, false, 0, 5.0, 0, 0, 2205, 0, 2207},
        {ViewBoth, Time1ms, true, 50, 0.1, 220, 220, 264, 220, 264},
        {ViewBoth, Time2ms, true, 75, 0.2, 662, 662, 750, 662, 750},
        {ViewBoth, Time5ms, true, 90, 0.5, 1984, 1984, 2204, 1984, 2204},
        {ViewBoth, Time5ms, true, 0, 0.5, 0, 0, 220, 0, 220},
        // XY: 442, 883 and 2206 points; the checked Zoom box is disabled there.
        {ViewXY, Time1ms, false, 0, 1.0, 0, 0, 441, 0, 441},
        {ViewXY, Time2ms, false, 0, 2.0, 0, 0, 882, 0, 882},
        {ViewXY, Time5ms, true, 90, 5.0, 0, 0, 2205, 0, 2205},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " time " << c.time << " zoom "
                                        << c.zoomChecked << " at " << c.zoomPos);
        panel.View = c.view;
        panel.TimeDivGroup = c.time;
        panel.ZoomBox = c.zoomChecked;
        panel.ZoomScrollBar = c.zoomPos;
        Cycle(FrameRamp);
        const bool zoomed = c.zoomChecked && c.view != ViewXY;
        EXPECT_EQ(Last().ZoomOn, zoomed);
        EXPECT_EQ(panel.ZoomScrollBarVisible, zoomed);
        EXPECT_EQ(Last().XStep, c.xStep);
        EXPECT_EQ(Last().ZoomOffset, c.offset);
        EXPECT_EQ(FrameOf(Last().Ch1Min), c.ch1First);
        EXPECT_EQ(FrameOf(Last().Ch1Max), c.ch1Last);
        EXPECT_EQ(FrameOf(Last().Ch2Min), c.ch2First);
        EXPECT_EQ(FrameOf(Last().Ch2Max), c.ch2Last);
    }
}

TEST_F(PlotTest, XYAxesGrowWithTheSampleValue)
{
    panel.View = ViewXY;
    panel.Ch1ScrollBar = 150; // the column of CH1's zero
    panel.Ch2ScrollBar = 300; // the row of CH2's zero

    Cycle(MakeBuffer(Alternate(12400), Dc(0))); // CH1 swings 20 pixels right
    EXPECT_TRUE(Traced(160, 300));
    EXPECT_FALSE(Traced(140, 300));

    Cycle(MakeBuffer(Dc(0), Alternate(12400))); // CH2 swings 20 pixels down
    EXPECT_TRUE(Traced(150, 310));
    EXPECT_FALSE(Traced(150, 290));
}

TEST_F(PlotTest, DifferenceScalesEachChannelAndTakesADisconnectedOneAsZero)
{
    // CH1 10 pixels up at 200 mV/div, CH2 15 pixels up at 100 mV/div.
    const auto buffer = MakeBuffer(Dc(-6200), Dc(-4650));
    const struct {
        bool ch1Off, ch2Off;
        int row;
        double millivolts;
    } cases[] = {
        {false, false, 105, -25.0},
        {false, true, 90, 50.0},   // CH1 alone
        {true, false, 115, -75.0}, // CH2 mirrored about CH1's zero line
        {true, true, 100, 0.0},
    };
    panel.View = ViewDiff;
    panel.VoltDivCh2Group = Div100mV;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "off " << c.ch1Off << c.ch2Off);
        panel.Ch1GroundBox = c.ch1Off;
        panel.Ch2GroundBox = c.ch2Off;
        Cycle(buffer);
        EXPECT_EQ(RowsIn(5, TraceGreen), std::vector<int>{c.row});
        EXPECT_DOUBLE_EQ(Last().Ch1Max, c.millivolts);
        EXPECT_DOUBLE_EQ(Last().Ch1Min, c.millivolts);
    }
    EXPECT_TRUE(std::signbit(Last().Ch1Max));
    EXPECT_TRUE(std::signbit(Last().Ch1Min));
}

TEST_F(PlotTest, DisconnectedChannelIsFlatAndNeitherSearchedNorMeasured)
{
    // CH2 is the source in norm mode: a connected CH2 would never reach the
    // level, and nothing would be drawn.
    panel.TriggerSource = SourceCh2;
    panel.TriggerMode = ModeNorm;
    panel.Ch2GroundBox = true;
    panel.enabled.TriggerLabel = true; // lit by an earlier find
    Cycle(MakeBuffer(Dc(-6200), Square(12400, 441)));
    EXPECT_TRUE(Last().Triggered);
    EXPECT_EQ(Last().TrigIndex, 0);
    EXPECT_FALSE(panel.enabled.TriggerLabel);
    EXPECT_EQ(RowsIn(5, TraceGreen), (std::vector<int>{90, 300}));
    EXPECT_EQ(Last().Ch2Max, 0.0);
    EXPECT_EQ(Last().Ch2Min, 0.0);
    EXPECT_TRUE(std::signbit(Last().Ch2Max));
    EXPECT_TRUE(std::signbit(Last().Ch2Min));
}

TEST_F(PlotTest, ReadsPastTheFilledBufferAsZero)
{
    // Both channels hold 20000 (161 mV below the zero line); CH1 never
    // reaches the level, so the sweep runs from where the search gave up.
    const auto buffer = MakeBuffer(Dc(20000), Dc(20000));
    const struct {
        int time, pos;
        bool ch1ReadsPast, ch2ReadsPast;
    } cases[] = {
        {Time1ms, PosLeft, false, false},  // frames 3968..4409
        {Time1ms, PosCenter, true, true},  // up to 4410
        {Time5ms, PosLeft, false, true},   // CH1 up to 4409, CH2 4411
        {Time5ms, PosCenter, true, true},  // CH1 up to 4410, CH2 4412
    };
    panel.TriggerSource = SourceCh1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " pos " << c.pos);
        panel.TimeDivGroup = c.time;
        panel.TriggerPos = c.pos;
        Cycle(buffer);
        EXPECT_DOUBLE_EQ(Last().Ch1Min, -20000 / 124.0);
        EXPECT_DOUBLE_EQ(Last().Ch1Max, c.ch1ReadsPast ? 0.0 : -20000 / 124.0);
        EXPECT_DOUBLE_EQ(Last().Ch2Max, c.ch2ReadsPast ? 0.0 : -20000 / 124.0);
    }
    EXPECT_TRUE(std::all_of(DisplayBuffer + 8820, DisplayBuffer + DisplayBufferLength,
                            [](std::int16_t v) { return v == 0; }));
}

TEST_F(PlotTest, LargeSamplesAreClippedNotClamped)
{
    panel.View = ViewCh1;
    panel.VoltDivCh1Group = Div5mV;
    for (double raw : {32767.0, -32768.0}) {
        SCOPED_TRACE(raw);
        Cycle(MakeBuffer(Dc(raw), Dc(0)));
        EXPECT_EQ(CountOnScreen(TraceGreen), 0) << "off the screen, not on its edge";
        EXPECT_DOUBLE_EQ(Last().Ch1Max, -raw / 124);
    }
}

// ---------------------------------------------------------------------------
// The cycle: view decoding, copy, freeze, no recorder, what the window does

TEST_F(CycleTest, ViewSetsItsSweepsCaptionsAndMarkerChannel)
{
    const struct {
        int view;
        bool ch1, ch2, xy, diff;
        const char* caption1;
        const char* caption2;
        int markerChannel;
    } steps[] = {
        {ViewBoth, true, true, false, false, " CH1 ", " CH2 ", 2}, // the user chose CH2
        {ViewCh1, true, false, false, false, "CH1 ", "CH2 ", 1},
        {ViewCh2, false, true, false, false, " CH1 ", " CH2 ", 2},
        {ViewXY, false, false, true, false, " X ", " Y ", 0},
        {ViewDiff, false, false, false, true, " CH1 ", " CH2 ", 0},
        {ViewBoth, true, true, false, false, " CH1 ", " CH2 ", 0}, // left as it was
    };
    panel.MarkerGroup = 1;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "view " << s.view);
        panel.View = s.view;
        Cycle(Silence);
        EXPECT_EQ(Last().ShowCh1, s.ch1);
        EXPECT_EQ(Last().ShowCh2, s.ch2);
        EXPECT_EQ(Last().ShowXY, s.xy);
        EXPECT_EQ(Last().ShowDiff, s.diff);
        EXPECT_STREQ(panel.VoltDivCh1Caption, s.caption1);
        EXPECT_STREQ(panel.VoltDivCh2Caption, s.caption2);
        EXPECT_EQ(Last().MarkerChannel, s.markerChannel);
        EXPECT_EQ(panel.MarkerGroup, s.markerChannel - 1);
    }
}

TEST_F(CycleTest, CopyRoundsHalvesToEvenAndSaturates)
{
    const std::vector<double> raw{1, 3, -1, 30000, -30000, 7, -32768, 32767};
    const auto buffer = MakeBuffer(
        [&](int f) { return f < 8 ? raw[f] : 0.0; }, [&](int f) { return f < 8 ? raw[7 - f] : 0.0; });
    const struct {
        double factor;
        std::vector<int> copied;
    } cases[] = {
        {1.0, {1, 3, -1, 30000, -30000, 7, -32768, 32767}},
        {1.5, {2, 4, -2, 32767, -32768, 10, -32768, 32767}},
        {0.5, {0, 2, -0, 15000, -15000, 4, -16384, 16384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        calFactor = c.factor;
        Cycle(buffer);
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(DisplayBuffer[2 * f], c.copied[f]) << "CH1 of frame " << f;
            EXPECT_EQ(DisplayBuffer[2 * f + 1], c.copied[7 - f]) << "CH2 of frame " << f;
        }
    }
}

TEST_F(CycleTest, FreezeKeepsTheBufferOfTheCycleThatTookIt)
{
    const auto at = [](int mv) { return MakeBuffer(Dc(-124.0 * mv), Dc(-124.0 * mv)); };
    Cycle(at(10));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 10.0);

    panel.FreezeBox = true;
    Cycle(at(20));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 20.0) << "the freezing cycle shows its own buffer";
    EXPECT_TRUE(Frozen);
    Cycle(at(30));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 20.0);

    // Redrawn with the current settings: 20 mV at 100 mV/div is 8 pixels up.
    panel.VoltDivCh1Group = Div100mV;
    Cycle(at(40));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 20.0);
    EXPECT_TRUE(Traced(5, 92));
    EXPECT_FALSE(Traced(5, 96));

    panel.FreezeBox = false;
    Cycle(at(50));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 20.0) << "one more cycle of frozen data";
    EXPECT_FALSE(Frozen);
    Cycle(at(60));
    EXPECT_DOUBLE_EQ(Last().Ch1Max, 60.0);
}

TEST_F(CycleTest, ResultTellsTheWindowWhatToDo)
{
    const auto pulses = MakeBuffer(Pulse(100, 300, -12400), Dc(0));
    struct Expected {
        bool handBack, repaint, cleared, fresh;
    };
    const auto check = [this](const char* what, Expected e) {
        SCOPED_TRACE(what);
        EXPECT_EQ(last.HandBackBuffer, e.handBack);
        EXPECT_EQ(last.Repaint, e.repaint);
        EXPECT_EQ(last.ScreenCleared, e.cleared);
        EXPECT_EQ(last.FreshSamples, e.fresh);
    };

    Cycle(Silence);
    check("auto", {true, true, true, true});

    panel.TriggerSource = SourceCh1;
    panel.TriggerMode = ModeNorm;
    Cycle(Silence);
    check("norm, not triggered", {true, false, true, true});
    panel.OverwriteBox = true;
    Cycle(Silence);
    check("norm with Add, not triggered", {true, false, false, true});
    Cycle(pulses);
    check("norm with Add, triggered", {true, true, false, true});

    panel.OverwriteBox = false;
    panel.FreezeBox = true;
    Cycle(pulses);
    check("the cycle that takes the freeze", {true, true, true, true});
    Cycle(pulses);
    check("frozen", {true, true, true, false});

    panel.FreezeBox = false;
    Cycles(2, Silence);
    ChooseMode(ModeSingle);
    PressArm();
    Cycle(pulses);
    check("the single shot captured", {true, true, true, true});
    Cycle(Silence);
    check("the single shot held", {true, true, true, false});

    CycleWithoutRecorder();
    check("no recorder", {false, false, false, false});
}

TEST_F(CycleTest, WithoutARecorderNothingIsDrawnAndTheRedrawRequestStays)
{
    Cycle(MakeBuffer(Sine(6200, 441), Sine(6200, 441)));
    const auto before = ScreenCopy();
    const auto displayed = std::vector<std::int16_t>(DisplayBuffer, DisplayBuffer + 8820);
    // A click in the View group.
    panel.View = ViewCh1;
    RedrawRequest = true;
    CycleWithoutRecorder();

    EXPECT_FALSE(Last().ShowCh2) << "the settings are still decoded";
    EXPECT_STREQ(panel.VoltDivCh1Caption, "CH1 ");
    EXPECT_FALSE(panel.enabled.Ch2ScrollBar);
    EXPECT_EQ(panel.readouts.V2Label, "") << "and the readouts rewritten";
    EXPECT_EQ(panel.readouts.V1MaxLabel, "0.00mV");
    EXPECT_EQ(ScreenCopy(), before);
    EXPECT_EQ(std::vector<std::int16_t>(DisplayBuffer, DisplayBuffer + 8820), displayed);
    EXPECT_TRUE(RedrawRequest);
    EXPECT_EQ(Last().Ch1Max, 0.0);
    EXPECT_EQ(Last().Ch1Min, 0.0);
}
