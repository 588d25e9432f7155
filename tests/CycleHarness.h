// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buffer cycle on plain data, as the main window runs it but without
// one: a panel record holding the controls' start values, the screen and
// marker canvases, and every global at its start value. Helpers run cycles
// on buffers of known signals, do what the window's handlers do, and read
// back the screen and the overlay.

#include "Signals.h"
#include "cycle/BufferCycle.h"
#include "cycle/CycleGlobals.h"
#include "cycle/PanelState.h"
#include "cycle/SingleShot.h"
#include "display/DisplayGlobals.h"
#include "display/Markers.h"
#include "display/RasterCanvas.h"
#include "display/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// Item indices of the panel's groups.
enum { ViewCh1, ViewCh2, ViewBoth, ViewXY, ViewDiff };
enum { SourceOff, SourceCh1, SourceCh2 };
enum { SlopePos, SlopeNeg };
enum { ModeAuto, ModeNorm, ModeSingle };
enum { PosLeft, PosCenter };
enum { Time1ms, Time2ms, Time5ms };
enum { Div200mV, Div100mV, Div50mV, Div20mV, Div10mV, Div5mV };

class CycleHarness : public ::testing::Test {
protected:
    PanelState panel;
    RasterCanvas screen{ScreenWidth, ScreenHeight};
    RasterCanvas overlay{ScreenWidth, ScreenHeight, rgb(0, 0, 0)};
    double calFactor = 1.0;
    CycleResult last;

    void SetUp() override { Restart(); }

    /// The state of a freshly opened window: the panel's start values, the
    /// screen all background, the overlay all transparent, the "Triggered"
    /// label greyed, every global at its start value.
    void Restart()
    {
        ResetCycleGlobals();
        ResetDisplayGlobals();
        panel = PanelState{};
        panel.enabled.TriggerLabel = false;
        calFactor = 1.0;
        last = CycleResult{};
        screen.setBrushColor(BackColor);
        screen.fillRect(0, 0, screen.width(), screen.height());
        overlay.setBrushColor(rgb(0, 0, 0));
        overlay.fillRect(0, 0, overlay.width(), overlay.height());
    }

    /// One cycle on the full buffer \a samples.
    void Cycle(const std::vector<std::int16_t>& samples)
    {
        last = RunBufferCycle(panel, samples, calFactor, screen);
    }

    /// Runs \a n cycles on the same buffer.
    void Cycles(int n, const std::vector<std::int16_t>& samples)
    {
        for (int i = 0; i < n; ++i)
            Cycle(samples);
    }

    /// A cycle of a window that holds no recorder.
    void CycleWithoutRecorder() { last = RunBufferCycle(panel, {}, calFactor, screen); }

    const CycleState& Last() const { return last.State; }

    // --- What the window's handlers do ------------------------------------

    /// The window's immediate clear: the trigger line only while "Show
    /// trig." is enabled and checked.
    void ClearScreenNow()
    {
        DrawScreen(screen, panel.enabled.ShowTriggerBox && panel.ShowTriggerBox, panel.TrigScrollBar);
    }

    /// The Arm button. Returns whether the window would clear the screen.
    bool PressArm()
    {
        if (!ArmSingleShot())
            return false;
        panel.enabled.TriggerButton = false;
        ClearScreenNow();
        return true;
    }

    /// A new choice in the trigger-mode group. Returns whether the window
    /// would clear the screen.
    bool ChooseMode(int mode)
    {
        panel.TriggerMode = mode;
        if (!TriggerModeChanged(mode))
            return false;
        ClearScreenNow();
        return true;
    }

    /// The pointer moved over the screen to (x, y): the overlay reports the
    /// move and the window reads the pointer there.
    void PointAt(int x, int y)
    {
        CursorX = x;
        CursorY = y;
        panel.PointerX = x;
        panel.PointerY = y;
    }

    /// The pointer stands at (x, y) with no move reaching the overlay, as
    /// when it has left the screen.
    void PointerAt(int x, int y)
    {
        panel.PointerX = x;
        panel.PointerY = y;
    }

    /// Marker 1 (left button) or 2 (right button) placed at (x, y), and the
    /// overlay redrawn.
    void PlaceMarker(int marker, int x, int y)
    {
        (marker == 1 ? Marker1X : Marker2X) = x;
        (marker == 1 ? Marker1Y : Marker2Y) = y;
        DrawMarkers(overlay);
    }

    // --- The screen and the overlay ----------------------------------------

    /// The colour on the screen at (x, y), as 0xRRGGBB.
    Rgb ScreenPixel(int x, int y) const { return screen.pixel(x, y); }

    /// Columns of row \a y painted in \a color, left to right.
    std::vector<int> ColumnsIn(int y, Rgb color) const
    {
        std::vector<int> columns;
        for (int x = 0; x < screen.width(); ++x)
            if (ScreenPixel(x, y) == color)
                columns.push_back(x);
        return columns;
    }

    /// Rows of column \a x painted in \a color, top to bottom.
    std::vector<int> RowsIn(int x, Rgb color) const
    {
        std::vector<int> rows;
        for (int y = 0; y < screen.height(); ++y)
            if (ScreenPixel(x, y) == color)
                rows.push_back(y);
        return rows;
    }

    /// Pixels of the whole screen painted in \a color.
    long CountOnScreen(Rgb color) const
    {
        const std::uint32_t* bits = screen.bits();
        return std::count_if(bits, bits + screen.width() * screen.height(),
                             [color](std::uint32_t p) { return (p & 0xFFFFFF) == color; });
    }

    std::vector<std::uint32_t> ScreenCopy() const
    {
        return {screen.bits(), screen.bits() + screen.width() * screen.height()};
    }

    bool OverlayIsEmpty() const
    {
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x)
                if (!overlay.isTransparent(x, y))
                    return false;
        return true;
    }
};
