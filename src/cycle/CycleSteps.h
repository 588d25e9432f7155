// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps every cycle shares, the 100 ms buffer cycle and the fast one:
// reading the settings at its start, the readouts at its end.

#include "cycle/BufferCycle.h"

#include <cstdint>
#include <optional>
#include <span>

/// A cycle's start: the settings read from \a panel and decoded into the
/// working record, the enabled states and captions written back.
CycleResult BeginCycle(PanelState& panel);

/// A cycle's end: the readouts of \a result's working record written into
/// \a panel.
void FinishCycle(PanelState& panel, CycleResult& result);

/// Where a cycle's trigger search runs in its buffer, in display-buffer
/// indices, and where the sweep lies when it finds nothing.
struct SweepPlacement {
    std::int32_t trigIndex = 0;   ///< where the search begins
    std::int32_t searchLimit = 0; ///< where it gives up
    /// Where the sweep lies when the search finds nothing; none: where the
    /// search gave up.
    std::optional<std::int32_t> unfound;
};

/// A cycle's work on a buffer \a samples (raw, interleaved): the copy into
/// the display buffer unless frozen or held, the trigger search placed by
/// \a placement, the sweep mode's decision, the clear, the single shot, the
/// sweep and the freeze latch. Returns whether a sweep was drawn.
bool ProcessBuffer(CycleState& state, PanelState& panel, std::span<const std::int16_t> samples,
                   const SweepPlacement& placement, double calFactor, RasterCanvas& screen, CycleResult& result);
