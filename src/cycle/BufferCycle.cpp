// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/BufferCycle.h"

#include "common/NumberText.h"
#include "cycle/CopySamples.h"
#include "cycle/CycleSteps.h"
#include "cycle/CycleGlobals.h"
#include "cycle/Interlocks.h"
#include "cycle/SettingsTables.h"
#include "cycle/Trigger.h"
#include "display/Readouts.h"
#include "display/Screen.h"
#include "display/TracePlotter.h"

namespace {

// Runs one display cycle: panel settings are decoded into a new CycleState, the samples are
// searched for a trigger, a sweep is drawn if the decision says so, and the readouts are
// refreshed. The order is BeginCycle, ProcessBuffer, FinishCycle, as RunBufferCycle shows.
// CycleState starts anew each cycle, while globals such as Frozen, SingleHeld, TrigArmed and
// RedrawRequest carry freeze, single capture and redraw requests from one cycle to the next.
void DecodeSettings(CycleState& state, PanelState& panel)
{
    if (const ViewDecoding* view = DecodeView(state.ViewMode)) {
        state.ShowCh1 = view->showCh1;
        state.ShowCh2 = view->showCh2;
        state.ShowXY = view->showXY;
        state.ShowDiff = view->showDiff;
        panel.VoltDivCh1Caption = view->voltDivCh1Caption;
        panel.VoltDivCh2Caption = view->voltDivCh2Caption;
        if (view->forcesMarkerGroup)
            panel.MarkerGroup = view->markerGroupIndex;
    }

    // Has to follow the view decoding, which may have forced another group. Group index 0 becomes
    // channel 1.
    state.MarkerChannel = static_cast<std::uint8_t>(panel.MarkerGroup + 1);
    state.Ch1Pos = panel.Ch1ScrollBar;
    state.Ch2Pos = panel.Ch2ScrollBar;

    state.TimeDiv = TimeDivOf(panel.TimeDivGroup);

    // An armed capture survives only in trigger mode 2 with a source other than 0.
    if (state.TrigSource == 0 || state.TrigMode != 2)
        TrigArmed = false;

    // Stays zero unless the channel that is the trigger source has a nonzero millivolt scale.
    state.TrigOffsetMv = 0.0;
    state.Ch1Scale = ScaleOf(panel.VoltDivCh1Group);
    if (const int mv = MillivoltsPerDiv(panel.VoltDivCh1Group); mv != 0 && state.TrigSource == 1)
        state.TrigOffsetMv = TriggerOffsetMv(state.Ch1Pos, mv);
    state.Ch2Scale = ScaleOf(panel.VoltDivCh2Group);
    if (const int mv = MillivoltsPerDiv(panel.VoltDivCh2Group); mv != 0 && state.TrigSource == 2)
        state.TrigOffsetMv = TriggerOffsetMv(state.Ch2Pos, mv);

    ComputeTriggerLevel(state, panel.TrigScrollBar);

    // A disabled Zoom box counts as unchecked.
    state.ZoomOn = panel.enabled.ZoomBox && panel.ZoomBox;
    panel.ZoomScrollBarVisible = state.ZoomOn;
    if (state.ZoomOn) {
        // Zoom cuts the step to a tenth, and the scroll bar shifts the start: TimeDiv 2 and
        // position 10 give 88.2, rounded to 88.
        state.XStep = state.TimeDiv / 10;
        state.ZoomOffset = RoundHalfEven(4.41 * state.TimeDiv * panel.ZoomScrollBar);
    } else {
        state.XStep = state.TimeDiv;
    }

    ComputeSearchWindow(state, panel.TriggerPos, BufferSize);

    state.TrigRising = panel.TriggerSlope == 0;
    state.Ch1Off = panel.Ch1GroundBox;
    state.Ch2Off = panel.Ch2GroundBox;
}

} // namespace

