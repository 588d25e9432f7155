// The readouts under the screen, the two markers on the overlay and the
// enabled states of the control panel, driven through a real main window
// that records from the scripted device.

#include "ScopeFixture.h"

#include "display/Colors.h"
#include "display/Markers.h"
#include "shell/CheckBox.h"
#include "shell/ImageControl.h"
#include "shell/RadioGroup.h"

#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScrollBar>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using PointTexts = std::array<std::string, 4>;

/// The cursor, marker and difference readouts with no values.
const PointTexts bareCaptions{"Cursor : ", "Marker 1 : ", "Marker 2 : ", "Marker 1-2 : "};

std::string Text(const QLabel* label)
{
    return label->text().toStdString();
}

/// CH1 at +50 mV for 200 frames, then -20 mV; CH2 at +25 mV for 100 frames,
/// then -10 mV (raw units, 124 per mV, sign inverted).
std::vector<std::int16_t> TwoSteps()
{
    return MakeBuffer([](int f) { return f < 200 ? -6200 : 2480; },
                      [](int f) { return f < 100 ? -3100 : 1240; });
}

class PanelFixture : public ScopeFixture {
protected:
    const std::vector<std::int16_t> silence = std::vector<std::int16_t>(8820, 0);

    /// A fresh window with the start settings.
    void Restart()
    {
        form.reset();
        QCoreApplication::sendPostedEvents();
        form = std::make_unique<TMainForm>();
    }

    /// Puts the mouse pointer at overlay pixel (x, y) with no move reaching
    /// the overlay, as when the pointer leaves the screen.
    void PutPointer(int x, int y) { QCursor::setPos(form->MarkerImage->mapToGlobal(QPoint(x, y))); }

    /// Moves the mouse pointer over the screen to pixel (x, y).
    void MoveMouse(int x, int y)
    {
        PutPointer(x, y);
        form->MarkerImageMouseMove(x, y);
    }

    void Click(Qt::MouseButton button, int x, int y) { form->MarkerImageMouseDown(button, x, y); }

    PointTexts PointReadouts() const
    {
        return {Text(form->CursorLabel), Text(form->Marker1Label), Text(form->Marker2Label),
                Text(form->MarkerDifLabel)};
    }

    /// Headings, first column, second column.
    std::array<std::string, 8> Table() const
    {
        return {Text(form->V1Label),   Text(form->V2Label),    Text(form->V1MaxLabel), Text(form->V1MinLabel),
                Text(form->V1ppLabel), Text(form->V2MaxLabel), Text(form->V2MinLabel), Text(form->V2ppLabel)};
    }

    bool OverlayIsEmpty() const
    {
        for (int y = 0; y < 401; ++y)
            for (int x = 0; x < 442; ++x)
                if (!form->MarkerCanvas.isTransparent(x, y))
                    return false;
        return true;
    }
};

class ReadoutsTest : public PanelFixture {};
class MarkersTest : public PanelFixture {};
class InterlocksTest : public PanelFixture {};

// --- Readouts ---------------------------------------------------------------

TEST_F(ReadoutsTest, MouseOverTheOverlayReachesTheReadouts)
{
    // The pointer can be placed on the offscreen platform, and the window
    // reads it back in the overlay's own pixels.
    PutPointer(123, 45);
    ASSERT_EQ(form->MarkerImage->mapFromGlobal(QCursor::pos()), QPoint(123, 45));

    const auto send = [this](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QMouseEvent event(type, at, form->MarkerImage->mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->MarkerImage, &event);
    };
    send(QEvent::MouseMove, Qt::NoButton, QPoint(123, 45));
    send(QEvent::MouseButtonPress, Qt::RightButton, QPoint(200, 150));
    Cycle(silence);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 2.79ms / 275.00mV");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : 4.54ms / -250.00mV");
    EXPECT_EQ(form->MarkerCanvas.pixel(200, 150), Marker2Color);
}

