// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The buffer cycle: everything that happens once per full recording buffer,
// from reading the settings to the readouts, as a function of its inputs.

#include "cycle/CycleState.h"
#include "cycle/PanelState.h"

#include <cstdint>
#include <span>

class RasterCanvas;

/// What the window has to do after a cycle, and the cycle's working record.
struct CycleResult {
    CycleState State;            ///< the working record as the cycle ended
    bool HandBackBuffer = false; ///< count the buffer and queue the recorder's next one
    bool Repaint = false;        ///< a sweep was drawn: show the screen at once
    bool ScreenCleared = false;  ///< the screen was cleared: show it when convenient
    bool FreshSamples = false;   ///< the display buffer took this buffer's samples
};

/// Runs one buffer cycle on \a screen. \a samples is the full raw buffer
/// (interleaved 16-bit), or empty when the window holds no recorder: then
/// only the settings are decoded and the readouts rewritten. \a calFactor
/// turns raw samples into calibrated units. The settings are read from
/// \a panel, and the enabled states, captions, caption colours and readouts
/// are written back into it.
CycleResult RunBufferCycle(PanelState& panel, std::span<const std::int16_t> samples, double calFactor,
                           RasterCanvas& screen);
