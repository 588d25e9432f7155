// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fast refresh: a cycle per 20 ms piece of input over a window of the
// newest 100 ms, so that the screen follows the input 50 times a second.

#include "cycle/BufferCycle.h"
#include "cycle/FastSearch.h"

#include <array>
#include <cstdint>
#include <span>

class RasterCanvas;

/// Keeps the newest WindowFrames frames of the input and runs a cycle on
/// them after every piece: the 100 ms cycle's settings, trigger, sweep
/// modes, Add, Freeze and readouts, with the search placed by
/// PlanFastSearch so that each sweep shows input that no sweep showed
/// before. A frozen picture or a held single shot keeps the window and the
/// search it was drawn with. Runs on the window thread; allocates nothing.
class FastCycle {
public:
    FastCycle();

    /// A new opening of the input: nothing received, the window silent.
    void Restart();

    /// Adds a piece of raw input (interleaved stereo) after the newest frame;
    /// a piece longer than the window leaves its newest frames.
    void Append(std::span<const std::int16_t> piece);

    /// The raw window, interleaved: WindowFrames frames, the newest last.
    std::span<const std::int16_t> Window() const { return m_window; }
    /// Frames received since the opening.
    std::int64_t Received() const { return m_received; }
    /// Where the next search begins (frames from the opening).
    std::int64_t SearchedFrom() const { return m_searchedFrom; }

    /// One cycle after a piece was appended: as RunBufferCycle on the
    /// window. \a withInput false (no piece: the recorder is gone) reads
    /// the settings and rewrites the readouts only.
    CycleResult Run(PanelState& panel, bool withInput, double calFactor, RasterCanvas& screen);

private:
    std::array<std::int16_t, 2 * WindowFrames> m_window{};
    std::int64_t m_received = 0;
    std::int64_t m_searchedFrom = 0;
    std::int64_t m_lastRunReceived = 0; // frames received at the last cycle
    // What a frozen picture or held shot was drawn from: the search is planned
    // on these while it lasts.
    bool m_held = false;
    std::int64_t m_heldReceived = 0;
    std::int64_t m_heldSearchedFrom = 0;
    // The sweep on the screen, for the cycles that keep it.
    CycleState m_shown;
};
