// SPDX-License-Identifier: GPL-3.0-or-later
// The readouts under the screen, the two markers on the overlay and the
// enabled states of the control panel, on plain data: the panel record the
// cycle reads and writes, and the marker overlay drawn as the window draws
// it.

#include "CycleHarness.h"

#include "display/Colors.h"
#include "display/Markers.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PointTexts = std::array<std::string, 4>;
using TableTexts = std::array<std::string, 8>;

/// The cursor, marker and difference readouts with no values.
const PointTexts bareCaptions{"Cursor : ", "Marker 1 : ", "Marker 2 : ", "Marker 1-2 : "};

const std::vector<std::int16_t> silence(8820, 0);

/// CH1 at +50 mV for 200 frames, then -20 mV; CH2 at +25 mV for 100 frames,
/// then -10 mV (raw units, 124 per mV, sign inverted).
std::vector<std::int16_t> TwoSteps()
{
    return MakeBuffer([](int f) { return f < 200 ? -6200 : 2480; },
                      [](int f) { return f < 100 ? -3100 : 1240; });
}

class PanelFixture : public CycleHarness {
protected:
    PointTexts PointReadouts() const
    {
        const PanelReadouts& r = panel.readouts;
        return {r.CursorLabel, r.Marker1Label, r.Marker2Label, r.MarkerDifLabel};
    }

    /// Headings, first column, second column.
    TableTexts Table() const
    {
        const PanelReadouts& r = panel.readouts;
        return {r.V1Label, r.V2Label, r.V1MaxLabel, r.V1MinLabel, r.V1ppLabel, r.V2MaxLabel, r.V2MinLabel, r.V2ppLabel};
    }
};

class ReadoutsTest : public PanelFixture {};
class MarkersTest : public PanelFixture {};

} // namespace

// --- Readouts ---------------------------------------------------------------

TEST_F(ReadoutsTest, CursorShowsTimeAndVoltageUnderThePointer)
{
    using Setup = std::function<void(PanelState&)>;
    const auto zoomedAt = [](int bar) -> Setup {
        return [bar](PanelState& p) {
            p.ZoomBox = true;
            p.ZoomScrollBar = bar;
        };
    };
    const Setup ch2At5mV = [](PanelState& p) {
        p.VoltDivCh2Group = Div5mV;
        p.MarkerGroup = 1;
    };
    const Setup fiveMsZoomedAt50 = [](PanelState& p) {
        p.TimeDivGroup = Time5ms;
        p.ZoomBox = true;
        p.ZoomScrollBar = 50;
    };
    struct Case {
        const char* what;
        Setup setup;
        int x, y;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"start settings", nullptr, 100, 70, "Cursor : 2.27ms / 150.00mV"},
        {"last graticule line", nullptr, 441, 100, "Cursor : 10.00ms / 0.00mV"},
        {"centre line", nullptr, 220, 400, "Cursor : 4.99ms / -1500.00mV"},
        {"zoomed to the end", zoomedAt(90), 441, 100, "Cursor : 10.00ms / 0.00mV"},
        {"zoomed at the start", zoomedAt(0), 441, 100, "Cursor : 1.00ms / 0.00mV"},
        {"5 ms/div zoomed, offset 1102 frames", fiveMsZoomedAt50, 100, 100, "Cursor : 26.12ms / 0.00mV"},
        {"CH2 at 5 mV/div below its line", ch2At5mV, 0, 320, "Cursor : 0.00ms / -2.50mV"},
        {"CH2 at 5 mV/div on its line", ch2At5mV, 0, 300, "Cursor : 0.00ms / 0.00mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (c.setup)
            c.setup(panel);
        PointAt(c.x, c.y);
        Cycle(silence);
        EXPECT_EQ(panel.readouts.CursorLabel, c.expected);
    }
}

TEST_F(ReadoutsTest, PointerOffTheScreenGivesTheBareCaption)
{
    struct Case {
        int x, y;
        bool moveOverScreen;
        const char* expected;
    };
    // Off the screen the overlay sees no move, so CursorX and CursorY keep
    // the last place over it.
    const std::vector<Case> cases{
        {100, 70, true, "Cursor : 2.27ms / 150.00mV"},
        {-1, 70, false, "Cursor : "},
        {442, 70, false, "Cursor : "},
        {100, -1, false, "Cursor : "},
        {100, 401, false, "Cursor : "},
        {0, 0, true, "Cursor : 0.00ms / 500.00mV"},
        {441, 400, true, "Cursor : 10.00ms / -1500.00mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer at " << c.x << ", " << c.y);
        if (c.moveOverScreen)
            PointAt(c.x, c.y);
        else
            PointerAt(c.x, c.y);
        Cycle(silence);
        EXPECT_EQ(panel.readouts.CursorLabel, c.expected);
    }
}