TEST_F(ReadoutsTest, CursorShowsTimeAndVoltageUnderThePointer)
{
    using Setup = std::function<void(TMainForm&)>;
    const auto zoomedAt = [](int bar) -> Setup {
        return [bar](TMainForm& f) {
            f.ZoomBox->click();
            f.ZoomScrollBar->setValue(bar);
        };
    };
    const Setup ch2At5mV = [](TMainForm& f) {
        f.VoltDivCh2Group->item(5)->click();
        f.MarkerGroup->item(1)->click();
    };
    const Setup fiveMsZoomedAt50 = [](TMainForm& f) {
        f.TimeDivGroup->item(2)->click();
        f.ZoomBox->click();
        f.ZoomScrollBar->setValue(50);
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
            c.setup(*form);
        MoveMouse(c.x, c.y);
        Cycle(silence);
        EXPECT_EQ(Text(form->CursorLabel), c.expected);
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
            MoveMouse(c.x, c.y);
        else
            PutPointer(c.x, c.y);
        Cycle(silence);
        EXPECT_EQ(Text(form->CursorLabel), c.expected);
    }
}

TEST_F(ReadoutsTest, MarkersGiveTimeVoltageAndDifferenceFromTheCurrentSettings)
{
    PutPointer(-1, -1);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), bareCaptions);

    Click(Qt::LeftButton, 100, 70);
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : ");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : ");

    Click(Qt::RightButton, 200, 150);
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : 4.54ms / -250.00mV");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : -2.27ms / 400.00mV");

    // Markers stay where they were put; their values follow the settings.
    form->VoltDivCh1Group->item(1)->click();
    form->TimeDivGroup->item(1)->click();
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 4.54ms / 75.00mV");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : 9.07ms / -125.00mV");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : -4.54ms / 200.00mV");
}

TEST_F(ReadoutsTest, ZoomedMarkersOnePixelApartPrintMinusZero)
{
    form->ZoomBox->click();
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 101, 70);
    Cycle(silence);
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : -0.00ms / 0.00mV");
}

TEST_F(ReadoutsTest, XYViewShowsBareCaptionsWhileMarkersAreStillDrawn)
{
    form->View->item(3)->click();
    MoveMouse(100, 70);
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 200, 150);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), bareCaptions);
    EXPECT_EQ(form->MarkerCanvas.pixel(100, 70), Marker1Color);
    EXPECT_EQ(form->MarkerCanvas.pixel(200, 150), Marker2Color);

    // Leaving the view brings the readouts back; the markers were kept.
    form->View->item(0)->click();
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : -2.27ms / 400.00mV");
}

TEST_F(ReadoutsTest, DifferenceViewReadsVoltagesOnCh1AndBothViewWithoutChannelOnCh2)
{
    form->VoltDivCh1Group->item(1)->click(); // 100 mV/div: 2.5 mV per pixel
    form->VoltDivCh2Group->item(5)->click(); // 5 mV/div: 0.125 mV per pixel
    form->View->item(4)->click();
    MoveMouse(50, 80);
    Click(Qt::LeftButton, 10, 80);
    Click(Qt::RightButton, 20, 120);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(),
              (PointTexts{"Cursor : 1.13ms / 50.00mV", "Marker 1 : 0.23ms / 50.00mV",
                          "Marker 2 : 0.45ms / -50.00mV", "Marker 1-2 : -0.23ms / 100.00mV"}));

    // Back in "both" with no channel picked since: CH2's line and scale.
    form->View->item(2)->click();
    Cycle(silence);
    ASSERT_EQ(form->MarkerGroup->ItemIndex(), -1);
    EXPECT_EQ(PointReadouts(),
              (PointTexts{"Cursor : 1.13ms / 27.50mV", "Marker 1 : 0.23ms / 27.50mV",
                          "Marker 2 : 0.45ms / 22.50mV", "Marker 1-2 : -0.23ms / 5.00mV"}));
}

