// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buffer cycle on plain data, as the main window runs it but without
// one: a panel record holding the controls' start values, the screen and
// marker canvases, and every global at its start value. Helpers run cycles
// on buffers of known signals and read back the screen.

#include "Signals.h"
#include "cycle/BufferCycle.h"
#include "cycle/CycleGlobals.h"
#include "cycle/PanelState.h"
#include "display/DisplayGlobals.h"
#include "display/RasterCanvas.h"
#include "display/Screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

class CycleHarness : public ::testing::Test {
protected:
    PanelState panel;
    RasterCanvas screen{ScreenWidth, ScreenHeight};
    RasterCanvas overlay{ScreenWidth, ScreenHeight, rgb(0, 0, 0)};
    double calFactor = 1.0;
    CycleResult last;

    void SetUp() override
    {
        ResetCycleGlobals();
        ResetDisplayGlobals();
        // The window's start: the screen all background, the overlay all
        // transparent, the "Triggered" label greyed, no pointer over it.
        panel.enabled.TriggerLabel = false;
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

    /// The colour on the screen at (x, y), as 0xRRGGBB.
    Rgb ScreenPixel(int x, int y) const { return screen.pixel(x, y); }
};