TEST_F(ReadoutsTest, MarkersGiveTimeVoltageAndDifferenceFromTheCurrentSettings)
{
    PointerAt(-1, -1);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), bareCaptions);

    PlaceMarker(1, 100, 70);
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(panel.readouts.Marker2Label, "Marker 2 : ");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : ");

    PlaceMarker(2, 200, 150);
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(panel.readouts.Marker2Label, "Marker 2 : 4.54ms / -250.00mV");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : -2.27ms / 400.00mV");

    // Markers stay where they were put; their values follow the settings.
    panel.VoltDivCh1Group = Div100mV;
    panel.TimeDivGroup = Time2ms;
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : 4.54ms / 75.00mV");
    EXPECT_EQ(panel.readouts.Marker2Label, "Marker 2 : 9.07ms / -125.00mV");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : -4.54ms / 200.00mV");
}

TEST_F(ReadoutsTest, ZoomedMarkersOnePixelApartPrintMinusZero)
{
    panel.ZoomBox = true;
    PlaceMarker(1, 100, 70);
    PlaceMarker(2, 101, 70);
    Cycle(silence);
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : -0.00ms / 0.00mV");
}

TEST_F(ReadoutsTest, XYViewShowsBareCaptionsWhileMarkersAreStillDrawn)
{
    panel.View = ViewXY;
    PointAt(100, 70);
    PlaceMarker(1, 100, 70);
    PlaceMarker(2, 200, 150);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), bareCaptions);
    EXPECT_EQ(overlay.pixel(100, 70), Marker1Color);
    EXPECT_EQ(overlay.pixel(200, 150), Marker2Color);

    // Leaving the view brings the readouts back; the markers were kept.
    panel.View = ViewCh1;
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : -2.27ms / 400.00mV");
}

TEST_F(ReadoutsTest, DifferenceViewReadsVoltagesOnCh1AndBothViewWithoutChannelOnCh2)
{
    panel.VoltDivCh1Group = Div100mV; // 2.5 mV per pixel
    panel.VoltDivCh2Group = Div5mV;   // 0.125 mV per pixel
    panel.View = ViewDiff;
    PointAt(50, 80);
    PlaceMarker(1, 10, 80);
    PlaceMarker(2, 20, 120);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(),
              (PointTexts{"Cursor : 1.13ms / 50.00mV", "Marker 1 : 0.23ms / 50.00mV",
                          "Marker 2 : 0.45ms / -50.00mV", "Marker 1-2 : -0.23ms / 100.00mV"}));

    // Back in "both" with no channel picked since: CH2's line and scale.
    panel.View = ViewBoth;
    Cycle(silence);
    ASSERT_EQ(panel.MarkerGroup, -1);
    EXPECT_EQ(PointReadouts(),
              (PointTexts{"Cursor : 1.13ms / 27.50mV", "Marker 1 : 0.23ms / 27.50mV",
                          "Marker 2 : 0.45ms / 22.50mV", "Marker 1-2 : -0.23ms / 5.00mV"}));
}

