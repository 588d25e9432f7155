// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The working record of one buffer cycle: the settings snapshot, the decoded
// view, scales, time base and zoom, the trigger fields and the extremes of
// the drawn traces. A fresh one, with these start values, serves each cycle.

#include "display/SweepGeometry.h"

#include <cstdint>

struct CycleState {
    std::uint8_t ViewMode = 0;   ///< 0 CH1, 1 CH2, 2 both, 3 XY, 4 CH1-CH2
    std::int32_t TrigSource = 0; ///< 0 off, 1 CH1, 2 CH2
    std::int32_t TrigMode = 0;   ///< 0 auto, 1 norm, 2 single
    bool ShowCh1 = true;
    bool ShowCh2 = true;
    bool ShowXY = false;
    bool ShowDiff = false;
    std::uint8_t MarkerChannel = 0; ///< 1 CH1, 2 CH2, 0 none
    std::int32_t Ch1Pos = 0;        ///< screen y of CH1's zero line
    std::int32_t Ch2Pos = 0;        ///< screen y of CH2's zero line
    double TimeDiv = 1.0;           ///< ms per division
    double TrigOffsetMv = 0.0;      ///< source's zero line above the centre, mV
    double Ch1Scale = 620.0;        ///< CH1 units per pixel
    double Ch2Scale = 620.0;        ///< CH2 units per pixel
    double TrigLineMv = 0.0;        ///< trigger line above the centre, mV
    double TrigLevel = 0.0;         ///< the value drawn on the trigger line
    bool ZoomOn = false;
    double XStep = 1.0;             ///< frames per pixel
    std::int32_t ZoomOffset = 0;    ///< frames skipped when zoomed
    std::int32_t TrigPreFrames = 0; ///< frames shown before the trigger frame
    std::int32_t SearchLimit = 0;   ///< display-buffer index where the search gives up
    bool TrigRising = true;
    bool Ch1Off = false;            ///< CH1 disconnected: taken as zeros
    bool Ch2Off = false;
    const std::int16_t* RawSamples = nullptr; ///< the full buffer, interleaved
    bool Triggered = false;         ///< a sweep is drawn this cycle
    std::int32_t TrigIndex = 0;     ///< display-buffer index of the trigger frame's CH1 value
    double Ch1Max = 0.0;            ///< extremes of the drawn traces, in mV
    double Ch1Min = 0.0;
    double Ch2Max = 0.0;
    double Ch2Min = 0.0;
};

/// The part of \a state that says how its sweep lies on the screen.
SweepGeometry SweepGeometryOf(const CycleState& state);
