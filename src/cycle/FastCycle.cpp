// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/FastCycle.h"

#include "cycle/CycleGlobals.h"
#include "cycle/CycleSteps.h"
#include "cycle/Trigger.h"

#include <algorithm>
#include <cstring>

FastCycle::FastCycle() = default;

void FastCycle::Restart()
{
    m_window.fill(0);
    m_received = 0;
    m_searchedFrom = 0;
    m_lastRunReceived = 0;
    m_held = false;
    m_heldReceived = 0;
    m_heldSearchedFrom = 0;
    m_shown = CycleState{};
}

void FastCycle::Append(std::span<const std::int16_t> piece)
{
    const std::size_t room = m_window.size();
    const std::size_t taken = std::min(piece.size() & ~std::size_t{1}, room);
    const std::int16_t* from = piece.data() + (piece.size() & ~std::size_t{1}) - taken;
    std::memmove(m_window.data(), m_window.data() + taken, (room - taken) * sizeof(std::int16_t));
    std::memcpy(m_window.data() + (room - taken), from, taken * sizeof(std::int16_t));
    m_received += static_cast<std::int64_t>(piece.size() / 2);
}

CycleResult FastCycle::Run(PanelState& panel, bool withInput, double calFactor, RasterCanvas& screen)
{
    CycleResult result = BeginCycle(panel);
    CycleState& state = result.State;
    if (withInput) {
        result.HandBackBuffer = true;
        const bool held = Frozen || SingleHeld;
        // Let go since the last cycle (the Arm button): only this piece is
        // input after that.
        if (m_held && !held)
            m_searchedFrom = m_lastRunReceived;
        if (held && !m_held) {
            // Held before this window's first cycle ran (a capture outside
            // the fast cycle): keep what is there.
            m_heldReceived = m_received;
            m_heldSearchedFrom = m_searchedFrom;
        }
        const std::int64_t received = held ? m_heldReceived : m_received;
        const std::int64_t searchedFrom = held ? m_heldSearchedFrom : m_searchedFrom;
        const FastSearchPlan plan =
            PlanFastSearch(received, searchedFrom, state.TrigPreFrames, state.TimeDiv, TriggerSearchRuns(state));
        if (plan.kind == FastSearchPlan::Kind::Wait) {
            // Nothing new to show yet: the picture, a pending clear and the
            // readouts stay; the piece is new input all the same.
            result.FreshSamples = !held;
            if (!FreezeOn)
                Frozen = false;
            state.Triggered = m_shown.Triggered;
            state.TrigIndex = m_shown.TrigIndex;
            state.Ch1Max = m_shown.Ch1Max;
            state.Ch1Min = m_shown.Ch1Min;
            state.Ch2Max = m_shown.Ch2Max;
            state.Ch2Min = m_shown.Ch2Min;
        } else {
            const SweepPlacement placement{plan.trigIndex, plan.searchLimit, plan.newestIndex};
            const bool drawn = ProcessBuffer(state, panel, m_window, placement, calFactor, screen, result);
            m_shown = state;
            if (!held) {
                if (Frozen || SingleHeld) {
                    m_heldReceived = m_received;
                    m_heldSearchedFrom = m_searchedFrom;
                }
                m_searchedFrom = SearchedAfter(plan, m_received, m_searchedFrom, drawn);
            }
        }
        m_held = Frozen || SingleHeld;
        // Once the picture is let go, the search goes on from the newest input.
        if (held && !m_held)
            m_searchedFrom = m_received;
        m_lastRunReceived = m_received;
    }
    FinishCycle(panel, result);
    return result;
}