TEST_F(ReadoutsTest, MeasurementTableFollowsTheView)
{
    using Row = std::array<std::string, 8>;
    struct Case {
        int view;
        Row expected;
    };
    // In view order, so that each view finds the previous one's texts.
    const std::vector<Case> cases{
        {0, {"CH1", "", "50.00mV", "-20.00mV", "70.00mV", "", "", ""}},
        {1, {"CH2", "", "25.00mV", "-10.00mV", "35.00mV", "", "", ""}},
        {2, {"CH1", "CH2", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"}},
        {3, {"X", "Y", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"}},
        {4, {"CH1-CH2", "", "60.00mV", "-10.00mV", "70.00mV", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view);
        form->View->item(c.view)->click();
        Cycle(TwoSteps());
        EXPECT_EQ(Table(), c.expected);
    }

    // Normal mode with no trigger found draws nothing: every value is zero.
    form->View->item(2)->click();
    form->TriggerSource->item(1)->click();
    Cycle(silence);
    form->TriggerMode->item(1)->click();
    Cycle(silence);
    ASSERT_FALSE(Last().Triggered);
    EXPECT_EQ(Table(), (Row{"CH1", "CH2", "0.00mV", "0.00mV", "0.00mV", "0.00mV", "0.00mV", "0.00mV"}));
}

TEST_F(ReadoutsTest, MeasurementTableStandsStillWhileFrozen)
{
    using Row = std::array<std::string, 8>;
    const Row steps{"CH1", "CH2", "50.00mV", "-20.00mV", "70.00mV", "25.00mV", "-10.00mV", "35.00mV"};
    const Row levels{"CH1", "CH2", "25.00mV", "25.00mV", "0.00mV", "-10.00mV", "-10.00mV", "0.00mV"};
    // A flat line at the zero line: Max and Min are negative zero.
    const Row zero{"CH1", "CH2", "-0.00mV", "-0.00mV", "0.00mV", "-0.00mV", "-0.00mV", "0.00mV"};

    Cycle(TwoSteps());
    ASSERT_EQ(Table(), steps);

    // The cycle that takes the freeze keeps this buffer but not its values.
    form->FreezeBox->click();
    Cycle(MakeBuffer(Dc(-3100), Dc(1240)));
    ASSERT_TRUE(Frozen);
    EXPECT_EQ(Table(), steps);

    // Frozen: the table stands, the pointer and marker readouts go on.
    MoveMouse(100, 70);
    Click(Qt::LeftButton, 200, 150);
    Cycles(2, silence);
    EXPECT_EQ(Table(), steps);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 4.54ms / -250.00mV");

    // Released: one more drawing of the frozen buffer, then live data.
    ASSERT_TRUE(form->FreezeBox->isEnabled());
    form->FreezeBox->click();
    Cycle(silence);
    EXPECT_EQ(Table(), levels);
    Cycle(silence);
    EXPECT_EQ(Table(), zero);
}

// --- Markers ----------------------------------------------------------------

TEST_F(MarkersTest, CrossesAreFifteenPixelsAcrossInTheirOwnColours)
{
    form->ColorBox->setChecked(true);
    form->ColorBoxMouseUp(); // yellow M1 and green M2 tell them apart
    ASSERT_NE(Marker1Color, Marker2Color);
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 300, 200);

    struct Marker {
        int x, y;
        Rgb color;
    };
    for (const Marker& m : {Marker{100, 70, Marker1Color}, Marker{300, 200, Marker2Color}}) {
        SCOPED_TRACE(testing::Message() << "marker at " << m.x << ", " << m.y);
        for (int d = -7; d <= 7; ++d) {
            EXPECT_EQ(form->MarkerCanvas.pixel(m.x + d, m.y), m.color) << "across, " << d;
            EXPECT_EQ(form->MarkerCanvas.pixel(m.x, m.y + d), m.color) << "down, " << d;
        }
        // The end points of the lines are not painted.
        EXPECT_TRUE(form->MarkerCanvas.isTransparent(m.x - 8, m.y));
        EXPECT_TRUE(form->MarkerCanvas.isTransparent(m.x + 8, m.y));
        EXPECT_TRUE(form->MarkerCanvas.isTransparent(m.x, m.y - 8));
        EXPECT_TRUE(form->MarkerCanvas.isTransparent(m.x, m.y + 8));
    }

    // Where they overlap, M2 covers M1.
    Click(Qt::RightButton, 105, 70);
    EXPECT_EQ(form->MarkerCanvas.pixel(100, 70), Marker2Color);
    EXPECT_EQ(form->MarkerCanvas.pixel(93, 70), Marker1Color);
}

TEST_F(MarkersTest, NameSitsUpLeftOfTheCrossExceptInTheTopLeftCorner)
{
    struct Case {
        int x, y, labelX, labelY;
    };
    const std::vector<Case> cases{
        {5, 5, 8, 8},   {5, 30, -11, 14}, {30, 5, 14, -11}, {19, 19, 22, 22},
        {20, 19, 4, 3}, {19, 20, 3, 4},   {0, 0, 3, 3},     {100, 70, 84, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.x << ", " << c.y);
        int labelX = 0;
        int labelY = 0;
        MarkerLabelPosition(c.x, c.y, labelX, labelY);
        EXPECT_EQ(QPoint(labelX, labelY), QPoint(c.labelX, c.labelY));

        // On the overlay: nothing but the cross and the name in its box.
        Click(Qt::LeftButton, c.x, c.y);
        const QRect box(QPoint(c.labelX, c.labelY), form->MarkerCanvas.textSize(QStringLiteral("M1")));
        int ink = 0;
        int stray = 0;
        for (int y = 0; y < 401; ++y) {
            for (int x = 0; x < 442; ++x) {
                if (form->MarkerCanvas.isTransparent(x, y))
                    continue;
                const bool onCross = (y == c.y && std::abs(x - c.x) <= 7) || (x == c.x && std::abs(y - c.y) <= 7);
                if (box.contains(x, y) && !onCross)
                    ++ink;
                else if (!onCross)
                    ++stray;
            }
        }
        EXPECT_EQ(stray, 0);
        if (box.left() >= 0 && box.top() >= 0) {
            EXPECT_GT(ink, 0);
        }
    }
}

TEST_F(MarkersTest, MiddleButtonRedrawsWithoutMovingTheMarkers)
{
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 200, 150);
    Cycle(silence);
    const auto before = PointReadouts();
    // A stray pixel, in the overlay's last column, that only a redraw of
    // the whole overlay removes.
    form->MarkerCanvas.moveTo(441, 300);
    form->MarkerCanvas.lineTo(441, 301);
    Cycle(silence); // the cycle never touches the overlay
    ASSERT_FALSE(form->MarkerCanvas.isTransparent(441, 300));

    Click(Qt::MiddleButton, 50, 50);
    EXPECT_TRUE(form->MarkerCanvas.isTransparent(441, 300));
    EXPECT_TRUE(form->MarkerCanvas.isTransparent(50, 50));
    EXPECT_EQ(form->MarkerCanvas.pixel(100, 70), Marker1Color);
    EXPECT_EQ(form->MarkerCanvas.pixel(200, 150), Marker2Color);
    Cycle(silence);
    EXPECT_EQ(PointReadouts(), before);
}

TEST_F(MarkersTest, ClearRemovesBothAndMarker2CanStandAlone)
{
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 441, 400); // the last pixel of the overlay
    ASSERT_FALSE(OverlayIsEmpty());

    form->MarkerButton->click();
    EXPECT_TRUE(OverlayIsEmpty());
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : ");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : ");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : ");

    // Only M2: its readout and its cross, nothing of the cleared M1.
    Click(Qt::RightButton, 300, 300);
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : ");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : 6.80ms / -1000.00mV");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : ");
    EXPECT_TRUE(form->MarkerCanvas.isTransparent(100, 70));
    EXPECT_EQ(form->MarkerCanvas.pixel(300, 300), Marker2Color);
}

