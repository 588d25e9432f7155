// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/Trigger.h"

#include "common/NumberText.h"

#include <algorithm>

// Turns the trigger settings into a level and a search window, looks for the crossing and decides
// what becomes of the sweep. The channel scales and TrigOffsetMv must be set before
// ComputeTriggerLevel, and the level, limit and start index before SearchTrigger, which leaves its
// outcome in TrigIndex and Triggered. DecideSweep works from its arguments alone.
double TriggerOffsetMv(std::int32_t position, int millivoltsPerDiv)
{
    const std::int32_t product = (200 - position) * millivoltsPerDiv;
    return product / 40.0;
}

void ComputeTriggerLevel(CycleState& state, int levelBarPosition)
{
    const double scale = state.TrigSource == 1 ? state.Ch1Scale : state.Ch2Scale;
    state.TrigLineMv = (200 - levelBarPosition) * 2.5 * scale / 310;
    // The sign is turned: a higher line gives a lower level. With scale 620, bar 90 and offset 500
    // mV, the line is at 550 mV and the level is -50 * 124 = -6200.
    state.TrigLevel = (state.TrigOffsetMv - state.TrigLineMv) * 124;
    if (state.TrigLevel > 32767.0)
        state.TrigLevel = 32767.0;
    if (state.TrigLevel < -32767.0)
        state.TrigLevel = -32767.0;
}

void ComputeSearchWindow(CycleState& state, int triggerPosIndex, std::int32_t bufferSize)
{
    const double frames = bufferSize / 2.0;
    if (triggerPosIndex != 0 && !state.ShowXY) {
        state.TrigPreFrames = RoundHalfEven(220.5 * state.TimeDiv);
        // The limit counts interleaved values, so 441 of them are 220.5 frames per ms/div. At
        // 17640 bytes and 5 ms/div it is 8820 - 2205 - 2 = 6613.
        state.SearchLimit = static_cast<std::int32_t>(frames - 441 * state.TimeDiv - 2);
    } else {
        state.TrigPreFrames = 0;
        state.SearchLimit = static_cast<std::int32_t>(frames - 882 * state.TimeDiv - 2);
    }
    state.SearchLimit = std::max(state.SearchLimit, 0);
}

bool TriggerSearchRuns(const CycleState& state)
{
    // Only CH1 and CH2 are sources; any other value (none chosen) is off.
    return (state.TrigSource == 1 && !state.Ch1Off) || (state.TrigSource == 2 && !state.Ch2Off);
}

bool SearchTrigger(CycleState& state, const std::int16_t* buffer)
{
    if (!TriggerSearchRuns(state))
        return false;
    const std::int32_t limit = state.SearchLimit;
    // Only the source pointer shifts for CH2; the index stays that of the frame's CH1 value.
    const std::int16_t* source = buffer + (state.TrigSource - 1);
    const double level = state.TrigLevel;
    std::int32_t i = state.TrigIndex;
    // Each phase reads its value before it looks at the limit, so a start at
    // or past the limit is still read once.
    auto runPhase = [&](auto ends) {
        while (!ends(source[i]) && i < limit)
            i += 2;
    };
    // Levels fall as the line rises, so a rise on the screen is a fall in the samples. The first
    // phase waits for the upper side, the second stops at the first value back at or below the
    // level.
    if (state.TrigRising) {
        runPhase([level](std::int16_t v) { return v >= level; });
        runPhase([level](std::int16_t v) { return v <= level; });
    } else {
        runPhase([level](std::int16_t v) { return v <= level; });
        runPhase([level](std::int16_t v) { return v >= level; });
    }
    state.TrigIndex = i;
    state.Triggered = i < limit;
    return true;
}

SweepDecision DecideSweep(int trigMode, bool found, bool addOn, bool redrawRequest, bool singleHeld,
                          bool trigArmed)
{
    SweepDecision d;
    switch (trigMode) {
    case 0:
        d.draw = true;
        d.clear = !addOn || redrawRequest;
        break;
    case 1:
        d.draw = found;
        d.clear = !addOn || redrawRequest;
        break;
    case 2:
        // Single mode clears whatever Add says.
        d.clear = true;
        if (singleHeld) {
            // The held shot is drawn whether or not the search finds its point.
            d.draw = true;
        } else if (trigArmed) {
            d.capture = found;
            d.draw = found;
        } else {
            d.draw = found;
        }
        break;
    default:
        d.draw = found;
        break;
    }
    return d;
}
