// SPDX-License-Identifier: GPL-3.0-or-later
// The main window around the buffer cycle: what only the window does. Mouse
// events on the overlay reach the pointer readout and the markers, the Color
// box's mouse-up recolours the markers, the widgets show what the cycle
// wrote into the panel record, the Arm button and the trigger-mode group
// clear the screen at once, the settings clicks ask for a clear, and the
// calibration is measured on the buffer it then applies to.

#include "ScopeFixture.h"

#include "calibration/CalGlobals.h"
#include "cycle/CycleGlobals.h"
#include "display/Colors.h"
#include "display/DisplayGlobals.h"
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
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum { ViewCh1, ViewCh2, ViewBoth, ViewXY };
enum { SourceOff, SourceCh1, SourceCh2 };
enum { ModeAuto, ModeNorm, ModeSingle };

const std::vector<std::int16_t> silence(8820, 0);

std::string Text(const QLabel* label)
{
    return label->text().toStdString();
}

Rgb CaptionColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
}

class WindowCycleTest : public ScopeFixture {
protected:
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

    /// Sends a mouse event of \a type with \a button at \a at to \a widget.
    static void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    /// A press of \a button on the overlay at (x, y).
    void Press(Qt::MouseButton button, int x, int y)
    {
        Mouse(form->MarkerImage, QEvent::MouseButtonPress, button, QPoint(x, y));
    }

    /// The pointer moved over the overlay to (x, y).
    void MoveMouse(int x, int y)
    {
        PutPointer(x, y);
        Mouse(form->MarkerImage, QEvent::MouseMove, Qt::NoButton, QPoint(x, y));
    }

    /// Every control of the panel and the three buttons, by name.
    std::vector<std::pair<const char*, const QWidget*>> Controls() const
    {
        const TMainForm& f = *form;
        return {{"View", f.View},
                {"VoltDivCh1", f.VoltDivCh1Group},
                {"VoltDivCh2", f.VoltDivCh2Group},
                {"Source", f.TriggerSource},
                {"Slope", f.TriggerSlope},
                {"Mode", f.TriggerMode},
                {"Pos", f.TriggerPos},
                {"Arm", f.TriggerButton},
                {"LevelBar", f.TrigScrollBar},
                {"ShowTrig", f.ShowTriggerBox},
                {"Add", f.OverwriteBox},
                {"Freeze", f.FreezeBox},
                {"Color", f.ColorBox},
                {"Ch1Bar", f.Ch1ScrollBar},
                {"Ch2Bar", f.Ch2ScrollBar},
                {"TimeDiv", f.TimeDivGroup},
                {"Zoom", f.ZoomBox},
                {"Ch1Disconnect", f.Ch1GroundBox},
                {"Ch2Disconnect", f.Ch2GroundBox},
                {"MarkerChannel", f.MarkerGroup},
                {"MarkerClear", f.MarkerButton},
                {"About", f.AboutButton},
                {"Help", f.HelpBtn},
                {"Calibrate", f.CalibrateBtn}};
    }

    /// The disabled controls, by name, in panel order.
    std::string DisabledControls() const
    {
        std::string out;
        for (const auto& [name, widget] : Controls())
            if (!widget->isEnabled())
                out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }

    long CountOnScreen(Rgb color) const
    {
        const RasterCanvas& screen = form->ScopeCanvas;
        const std::uint32_t* bits = screen.bits();
        return std::count_if(bits, bits + screen.width() * screen.height(),
                             [color](std::uint32_t p) { return (p & 0xFFFFFF) == color; });
    }

    std::vector<std::uint32_t> ScreenCopy() const
    {
        const RasterCanvas& screen = form->ScopeCanvas;
        return {screen.bits(), screen.bits() + screen.width() * screen.height()};
    }

    bool OverlayIsEmpty() const
    {
        for (int y = 0; y < form->MarkerCanvas.height(); ++y)
            for (int x = 0; x < form->MarkerCanvas.width(); ++x)
                if (!form->MarkerCanvas.isTransparent(x, y))
                    return false;
        return true;
    }
};

} // namespace