TEST_F(MarkersTest, MarkerColoursFollowTheColorBoxOnlyWhenTheMouseLetsGo)
{
    Click(Qt::LeftButton, 100, 70);
    Click(Qt::RightButton, 200, 150);
    const auto markerPixels = [this] {
        return std::array<Rgb, 2>{form->MarkerCanvas.pixel(100, 70), form->MarkerCanvas.pixel(200, 150)};
    };
    const std::array<Rgb, 2> normal{NormalColors.marker1, NormalColors.marker2};
    const std::array<Rgb, 2> scheme{SchemeColors.marker1, SchemeColors.marker2};
    ASSERT_EQ(markerPixels(), normal);

    const auto mouse = [this](QEvent::Type type, Qt::MouseButton button) {
        const QPointF at(8, 8);
        QMouseEvent event(type, at, form->ColorBox->mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->ColorBox, &event);
    };
    const auto key = [this](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(form->ColorBox, &event);
    };

    // The keyboard toggles the box but leaves the marker colours.
    key(QEvent::KeyPress);
    key(QEvent::KeyRelease);
    ASSERT_TRUE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), normal);
    EXPECT_EQ(Marker1Color, NormalColors.marker1);

    // A right button does not toggle it, but its release brings the colours
    // in line with the box.
    mouse(QEvent::MouseButtonPress, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    ASSERT_TRUE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), scheme);

    // A left click toggles it back, and the colours follow at once.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    ASSERT_FALSE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), normal);

    // Toggled in code, the box changes no marker colour either.
    form->ColorBox->click();
    ASSERT_TRUE(form->ColorBox->isChecked());
    Cycle(silence);
    EXPECT_EQ(markerPixels(), normal);
    EXPECT_EQ(Marker2Color, NormalColors.marker2);
}