bool ProcessBuffer(CycleState& state, PanelState& panel, std::span<const std::int16_t> samples,
                   const SweepPlacement& placement, double calFactor, RasterCanvas& screen, CycleResult& result)
{
    // A borrowed pointer: it leaves with the result's state but is valid only as long as the
    // caller's buffer.
    state.RawSamples = samples.data();

    // While frozen or held, the search and the plot below work on what DisplayBuffer already
    // holds.
    if (!Frozen && !SingleHeld) {
        CopySamples(samples, calFactor);
        result.FreshSamples = true;
    }

    state.Triggered = true;
    state.TrigIndex = placement.trigIndex;
    state.SearchLimit = placement.searchLimit;
    if (SearchTrigger(state, DisplayBuffer))
        panel.enabled.TriggerLabel = state.Triggered;
    else
        panel.enabled.TriggerLabel = false;
    // Kept apart because state.Triggered is overwritten below with whether to draw.
    const bool found = state.Triggered;

    const SweepDecision decision =
        DecideSweep(state.TrigMode, state.Triggered, AddOn, RedrawRequest, SingleHeld, TrigArmed);
    if (decision.capture) {
        panel.enabled.TriggerButton = true;
        TrigArmed = false;
    }
    // Clearing comes before PlotTraces, or it would wipe out the new sweep.
    if (decision.clear) {
        DrawScreen(screen, panel.enabled.ShowTriggerBox && panel.ShowTriggerBox, panel.TrigScrollBar);
        result.ScreenCleared = true;
    }
    // Setting SingleHeld makes later cycles skip the copy at the top for as long as it stays set.
    if (decision.capture) {
        CopySamples(samples, calFactor);
        result.FreshSamples = true;
        SingleHeld = true;
    }
    state.Triggered = decision.draw;
    // A sweep may be drawn without a trigger; it then starts at the caller's fallback index, if
    // one was given.
    if (!found && placement.unfound)
        state.TrigIndex = *placement.unfound;

    // Cleared only after DecideSweep has seen it. A cycle without samples does not get here, so
    // the request stays pending.
    RedrawRequest = false;

    if (state.Triggered) {
        const SweepExtremes extremes = PlotTraces(SweepGeometryOf(state), DisplayBuffer, screen);
        state.Ch1Max = extremes.Ch1Max;
        state.Ch1Min = extremes.Ch1Min;
        state.Ch2Max = extremes.Ch2Max;
        state.Ch2Min = extremes.Ch2Min;
        result.Repaint = true;
    }

    // Samples are copied once, on the change to frozen. This comes after the plot, so the cycle
    // that freezes still draws.
    if (FreezeOn && !Frozen) {
        CopySamples(samples, calFactor);
        result.FreshSamples = true;
        Frozen = true;
    } else if (!FreezeOn) {
        Frozen = false;
    }
    result.HandBackBuffer = true;
    return state.Triggered;
}

CycleResult BeginCycle(PanelState& panel)
{
    CycleResult result;
    CycleState& state = result.State; // the start values of every cycle

    // View, trigger source and mode are filled in first because UpdateControls is handed this
    // state.
    state.ViewMode = static_cast<std::uint8_t>(panel.View & 0xFF);
    FreezeOn = panel.FreezeBox;
    AddOn = panel.OverwriteBox;
    state.TrigSource = panel.TriggerSource;
    state.TrigMode = panel.TriggerMode;

    UpdateControls(state, panel);

    const CaptionColors captions = ApplyColorScheme(panel.ColorBox);
    panel.Ch1LabelColor = captions.ch1;
    panel.Ch2LabelColor = captions.ch2;
    panel.TrigLabelColor = captions.trig;

    DecodeSettings(state, panel);
    return result;
}

void FinishCycle(PanelState& panel, CycleResult& result)
{
    const CycleState& state = result.State;
    // If nothing was plotted in this cycle, these are still the state's start values.
    const SweepExtremes extremes{state.Ch1Max, state.Ch1Min, state.Ch2Max, state.Ch2Min};
    UpdateReadouts(SweepGeometryOf(state), extremes, panel.PointerX, panel.PointerY, Frozen, panel.readouts);
}

CycleResult RunBufferCycle(PanelState& panel, std::span<const std::int16_t> samples, double calFactor,
                           RasterCanvas& screen)
{
    CycleResult result = BeginCycle(panel);
    // Without samples nothing is searched or drawn, yet the settings are decoded and the readouts
    // refreshed.
    if (!samples.empty()) {
        CycleState& state = result.State;
        ProcessBuffer(state, panel, samples, {2 * state.TrigPreFrames, state.SearchLimit, std::nullopt}, calFactor,
                      screen, result);
    }
    FinishCycle(panel, result);
    return result;
}
