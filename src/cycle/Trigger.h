// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trigger: where the level lies, where the search may look, the search
// for the crossing, and what each sweep mode makes of its result.

#include "cycle/CycleState.h"

#include <cstdint>

/// Height of a source channel's zero line above the screen centre in mV at
/// \a millivoltsPerDiv: (200 - position) × mV/div / 40.
double TriggerOffsetMv(std::int32_t position, int millivoltsPerDiv);

/// Sets TrigLineMv and TrigLevel from the level bar's position: the value
/// that is drawn on the trigger line, limited to -32767..32767.
void ComputeTriggerLevel(CycleState& state, int levelBarPosition);

/// Sets TrigPreFrames and SearchLimit for the trigger position (0 left,
/// otherwise centre; the XY view always counts as left).
void ComputeSearchWindow(CycleState& state, int triggerPosIndex, std::int32_t bufferSize);

/// Whether a trigger search runs: the source is CH1 or CH2 and connected.
bool TriggerSearchRuns(const CycleState& state);

/// Looks for the crossing of the level on the source channel in \a buffer
/// (interleaved), starting at TrigIndex, in two phases: first to the far
/// side of the level, then back onto it. Sets TrigIndex to where it stopped
/// and Triggered to whether that is before the limit. Returns false, changing
/// nothing, when no search runs (source off, none chosen, or disconnected).
bool SearchTrigger(CycleState& state, const std::int16_t* buffer);

/// What the sweep mode decides after the search.
struct SweepDecision {
    bool clear = false;   ///< clear the screen before drawing
    bool capture = false; ///< capture this buffer as the single shot
    bool draw = false;    ///< a sweep is drawn this cycle
};

/// The decision of sweep mode \a trigMode (0 auto, 1 norm, 2 single) given
/// whether the search found its point (or none ran) and the global flags.
SweepDecision DecideSweep(int trigMode, bool found, bool addOn, bool redrawRequest, bool singleHeld,
                          bool trigArmed);