TEST_F(ReadoutsTest, MeasurementTableFollowsTheView)
{
    struct Case {
        int view;
        TableTexts expected;
    };
    // In view order, so that each view finds the previous one's texts.
    const std::vector<Case> cases{
        {ViewCh1, {"CH1", "", "50.00mV", "-20.00mV", "70.00mV", "", "", ""}},
        {ViewCh2, {"CH2", "", "25.00mV", "-10.00mV", "35.00mV", "", "", ""}},
        {ViewBoth, {"CH1", "CH2", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"}},
        {ViewXY, {"X", "Y", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"}},
        {ViewDiff, {"CH1-CH2", "", "60.00mV", "-10.00mV", "70.00mV", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view);
        panel.View = c.view;
        Cycle(TwoSteps());
        EXPECT_EQ(Table(), c.expected);
    }

    // Normal mode with no trigger found draws nothing: every value is zero.
    panel.View = ViewBoth;
    panel.TriggerSource = SourceCh1;
    Cycle(silence);
    panel.TriggerMode = ModeNorm;
    Cycle(silence);
    ASSERT_FALSE(Last().Triggered);
    EXPECT_EQ(Table(), (TableTexts{"CH1", "CH2", "0.00mV", "0.00mV", "0.00mV", "0.00mV", "0.00mV", "0.00mV"}));
}

TEST_F(ReadoutsTest, MeasurementTableStandsStillWhileFrozen)
{
    const TableTexts steps{"CH1", "CH2", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"};
    const TableTexts levels{"CH1", "CH2", "25.00mV", "25.00mV", "0.00mV", "-10.00mV", "-10.00mV", "0.00mV"};
    // A flat line at the zero line: Max and Min are negative zero.
    const TableTexts zero{"CH1", "CH2", "-0.00mV", "-0.00mV", "0.00mV", "-0.00mV", "-0.00mV", "0.00mV"};

    Cycle(TwoSteps());
    ASSERT_EQ(Table(), steps);

    // The cycle that takes the freeze keeps this buffer but not its values.
    panel.FreezeBox = true;
    Cycle(MakeBuffer(Dc(-3100), Dc(1240)));
    ASSERT_TRUE(Frozen);
    EXPECT_EQ(Table(), steps);

    // Frozen: the table stands, the pointer and marker readouts go on.
    PointAt(100, 70);
    PlaceMarker(1, 200, 150);
    Cycles(2, silence);
    EXPECT_EQ(Table(), steps);
    EXPECT_EQ(panel.readouts.CursorLabel, "Cursor : 2.27ms / 150.00mV");
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : 4.54ms / -250.00mV");

    // Released: one more drawing of the frozen buffer, then live data.
    ASSERT_TRUE(panel.enabled.FreezeBox);
    panel.FreezeBox = false;
    Cycle(silence);
    EXPECT_EQ(Table(), levels);
    Cycle(silence);
    EXPECT_EQ(Table(), zero);
}

// --- Markers ----------------------------------------------------------------

TEST_F(MarkersTest, CrossesAreFifteenPixelsAcrossInTheirOwnColours)
{
    // The Color scheme's markers: yellow M1 and green M2 tell them apart.
    Marker1Color = SchemeColors.marker1;
    Marker2Color = SchemeColors.marker2;
    PlaceMarker(1, 100, 70);
    PlaceMarker(2, 300, 200);

    struct Marker {
        int x, y;
        Rgb color;
    };
    for (const Marker& m : {Marker{100, 70, SchemeColors.marker1}, Marker{300, 200, SchemeColors.marker2}}) {
        SCOPED_TRACE(testing::Message() << "marker at " << m.x << ", " << m.y);
        for (int d = -7; d <= 7; ++d) {
            EXPECT_EQ(overlay.pixel(m.x + d, m.y), m.color) << "across, " << d;
            EXPECT_EQ(overlay.pixel(m.x, m.y + d), m.color) << "down, " << d;
        }
        // The end points of the lines are not painted.
        EXPECT_TRUE(overlay.isTransparent(m.x - 8, m.y));
        EXPECT_TRUE(overlay.isTransparent(m.x + 8, m.y));
        EXPECT_TRUE(overlay.isTransparent(m.x, m.y - 8));
        EXPECT_TRUE(overlay.isTransparent(m.x, m.y + 8));
    }

    // Where they overlap, M2 covers M1.
    PlaceMarker(2, 105, 70);
    EXPECT_EQ(overlay.pixel(100, 70), SchemeColors.marker2);
    EXPECT_EQ(overlay.pixel(93, 70), SchemeColors.marker1);
}

TEST_F(MarkersTest, NameSitsUpLeftOfTheCrossExceptInTheTopLeftCorner)
{
    struct Case {
        int x, y, labelX, labelY;
    };
    const std::vector<Case> cases{
        {5, 5, 8, 8},   {5, 30, -11, 14}, {30, 5, 14, -11}, {19, 19, 22, 22},
        {20, 19, 4, 3}, {19, 20, 3, 4},   {0, 0, 3, 3},     {100, 70, 84, 54},
        {441, 400, 425, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.x << ", " << c.y);
        int labelX = 0;
        int labelY = 0;
        MarkerLabelPosition(c.x, c.y, labelX, labelY);
        EXPECT_EQ(QPoint(labelX, labelY), QPoint(c.labelX, c.labelY));

        // On the overlay: nothing but the cross and the name in its box, and
        // all of it inside the area the window repaints.
        PlaceMarker(1, c.x, c.y);
        const QRect box(QPoint(c.labelX, c.labelY), overlay.textSize(QStringLiteral("M1")));
        const QRect area = MarkersArea();
        int ink = 0;
        int stray = 0;
        int outside = 0;
        for (int y = 0; y < overlay.height(); ++y) {
            for (int x = 0; x < overlay.width(); ++x) {
                if (overlay.isTransparent(x, y))
                    continue;
                if (!area.contains(x, y))
                    ++outside;
                const bool onCross = (y == c.y && std::abs(x - c.x) <= 7) || (x == c.x && std::abs(y - c.y) <= 7);
                if (box.contains(x, y) && !onCross)
                    ++ink;
                else if (!onCross)
                    ++stray;
            }
        }
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(outside, 0);
        if (box.left() >= 0 && box.top() >= 0) {
            EXPECT_GT(ink, 0);
        }
    }
}

TEST_F(MarkersTest, AreaCoversBothMarkersAndIsEmptyWithoutThem)
{
    EXPECT_TRUE(MarkersArea().isEmpty());
    PlaceMarker(1, 50, 60);
    PlaceMarker(2, 380, 330);
    const QRect area = MarkersArea();
    for (int y = 0; y < overlay.height(); ++y) {
        for (int x = 0; x < overlay.width(); ++x) {
            if (!overlay.isTransparent(x, y)) {
                ASSERT_TRUE(area.contains(x, y)) << "ink at " << x << ", " << y;
            }
        }
    }
    Marker1X = -1;
    EXPECT_FALSE(MarkersArea().contains(50, 60));
    EXPECT_TRUE(MarkersArea().contains(380, 330));
    Marker2X = -1;
    EXPECT_TRUE(MarkersArea().isEmpty());
}

TEST_F(MarkersTest, RedrawClearsTheWholeOverlayAndKeepsTheMarkers)
{
    PlaceMarker(1, 100, 70);
    PlaceMarker(2, 200, 150);
    Cycle(silence);
    const auto before = PointReadouts();
    // A stray pixel, in the overlay's last column, that only a redraw of
    // the whole overlay removes.
    overlay.moveTo(441, 300);
    overlay.lineTo(441, 301);
    ASSERT_FALSE(overlay.isTransparent(441, 300));

    DrawMarkers(overlay);
    EXPECT_TRUE(overlay.isTransparent(441, 300));
    EXPECT_EQ(overlay.pixel(100, 70), Marker1Color);
    EXPECT_EQ(overlay.pixel(200, 150), Marker2Color);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), before);
}

TEST_F(MarkersTest, ClearedMarkersLeaveNothingAndMarker2CanStandAlone)
{
    PlaceMarker(1, 100, 70);
    PlaceMarker(2, 441, 400); // the last pixel of the overlay
    ASSERT_FALSE(OverlayIsEmpty());

    // What Clear does: neither marker is set.
    Marker1X = -1;
    Marker2X = -1;
    DrawMarkers(overlay);
    EXPECT_TRUE(OverlayIsEmpty());
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : ");
    EXPECT_EQ(panel.readouts.Marker2Label, "Marker 2 : ");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : ");

    // Only M2: its readout and its cross, nothing of the cleared M1.
    PlaceMarker(2, 300, 300);
    Cycle(silence);
    EXPECT_EQ(panel.readouts.Marker1Label, "Marker 1 : ");
    EXPECT_EQ(panel.readouts.Marker2Label, "Marker 2 : 6.80ms / -1000.00mV");
    EXPECT_EQ(panel.readouts.MarkerDifLabel, "Marker 1-2 : ");
    EXPECT_TRUE(overlay.isTransparent(100, 70));
    EXPECT_EQ(overlay.pixel(300, 300), Marker2Color);
}

// --- Interlocks -------------------------------------------------------------

namespace {

/// The panel's controls by the names a user knows them by ("Triggered" is a
/// lamp, not a control: it is checked on its own).
struct Control {
    const char* name;
    bool PanelEnabled::*member;
};

constexpr std::array<Control, 21> controls{{
    {"View", &PanelEnabled::View},
    {"VoltDivCh1", &PanelEnabled::VoltDivCh1Group},
    {"VoltDivCh2", &PanelEnabled::VoltDivCh2Group},
    {"Source", &PanelEnabled::TriggerSource},
    {"Slope", &PanelEnabled::TriggerSlope},
    {"Mode", &PanelEnabled::TriggerMode},
    {"Pos", &PanelEnabled::TriggerPos},
    {"Arm", &PanelEnabled::TriggerButton},
    {"LevelBar", &PanelEnabled::TrigScrollBar},
    {"ShowTrig", &PanelEnabled::ShowTriggerBox},
    {"Add", &PanelEnabled::OverwriteBox},
    {"Freeze", &PanelEnabled::FreezeBox},
    {"Color", &PanelEnabled::ColorBox},
    {"Ch1Bar", &PanelEnabled::Ch1ScrollBar},
    {"Ch2Bar", &PanelEnabled::Ch2ScrollBar},
    {"TimeDiv", &PanelEnabled::TimeDivGroup},
    {"Zoom", &PanelEnabled::ZoomBox},
    {"Ch1Disconnect", &PanelEnabled::Ch1GroundBox},
    {"Ch2Disconnect", &PanelEnabled::Ch2GroundBox},
    {"MarkerChannel", &PanelEnabled::MarkerGroup},
    {"MarkerClear", &PanelEnabled::MarkerButton},
}};

bool IsEnabled(const PanelEnabled& e, const char* name)
{
    for (const Control& c : controls)
        if (std::string(c.name) == name)
            return e.*c.member;
    ADD_FAILURE() << "no control " << name;
    return false;
}

/// The disabled controls of \a e, by name, in panel order.
std::string DisabledOf(const PanelEnabled& e)
{
    std::string out;
    for (const Control& c : controls)
        if (!(e.*c.member))
            out += (out.empty() ? "" : " ") + std::string(c.name);
    return out;
}

/// \a names (blank-separated, any order) in panel order.
std::string InPanelOrder(const std::string& names)
{
    std::vector<std::string> wanted;
    std::istringstream in(names);
    for (std::string name; in >> name;) {
        IsEnabled(PanelEnabled{}, name.c_str()); // a typo fails here
        wanted.push_back(name);
    }
    std::string out;
    for (const Control& c : controls)
        for (const std::string& name : wanted)
            if (name == c.name)
                out += (out.empty() ? "" : " ") + name;
    return out;
}

PanelEnabled AllControls(bool enabled)
{
    PanelEnabled e;
    for (const Control& c : controls)
        e.*c.member = enabled;
    e.TriggerLabel = enabled;
    return e;
}

/// The inputs of the interlocks: the panel's choices and the two latches.
struct Situation {
    int view, source, mode;
    bool add, frozen, armed;
};

const char* const viewNames[] = {"CH1", "CH2", "both", "XY", "CH1-CH2"};
const char* const sourceNames[] = {"off", "CH1", "CH2"};
const char* const modeNames[] = {"auto", "norm", "single"};

std::string Describe(const Situation& s)
{
    return std::string("view ") + viewNames[s.view] + ", source " + sourceNames[s.source] + ", " + modeNames[s.mode]
        + (s.add ? ", Add" : "") + (s.frozen ? ", frozen" : "") + (s.armed ? ", armed" : "");
}

class InterlocksTest : public PanelFixture {
protected:
    /// Puts the panel into \a s with every control \a startEnabled (as a
    /// previous cycle may have left them) and runs a cycle of a window
    /// without a recorder, which decodes the settings and sets the enabled
    /// states and nothing else.
    void Enter(const Situation& s, bool startEnabled)
    {
        ResetCycleGlobals();
        ResetDisplayGlobals();
        panel = PanelState{};
        panel.View = s.view;
        panel.TriggerSource = s.source;
        panel.TriggerMode = s.mode;
        panel.OverwriteBox = s.add;
        panel.FreezeBox = s.frozen;
        panel.enabled = AllControls(startEnabled);
        Frozen = s.frozen;
        TrigArmed = s.armed;
        CycleWithoutRecorder();
    }

    /// Every situation: view × source × mode × Add × frozen × armed.
    static std::vector<Situation> AllSituations()
    {
        std::vector<Situation> all;
        for (int view = 0; view < 5; ++view)
            for (int source = 0; source < 3; ++source)
                for (int mode = 0; mode < 3; ++mode)
                    for (bool add : {false, true})
                        for (bool frozen : {false, true})
                            for (bool armed : {false, true})
                                all.push_back({view, source, mode, add, frozen, armed});
        return all;
    }

    /// Checks \a rule in every situation, from both starting states, and
    /// lists the situations that break it (the first few).
    void ExpectEverywhere(const std::function<std::string(const Situation&, const PanelEnabled&)>& rule)
    {
        int broken = 0;
        std::string first;
        for (const Situation& s : AllSituations()) {
            for (bool start : {true, false}) {
                Enter(s, start);
                const std::string why = rule(s, panel.enabled);
                if (why.empty())
                    continue;
                if (broken++ < 8)
                    first += "\n  " + Describe(s) + (start ? " (from all enabled)" : " (from all disabled)") + ": "
                        + why;
            }
        }
        EXPECT_EQ(broken, 0) << first;
    }
};

/// The names in \a names that are enabled in \a e.
std::string EnabledAmong(const PanelEnabled& e, std::initializer_list<const char*> names)
{
    std::string out;
    for (const char* name : names)
        if (IsEnabled(e, name))
            out += std::string(out.empty() ? "" : ", ") + name + " enabled";
    return out;
}

} // namespace

// What a user of the panel needs, written out case by case: the controls
// that are disabled, everything else enabled.
TEST_F(InterlocksTest, EnabledStatesOfChosenSituations)
{
    constexpr bool no = false;
    constexpr bool yes = true;
    const std::string lockedByFreeze = "View Source Slope Mode Pos Arm Add Color";
    const std::string lockedByFreezeWithAdd =
        lockedByFreeze + " VoltDivCh1 VoltDivCh2 LevelBar ShowTrig Ch1Bar Ch2Bar TimeDiv Zoom Ch1Disconnect Ch2Disconnect";
    const struct {
        Situation s;
        std::string disabled;
    } rows[] = {
        // Live: without a source there is nothing to set up for a trigger,
        // and no single shot, so Add and Freeze stay.
        {{ViewBoth, SourceOff, ModeAuto, no, no, no}, "Slope Mode Pos Arm LevelBar ShowTrig"},
        {{ViewBoth, SourceOff, ModeSingle, no, no, no}, "Slope Mode Pos Arm LevelBar ShowTrig"},
        {{ViewBoth, SourceCh1, ModeAuto, no, no, no}, "Arm"},
        {{ViewBoth, SourceCh2, ModeNorm, no, no, no}, "Arm"},
        // Single: the shot can be armed until it is; no Add, no Freeze.
        {{ViewBoth, SourceCh1, ModeSingle, no, no, no}, "Add Freeze"},
        {{ViewBoth, SourceCh2, ModeSingle, no, no, yes}, "Arm Add Freeze"},
        // With Add the scheme stays what the piled-up sweeps were drawn in.
        {{ViewBoth, SourceCh1, ModeAuto, yes, no, no}, "Arm Color"},
        // Each view leaves out what it does not draw or read.
        {{ViewCh1, SourceCh1, ModeAuto, no, no, no}, "Arm Ch2Bar Ch2Disconnect MarkerChannel"},
        {{ViewCh2, SourceCh2, ModeNorm, no, no, no}, "Arm Ch1Bar Ch1Disconnect MarkerChannel"},
        {{ViewXY, SourceOff, ModeAuto, no, no, no},
         "Slope Mode Pos Arm LevelBar ShowTrig TimeDiv Zoom MarkerChannel MarkerClear"},
        {{ViewXY, SourceCh1, ModeSingle, no, no, no}, "Add Freeze TimeDiv Zoom MarkerChannel MarkerClear"},
        {{ViewDiff, SourceCh1, ModeAuto, no, no, no}, "Arm Ch2Bar MarkerChannel"},
        // Frozen: the picture can still be scaled and moved; the view, the
        // trigger, Add and Color are locked; Freeze itself is not.
        {{ViewBoth, SourceCh1, ModeAuto, no, yes, no}, lockedByFreeze},
        {{ViewBoth, SourceOff, ModeNorm, no, yes, no}, lockedByFreeze + " LevelBar ShowTrig"},
        {{ViewCh1, SourceCh1, ModeSingle, no, yes, yes}, lockedByFreeze + " Ch2Bar Ch2Disconnect MarkerChannel"},
        {{ViewXY, SourceCh2, ModeNorm, no, yes, no}, lockedByFreeze + " TimeDiv Zoom MarkerChannel MarkerClear"},
        // Frozen with Add: the piled-up picture cannot be redrawn, so
        // nothing that scales or moves it is usable; the markers are.
        {{ViewBoth, SourceCh1, ModeAuto, yes, yes, no}, lockedByFreezeWithAdd},
        {{ViewBoth, SourceOff, ModeAuto, yes, yes, no}, lockedByFreezeWithAdd},
    };
    for (const auto& row : rows) {
        for (bool start : {true, false}) {
            SCOPED_TRACE(Describe(row.s) + (start ? " (from all enabled)" : " (from all disabled)"));
            Enter(row.s, start);
            EXPECT_EQ(DisabledOf(panel.enabled), InPanelOrder(row.disabled));
        }
    }
}

TEST_F(InterlocksTest, FrozenWithAddOnlyTheMarkersAndTheFreezeStayUsable)
{
    // A frozen pile of sweeps can be neither redrawn nor rescaled: what is
    // left to do with it is to measure it with the markers, in any view.
    const std::string lockedByFreezeWithAdd = "View Source Slope Mode Pos Arm Add Color VoltDivCh1 VoltDivCh2 LevelBar "
                                              "ShowTrig Ch1Bar Ch2Bar TimeDiv Zoom Ch1Disconnect Ch2Disconnect";
    for (const Situation& s : {Situation{ViewCh1, SourceCh1, ModeAuto, true, true, false},
                               Situation{ViewCh2, SourceCh2, ModeNorm, true, true, false},
                               Situation{ViewXY, SourceOff, ModeAuto, true, true, false},
                               Situation{ViewDiff, SourceCh1, ModeAuto, true, true, false}}) {
        for (bool start : {true, false}) {
            SCOPED_TRACE(Describe(s) + (start ? " (from all enabled)" : " (from all disabled)"));
            Enter(s, start);
            EXPECT_EQ(DisabledOf(panel.enabled), InPanelOrder(lockedByFreezeWithAdd));
        }
    }
}

TEST_F(InterlocksTest, FreezeCanAlwaysBeReleased)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        return s.frozen && !e.FreezeBox ? std::string("Freeze disabled") : std::string();
    });
}

TEST_F(InterlocksTest, NothingTheViewCannotUseIsEnabled)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        std::string why;
        const auto add = [&why](const std::string& more) {
            if (!more.empty())
                why += (why.empty() ? "" : ", ") + more;
        };
        // CH1 and CH2 draw one channel; CH1-CH2 draws on CH1's zero line.
        if (s.view == ViewCh1)
            add(EnabledAmong(e, {"Ch2Bar", "Ch2Disconnect"}));
        if (s.view == ViewCh2)
            add(EnabledAmong(e, {"Ch1Bar", "Ch1Disconnect"}));
        if (s.view == ViewDiff)
            add(EnabledAmong(e, {"Ch2Bar"}));
        // XY has no time axis to set or zoom.
        if (s.view == ViewXY)
            add(EnabledAmong(e, {"TimeDiv", "Zoom"}));
        // Only "both" leaves the marker channel to the user, but for a
        // frozen pile of sweeps, where the markers are all that is left.
        if (s.view != ViewBoth && !(s.frozen && s.add))
            add(EnabledAmong(e, {"MarkerChannel"}));
        return why;
    });
}