// --- Interlocks -------------------------------------------------------------

enum Control {
    cView, cVoltDivCh1, cVoltDivCh2, cSource, cSlope, cMode, cPos, cArm, cLevelBar, cShowTrig, cAdd, cFreeze,
    cColor, cCh1Bar, cCh2Bar, cTimeDiv, cZoom, cCh1Ground, cCh2Ground, cMarkerGroup, cClear, cAbout, cHelp,
    cCalibrate, ControlCount
};

using EnabledStates = std::array<bool, ControlCount>;

constexpr std::array<const char*, ControlCount> controlNames{
    "View",         "VoltDivCh1Group", "VoltDivCh2Group", "TriggerSource", "TriggerSlope", "TriggerMode",
    "TriggerPos",   "TriggerButton",   "TrigScrollBar",   "ShowTriggerBox", "OverwriteBox", "FreezeBox",
    "ColorBox",     "Ch1ScrollBar",    "Ch2ScrollBar",    "TimeDivGroup",  "ZoomBox",      "Ch1GroundBox",
    "Ch2GroundBox", "MarkerGroup",     "MarkerButton",    "AboutButton",   "HelpBtn",      "CalibrateBtn"};

EnabledStates EnabledOf(const TMainForm& f)
{
    const std::array<const QWidget*, ControlCount> widgets{
        f.View,         f.VoltDivCh1Group, f.VoltDivCh2Group, f.TriggerSource, f.TriggerSlope, f.TriggerMode,
        f.TriggerPos,   f.TriggerButton,   f.TrigScrollBar,   f.ShowTriggerBox, f.OverwriteBox, f.FreezeBox,
        f.ColorBox,     f.Ch1ScrollBar,    f.Ch2ScrollBar,    f.TimeDivGroup,  f.ZoomBox,      f.Ch1GroundBox,
        f.Ch2GroundBox, f.MarkerGroup,     f.MarkerButton,    f.AboutButton,   f.HelpBtn,      f.CalibrateBtn};
    EnabledStates states{};
    for (int i = 0; i < ControlCount; ++i)
        states[i] = widgets[i]->isEnabled();
    return states;
}

/// The controls whose enabled state differs from \a expected, by name.
std::string Differences(const EnabledStates& actual, const EnabledStates& expected)
{
    std::string out;
    for (int i = 0; i < ControlCount; ++i)
        if (actual[i] != expected[i])
            out += std::string(controlNames[i]) + (actual[i] ? " enabled, " : " disabled, ");
    return out;
}

/// What the interlocks make of a view, trigger source and mode, Add, the
/// freeze latch and the armed single shot.
EnabledStates ExpectedEnabled(int view, int source, int mode, bool add, bool frozen, bool armed)
{
    constexpr std::array<Control, 8> viewControls{cCh1Bar,      cCh2Bar, cTimeDiv,   cZoom,
                                                  cMarkerGroup, cClear,  cCh1Ground, cCh2Ground};
    constexpr bool byView[5][8] = {
        {true, false, true, true, false, true, true, false},   // CH1
        {false, true, true, true, false, true, false, true},   // CH2
        {true, true, true, true, true, true, true, true},      // both
        {true, true, false, false, false, false, true, true},  // XY
        {true, false, true, true, false, true, true, true},    // CH1-CH2
    };
    EnabledStates e;
    e.fill(true);
    for (std::size_t i = 0; i < viewControls.size(); ++i)
        e[viewControls[i]] = byView[view][i];
    const bool hasSource = source != 0;
    const bool single = hasSource && mode == 2;
    if (frozen) {
        for (Control c : {cView, cSource, cSlope, cMode, cPos, cArm, cAdd, cColor})
            e[c] = false;
        if (add) {
            for (Control c : {cVoltDivCh1, cVoltDivCh2, cLevelBar, cShowTrig, cCh1Bar, cCh2Bar, cTimeDiv, cZoom,
                              cCh1Ground, cCh2Ground})
                e[c] = false;
            e[cMarkerGroup] = e[cClear] = true;
        } else {
            e[cLevelBar] = e[cShowTrig] = hasSource;
        }
    } else {
        e[cSlope] = e[cMode] = e[cPos] = e[cLevelBar] = e[cShowTrig] = hasSource;
        e[cArm] = single && !armed;
        e[cFreeze] = e[cAdd] = !single;
        e[cColor] = !add;
    }
    return e;
}

