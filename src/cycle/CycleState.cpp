// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/CycleState.h"

// Copies the fields that place a sweep out of the working record into a SweepGeometry of its own,
// so later changes to the record do not reach it. Trigger source, mode, level and the extremes
// stay behind.
SweepGeometry SweepGeometryOf(const CycleState& s)
{
    SweepGeometry g;
    g.ViewMode = s.ViewMode;
    g.ShowCh1 = s.ShowCh1;
    g.ShowCh2 = s.ShowCh2;
    g.ShowXY = s.ShowXY;
    g.ShowDiff = s.ShowDiff;
    g.Ch1Off = s.Ch1Off;
    g.Ch2Off = s.Ch2Off;
    g.MarkerChannel = s.MarkerChannel;
    g.Ch1Pos = s.Ch1Pos;
    g.Ch2Pos = s.Ch2Pos;
    g.Ch1Scale = s.Ch1Scale;
    g.Ch2Scale = s.Ch2Scale;
    g.TimeDiv = s.TimeDiv;
    g.XStep = s.XStep;
    g.ZoomOffset = s.ZoomOffset;
    g.TrigPreFrames = s.TrigPreFrames;
    g.TrigIndex = s.TrigIndex;
    g.Triggered = s.Triggered;
    return g;
}