TEST_F(InterlocksTest, ArmIsEnabledExactlyWhenAShotCanBeArmed)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        // Arming does nothing while frozen.
        const bool armable = s.source != SourceOff && s.mode == ModeSingle && !s.armed && !s.frozen;
        return e.TriggerButton != armable ? std::string(e.TriggerButton ? "Arm enabled" : "Arm disabled")
                                          : std::string();
    });
}

TEST_F(InterlocksTest, TriggerSettingsNeedASource)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        if (s.source != SourceOff)
            return std::string();
        std::string why = EnabledAmong(e, {"Slope", "Mode", "Pos", "Arm", "LevelBar", "ShowTrig"});
        if (e.TriggerLabel)
            why += (why.empty() ? "" : ", ") + std::string("Triggered lit");
        return why;
    });
}

TEST_F(InterlocksTest, AddAndFreezeAreLockedExactlyInSingleMode)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        if (s.frozen)
            return std::string();
        const bool single = s.source != SourceOff && s.mode == ModeSingle;
        std::string why;
        if (e.OverwriteBox == single)
            why += e.OverwriteBox ? "Add enabled " : "Add disabled ";
        if (e.FreezeBox == single)
            why += e.FreezeBox ? "Freeze enabled" : "Freeze disabled";
        return why;
    });
}