TEST_F(InterlocksTest, EverythingButTriggeredIsEnabledUntilTheFirstCycle)
{
    EnabledStates all;
    all.fill(true);
    EXPECT_EQ(Differences(EnabledOf(*form), all), "");
    EXPECT_FALSE(form->TriggerLabel->isEnabled());

    // The start settings: no trigger source, so its controls go.
    Cycle(silence);
    EXPECT_EQ(Differences(EnabledOf(*form), ExpectedEnabled(2, 0, 0, false, false, false)), "");
    EXPECT_FALSE(form->TriggerSlope->isEnabled());
    EXPECT_FALSE(form->TriggerLabel->isEnabled());
}

TEST_F(InterlocksTest, EnabledStatesFollowViewTriggerAddAndFreeze)
{
    const char* const views[] = {"CH1", "CH2", "both", "XY", "CH1-CH2"};
    const char* const sources[] = {"off", "CH1", "CH2"};
    const char* const modes[] = {"auto", "norm", "single"};
    struct Boxes {
        bool add, freeze;
    };
    // One window walks through every case; the order makes each case undo
    // what the one before set (frozen with Add, then without, then live).
    const Boxes screens[] = {{true, true}, {false, true}, {false, false}, {true, false}};

    for (int view = 0; view < 5; ++view) {
        // Every other view finds the single shot armed.
        const bool armed = view % 2 == 1;
        for (int source = 0; source < 3; ++source) {
            for (int mode = 0; mode < 3; ++mode) {
                for (const Boxes& screen : screens) {
                    form->View->setItemIndex(view);
                    form->TriggerSource->setItemIndex(source);
                    form->TriggerMode->setItemIndex(mode);
                    form->OverwriteBox->setChecked(screen.add);
                    form->FreezeBox->setChecked(screen.freeze);
                    Cycle(silence); // latches the freeze
                    TrigArmed = armed;
                    Cycle(silence);
                    ASSERT_EQ(Frozen, screen.freeze);

                    SCOPED_TRACE(testing::Message()
                                 << "view " << views[view] << ", source " << sources[source] << ", mode "
                                 << modes[mode] << (screen.add ? ", Add" : "") << (screen.freeze ? ", frozen" : "")
                                 << (armed ? ", armed" : ""));
                    EXPECT_EQ(Differences(EnabledOf(*form),
                                          ExpectedEnabled(view, source, mode, screen.add, screen.freeze, armed)),
                              "");
                    // Only single mode with a source keeps the shot armed,
                    // frozen or not.
                    EXPECT_EQ(TrigArmed, armed && source != 0 && mode == 2);
                }
            }
        }
    }
}

TEST_F(InterlocksTest, FreezeTakenWithTheSwitchToSingleCanBeReleased)
{
    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "Add on" : "Add off");
        Restart();
        form->TriggerSource->item(1)->click();
        if (add)
            form->OverwriteBox->click();
        Cycle(silence);
        ASSERT_TRUE(form->FreezeBox->isEnabled());

        // Within one buffer period.
        form->FreezeBox->click();
        form->TriggerMode->item(2)->click();
        Cycle(silence);
        ASSERT_TRUE(Frozen);
        // The cycle that takes the freeze still runs the live interlocks.
        EXPECT_TRUE(form->View->isEnabled());
        EXPECT_FALSE(form->FreezeBox->isEnabled());

        for (int i = 0; i < 3; ++i) {
            Cycle(silence);
            EXPECT_TRUE(Frozen);
            EXPECT_FALSE(form->View->isEnabled());
            EXPECT_TRUE(form->FreezeBox->isEnabled()) << "cycle " << i;
        }

        // The cycle that reads the box unchecked is the last one locked.
        form->FreezeBox->click();
        ASSERT_FALSE(form->FreezeBox->isChecked());
        Cycle(silence);
        EXPECT_FALSE(Frozen);
        EXPECT_FALSE(form->View->isEnabled());
        // Live again in single mode: the mode can be left, Freeze waits.
        Cycle(silence);
        EXPECT_TRUE(form->View->isEnabled());
        EXPECT_TRUE(form->TriggerMode->isEnabled());
        EXPECT_FALSE(form->FreezeBox->isEnabled());
    }
}