TEST_F(WindowCycleTest, PointerOverTheOverlayReachesTheCursorReadout)
{
    // The pointer can be placed on the offscreen platform, and the window
    // reads it back in the overlay's own pixels.
    PutPointer(123, 45);
    ASSERT_EQ(form->MarkerImage->mapFromGlobal(QCursor::pos()), QPoint(123, 45));

    MoveMouse(123, 45);
    EXPECT_EQ(CursorX, 123);
    EXPECT_EQ(CursorY, 45);
    Cycle(silence);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 2.79ms / 275.00mV");

    // Off the screen, with no move reaching the overlay: the bare caption.
    PutPointer(442, 45);
    Cycle(silence);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : ");
    PutPointer(123, -1);
    Cycle(silence);
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : ");
}

TEST_F(WindowCycleTest, MouseButtonsPlaceRedrawAndClearTheMarkers)
{
    Press(Qt::LeftButton, 100, 70);
    Press(Qt::RightButton, 200, 150);
    EXPECT_EQ(form->MarkerCanvas.pixel(100, 70), Marker1Color);
    EXPECT_EQ(form->MarkerCanvas.pixel(200, 150), Marker2Color);
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : 4.54ms / -250.00mV");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : -2.27ms / 400.00mV");

    // The middle button moves no marker but redraws the whole overlay: a
    // stray pixel, which the cycle leaves alone, goes.
    form->MarkerCanvas.moveTo(441, 300);
    form->MarkerCanvas.lineTo(441, 301);
    Cycle(silence);
    ASSERT_FALSE(form->MarkerCanvas.isTransparent(441, 300));
    Press(Qt::MiddleButton, 50, 50);
    EXPECT_TRUE(form->MarkerCanvas.isTransparent(441, 300));
    EXPECT_TRUE(form->MarkerCanvas.isTransparent(50, 50));
    EXPECT_EQ(form->MarkerCanvas.pixel(100, 70), Marker1Color);
    EXPECT_EQ(form->MarkerCanvas.pixel(200, 150), Marker2Color);

    // Clear removes both, from the overlay and from the readouts.
    form->MarkerButton->click();
    EXPECT_TRUE(OverlayIsEmpty());
    Cycle(silence);
    EXPECT_EQ(Text(form->Marker1Label), "Marker 1 : ");
    EXPECT_EQ(Text(form->Marker2Label), "Marker 2 : ");
    EXPECT_EQ(Text(form->MarkerDifLabel), "Marker 1-2 : ");
}

TEST_F(WindowCycleTest, MarkerColoursFollowTheColorBoxOnlyWhenTheMouseLetsGo)
{
    Press(Qt::LeftButton, 100, 70);
    Press(Qt::RightButton, 200, 150);
    const auto markerPixels = [this] {
        return std::array<Rgb, 2>{form->MarkerCanvas.pixel(100, 70), form->MarkerCanvas.pixel(200, 150)};
    };
    const std::array<Rgb, 2> normal{NormalColors.marker1, NormalColors.marker2};
    const std::array<Rgb, 2> scheme{SchemeColors.marker1, SchemeColors.marker2};
    ASSERT_EQ(markerPixels(), normal);

    const auto key = [this](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(form->ColorBox, &event);
    };
    const QPoint inBox(8, 8);

    // The keyboard toggles the box but leaves the marker colours.
    key(QEvent::KeyPress);
    key(QEvent::KeyRelease);
    ASSERT_TRUE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), normal);
    EXPECT_EQ(Marker1Color, NormalColors.marker1);

    // A right button does not toggle it, but its release brings the colours
    // in line with the box.
    Mouse(form->ColorBox, QEvent::MouseButtonPress, Qt::RightButton, inBox);
    Mouse(form->ColorBox, QEvent::MouseButtonRelease, Qt::RightButton, inBox);
    ASSERT_TRUE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), scheme);

    // A left click toggles it back, and the colours follow at once.
    Mouse(form->ColorBox, QEvent::MouseButtonPress, Qt::LeftButton, inBox);
    Mouse(form->ColorBox, QEvent::MouseButtonRelease, Qt::LeftButton, inBox);
    ASSERT_FALSE(form->ColorBox->isChecked());
    EXPECT_EQ(markerPixels(), normal);

    // Toggled in code, the box changes no marker colour either.
    form->ColorBox->click();
    ASSERT_TRUE(form->ColorBox->isChecked());
    Cycle(silence);
    EXPECT_EQ(markerPixels(), normal);
    EXPECT_EQ(Marker2Color, NormalColors.marker2);
}