TEST_F(InterlocksTest, FreezeLocksViewTriggerAddAndColorAndWithAddWhatScalesOrMoves)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        if (!s.frozen)
            return std::string();
        std::string why = EnabledAmong(e, {"View", "Source", "Slope", "Mode", "Pos", "Arm", "Add", "Color"});
        if (s.add) {
            const std::string more = EnabledAmong(e, {"VoltDivCh1", "VoltDivCh2", "LevelBar", "Ch1Bar", "Ch2Bar",
                                                      "TimeDiv", "Zoom", "Ch1Disconnect", "Ch2Disconnect"});
            if (!more.empty())
                why += (why.empty() ? "" : ", ") + more;
        } else {
            // Without Add the frozen data are drawn afresh at the new scales.
            const std::string scales = e.VoltDivCh1Group && e.VoltDivCh2Group ? "" : "volts/div locked";
            why += scales;
        }
        return why;
    });
}

TEST_F(InterlocksTest, ColorOnlyWithoutAddAndFreeze)
{
    ExpectEverywhere([](const Situation& s, const PanelEnabled& e) {
        const bool usable = !s.add && !s.frozen;
        return e.ColorBox != usable ? std::string(e.ColorBox ? "Color enabled" : "Color disabled") : std::string();
    });
}

TEST_F(InterlocksTest, StatesDependOnlyOnTheSituation)
{
    // A control the interlocks forget to set keeps what the previous cycle
    // left: from all enabled and from all disabled the outcome must agree.
    int broken = 0;
    std::string first;
    for (const Situation& s : AllSituations()) {
        Enter(s, true);
        const std::string fromEnabled = DisabledOf(panel.enabled);
        Enter(s, false);
        const std::string fromDisabled = DisabledOf(panel.enabled);
        if (fromEnabled != fromDisabled && broken++ < 8)
            first += "\n  " + Describe(s) + ": disabled " + fromEnabled + " / " + fromDisabled;
    }
    EXPECT_EQ(broken, 0) << first;
}