TEST_F(InterlocksTest, FrozenWithAddOrInTheXYViewTheZoomIsOff)
{
    form->ZoomBox->click();
    MoveMouse(441, 100);
    Cycle(silence);
    ASSERT_EQ(Text(form->CursorLabel), "Cursor : 1.00ms / 0.00mV");

    form->OverwriteBox->click();
    form->FreezeBox->click();
    Cycles(2, silence);
    EXPECT_FALSE(form->ZoomBox->isEnabled());
    EXPECT_TRUE(form->ZoomBox->isChecked());
    EXPECT_FALSE(form->ZoomScrollBar->isVisibleTo(form.get()));
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 10.00ms / 0.00mV");

    form->FreezeBox->click();
    Cycles(2, silence);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 1.00ms / 0.00mV");
    form->View->item(3)->click();
    Cycle(silence);
    EXPECT_FALSE(Last().ZoomOn);
    EXPECT_FALSE(form->ZoomScrollBar->isVisibleTo(form.get()));
}

TEST_F(InterlocksTest, WithAddOnSettingClicksClearTheScreenAndScrollBarsDoNot)
{
    using Action = std::function<void(TMainForm&)>;
    struct Case {
        const char* what;
        Action action;
        bool clears;
    };
    const std::vector<Case> cases{
        {"time/div", [](TMainForm& f) { f.TimeDivGroup->item(1)->click(); }, true},
        {"CH1 volts/div", [](TMainForm& f) { f.VoltDivCh1Group->item(1)->click(); }, true},
        {"CH2 volts/div", [](TMainForm& f) { f.VoltDivCh2Group->item(1)->click(); }, true},
        {"trigger source", [](TMainForm& f) { f.TriggerSource->item(2)->click(); }, true},
        {"trigger slope", [](TMainForm& f) { f.TriggerSlope->item(1)->click(); }, true},
        {"trigger position", [](TMainForm& f) { f.TriggerPos->item(1)->click(); }, true},
        {"trigger mode", [](TMainForm& f) { f.TriggerMode->item(1)->click(); }, true},
        {"view", [](TMainForm& f) { f.View->item(0)->click(); }, true},
        {"zoom", [](TMainForm& f) { f.ZoomBox->click(); }, true},
        {"CH1 disconnect", [](TMainForm& f) { f.Ch1GroundBox->click(); }, true},
        {"CH2 disconnect", [](TMainForm& f) { f.Ch2GroundBox->click(); }, true},
        {"marker channel", [](TMainForm& f) { f.MarkerGroup->item(1)->click(); }, false},
        {"CH1 position", [](TMainForm& f) { f.Ch1ScrollBar->setValue(150); }, false},
        {"CH2 position", [](TMainForm& f) { f.Ch2ScrollBar->setValue(150); }, false},
        {"trigger level", [](TMainForm& f) { f.TrigScrollBar->setValue(200); }, false},
        {"show trigger line", [](TMainForm& f) { f.ShowTriggerBox->click(); }, false},
    };
    // CH1 at +75 mV is a line at row 85, clear of graticule and trigger
    // line; the next buffer's silence draws nowhere near it.
    const auto line = MakeBuffer(Dc(-9300), Dc(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        form->TriggerSource->item(1)->click();
        form->OverwriteBox->click();
        Cycle(line);
        ASSERT_EQ(ScreenPixel(200, 85), Ch1Color);

        c.action(*form);
        Cycle(silence);
        EXPECT_EQ(ScreenPixel(200, 85), c.clears ? BackColor : Ch1Color);
    }
}

} // namespace