TEST_F(WindowCycleTest, WidgetsShowWhatTheCycleWroteAndTheBufferGoesBack)
{
    // Before the first cycle everything is usable; the lamp is dark.
    EXPECT_EQ(DisabledControls(), "");
    EXPECT_FALSE(form->TriggerLabel->isEnabled());

    // The start settings: no trigger source. The buffer is counted and the
    // recorder's next one queued.
    ASSERT_EQ(device.queuedCount(), 3u);
    MoveMouse(100, 70);
    Cycle(silence);
    EXPECT_EQ(form->WaveIn()->BuffersDone, 1);
    EXPECT_EQ(device.queuedCount(), 3u);
    EXPECT_EQ(DisabledControls(), "Slope Mode Pos Arm LevelBar ShowTrig");
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : 2.27ms / 150.00mV");
    EXPECT_EQ(Text(form->V1MaxLabel), "-0.00mV");
    EXPECT_EQ(Text(form->V2Label), "CH2");

    // CH1 alone, triggered by CH1 in single mode, in the Color scheme.
    form->View->item(ViewCh1)->click();
    form->TriggerSource->item(SourceCh1)->click();
    Cycle(silence);
    ASSERT_TRUE(form->TriggerMode->isEnabled());
    form->TriggerMode->item(ModeSingle)->click();
    form->ColorBox->click();
    form->MarkerGroup->item(1)->click();
    Cycle(silence);
    EXPECT_EQ(DisabledControls(), "Add Freeze Ch2Bar Ch2Disconnect MarkerChannel");
    EXPECT_EQ(form->VoltDivCh1Group->title(), "CH1 ");
    EXPECT_EQ(form->MarkerGroup->ItemIndex(), 0) << "the view chose the marker channel";
    EXPECT_EQ(Text(form->V2Label), "");
    EXPECT_EQ(CaptionColor(form->Ch1Label), SchemeColors.ch1);
    EXPECT_EQ(CaptionColor(form->Ch2Label), SchemeColors.ch2);
    EXPECT_EQ(CaptionColor(form->TrigLabel), SchemeColors.trigLine);

    // CH2 alone with Add: the scheme is kept.
    form->View->item(ViewCh2)->click();
    form->TriggerSource->item(SourceCh2)->click();
    form->TriggerMode->item(ModeAuto)->click();
    Cycle(silence);
    ASSERT_TRUE(form->OverwriteBox->isEnabled());
    form->OverwriteBox->click();
    Cycle(silence);
    EXPECT_EQ(DisabledControls(), "Arm Color Ch1Bar Ch1Disconnect MarkerChannel");

    // Both channels, frozen with Add: only the markers and Freeze remain.
    form->View->item(ViewBoth)->click();
    form->FreezeBox->click();
    Cycles(2, silence);
    ASSERT_TRUE(Frozen);
    EXPECT_EQ(DisabledControls(), "View VoltDivCh1 VoltDivCh2 Source Slope Mode Pos Arm LevelBar ShowTrig Add "
                                  "Color Ch1Bar Ch2Bar TimeDiv Zoom Ch1Disconnect Ch2Disconnect");

    // XY, live, no source, zoom checked: no time base, no zoom, no markers.
    form->FreezeBox->click();
    Cycles(2, silence);
    ASSERT_FALSE(Frozen);
    form->OverwriteBox->click();
    Cycle(silence);
    ASSERT_TRUE(form->ColorBox->isEnabled());
    form->ColorBox->click();
    form->View->item(ViewXY)->click();
    form->TriggerSource->item(SourceOff)->click();
    form->ZoomBox->click();
    Cycle(silence);
    EXPECT_EQ(DisabledControls(),
              "Slope Mode Pos Arm LevelBar ShowTrig TimeDiv Zoom MarkerChannel MarkerClear");
    EXPECT_EQ(form->VoltDivCh1Group->title(), " X ");
    EXPECT_EQ(form->VoltDivCh2Group->title(), " Y ");
    EXPECT_EQ(Text(form->V1Label), "X");
    EXPECT_EQ(Text(form->CursorLabel), "Cursor : ");
    EXPECT_TRUE(form->ZoomBox->isChecked());
    EXPECT_FALSE(form->ZoomScrollBar->isVisibleTo(form.get()));
    EXPECT_EQ(CaptionColor(form->Ch1Label), 0u);

    // Back to both: the zoom bar shows.
    form->View->item(ViewBoth)->click();
    Cycle(silence);
    EXPECT_TRUE(form->ZoomScrollBar->isVisibleTo(form.get()));
    EXPECT_EQ(form->WaveIn()->BuffersDone, 12);
}