TEST_F(InterlocksTest, ShotStaysArmedOnlyInSingleModeWithASource)
{
    int broken = 0;
    std::string first;
    for (const Situation& s : AllSituations()) {
        Enter(s, true);
        const bool keeps = s.armed && s.source != SourceOff && s.mode == ModeSingle;
        if (TrigArmed != keeps && broken++ < 8)
            first += "\n  " + Describe(s) + (TrigArmed ? ": armed" : ": not armed");
    }
    EXPECT_EQ(broken, 0) << first;
}

TEST_F(InterlocksTest, FreezeTakenWithTheSwitchToSingleCanBeReleased)
{
    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "Add on" : "Add off");
        Restart();
        panel.TriggerSource = SourceCh1;
        panel.OverwriteBox = add;
        Cycle(silence);
        ASSERT_TRUE(panel.enabled.FreezeBox);

        // Within one buffer period.
        panel.FreezeBox = true;
        ChooseMode(ModeSingle);
        Cycle(silence);
        ASSERT_TRUE(Frozen);
        // The cycle that takes the freeze still ran the live interlocks.
        EXPECT_TRUE(panel.enabled.View);
        EXPECT_FALSE(panel.enabled.FreezeBox);

        for (int i = 0; i < 3; ++i) {
            Cycle(silence);
            EXPECT_TRUE(Frozen);
            EXPECT_FALSE(panel.enabled.View);
            EXPECT_TRUE(panel.enabled.FreezeBox) << "cycle " << i;
        }

        // The cycle that reads the box unchecked is the last one locked.
        panel.FreezeBox = false;
        Cycle(silence);
        EXPECT_FALSE(Frozen);
        EXPECT_FALSE(panel.enabled.View);
        // Live again in single mode: the mode can be left, Freeze waits.
        Cycle(silence);
        EXPECT_TRUE(panel.enabled.View);
        EXPECT_TRUE(panel.enabled.TriggerMode);
        EXPECT_FALSE(panel.enabled.FreezeBox);
    }
}