TEST_F(WindowCycleTest, ArmAndTheSwitchToSingleClearTheScreenAtOnce)
{
    constexpr Rgb trace = NormalColors.ch1;
    constexpr Rgb trigLine = NormalColors.trigLine;
    form->TrigScrollBar->setValue(91); // an odd row: no graticule dots on it
    form->View->item(ViewCh1)->click();
    form->TriggerSource->item(SourceCh1)->click();
    Cycle(silence);
    ASSERT_GT(CountOnScreen(trace), 0);

    // Before any cycle: the screen is cleared and the level line drawn.
    form->TriggerMode->item(ModeSingle)->click();
    EXPECT_EQ(CountOnScreen(trace), 0);
    EXPECT_EQ(form->ScopeCanvas.pixel(1, 91), trigLine);
    Cycle(MakeBuffer(Sine(12400, 441), Dc(0)));
    ASSERT_GT(CountOnScreen(trace), 0);
    ASSERT_TRUE(form->TriggerButton->isEnabled());

    // With "Show trig." unchecked the clear draws no level line, and the
    // button is disabled at once.
    form->ShowTriggerBox->click();
    form->TriggerButton->click();
    EXPECT_TRUE(TrigArmed);
    EXPECT_FALSE(form->TriggerButton->isEnabled());
    EXPECT_EQ(CountOnScreen(trace), 0);
    EXPECT_NE(form->ScopeCanvas.pixel(1, 91), trigLine);

    // Another mode drops no picture at once.
    Cycle(MakeBuffer(Sine(12400, 441), Dc(0)));
    ASSERT_TRUE(SingleHeld);
    const auto held = ScreenCopy();
    form->TriggerMode->item(ModeNorm)->click();
    EXPECT_EQ(ScreenCopy(), held);
}

TEST_F(WindowCycleTest, WithAddOnSettingClicksClearTheScreenAndScrollBarsDoNot)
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
        form->TriggerSource->item(SourceCh1)->click();
        form->OverwriteBox->click();
        Cycle(line);
        ASSERT_EQ(ScreenPixel(200, 85), Ch1Color);

        c.action(*form);
        Cycle(silence);
        EXPECT_EQ(ScreenPixel(200, 85), c.clears ? BackColor : Ch1Color);
    }
}

TEST_F(WindowCycleTest, CalibrationIsMeasuredOnTheBufferItAppliesTo)
{
    // 24800 raw units peak to peak read as 100 mV: a factor of 0.5.
    CalValue = 100;
    CalRequest = true;
    Cycle(MakeBuffer(Dc(12000), Dc(-12800)));
    EXPECT_FALSE(CalRequest);
    EXPECT_TRUE(CalDone);
    EXPECT_EQ(CalFactor, 0.5);
    EXPECT_EQ(DisplayBuffer[0], 6000);
    EXPECT_EQ(DisplayBuffer[1], -6400);
    EXPECT_DOUBLE_EQ(Last().Ch1Max, -6000 / 124.0);
}

TEST_F(WindowCycleTest, WithoutARecorderTheCycleOnlyDecodesTheSettings)
{
    Cycle(MakeBuffer(Sine(6200, 441), Sine(6200, 441)));
    const auto before = ScreenCopy();
    form->StopCapture();
    ASSERT_EQ(form->WaveIn(), nullptr);
    form->View->item(ViewCh1)->click();
    ASSERT_TRUE(RedrawRequest);
    CalValue = 100;
    CalRequest = true;
    QCoreApplication::sendPostedEvents(form.get()); // the buffers the stop handed back
    form->BufferFull(nullptr);

    EXPECT_EQ(form->VoltDivCh1Group->title(), "CH1 ") << "the settings are decoded and shown";
    EXPECT_FALSE(form->Ch2ScrollBar->isEnabled());
    EXPECT_EQ(Text(form->V2Label), "");
    EXPECT_EQ(ScreenCopy(), before);
    EXPECT_TRUE(RedrawRequest);
    EXPECT_TRUE(CalRequest) << "no samples to measure";
    EXPECT_EQ(CalFactor, 1.0);
}