TEST_F(InterlocksTest, FrozenWithAddTheDisplayIsUnzoomedWhateverTheBoxShows)
{
    // The Zoom box is locked while frozen with Add, and a locked box counts
    // as unchecked: the frozen buffer is drawn and read unzoomed.
    const auto sine = MakeBuffer(Sine(6200, 441), Sine(6200, 441));
    panel.ZoomBox = true;
    panel.OverwriteBox = true;
    PointAt(441, 100);
    Cycles(2, sine);
    ASSERT_TRUE(Last().ZoomOn);
    ASSERT_EQ(panel.readouts.CursorLabel, "Cursor : 1.00ms / 0.00mV");

    panel.FreezeBox = true;
    Cycles(3, sine);
    ASSERT_TRUE(Frozen);
    EXPECT_TRUE(panel.ZoomBox) << "the box keeps its check";
    EXPECT_FALSE(panel.enabled.ZoomBox);
    EXPECT_FALSE(Last().ZoomOn);
    EXPECT_FALSE(panel.ZoomScrollBarVisible);
    EXPECT_EQ(panel.readouts.CursorLabel, "Cursor : 10.00ms / 0.00mV");

    // Released, the zoom is back.
    panel.FreezeBox = false;
    Cycles(2, sine);
    EXPECT_TRUE(Last().ZoomOn);
    EXPECT_TRUE(panel.ZoomScrollBarVisible);
}
