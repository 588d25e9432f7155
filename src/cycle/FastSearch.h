// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the fast refresh's trigger search may begin and where it gives up,
// over a window of the newest frames, and what it has searched afterwards.
// Frames are counted from the opening of the input: frame 0 is its first.

#include <cstdint>

/// Frames of one piece of the fast refresh: 20 ms at 44.1 kHz.
inline constexpr std::int32_t PieceFrames = 882;
/// Frames the fast cycle lays out as its buffer: the newest 100 ms, as
/// many as one buffer of the 100 ms cycle holds.
inline constexpr std::int32_t WindowFrames = 4410;

/// Frames a sweep at \a timeDiv ms/div reads from its first frame on,
/// unzoomed: 441 × TimeDiv + 1, and the two more that CH2 reaches at
/// 5 ms/div. A zoomed sweep reads a part of these.
std::int32_t SweepSpanFrames(double timeDiv);

/// What the fast cycle does with its window, in display-buffer indices (CH1
/// value of a frame, as TrigIndex and SearchLimit count).
struct FastSearchPlan {
    enum class Kind {
        Search, ///< search from TrigIndex, give up at SearchLimit
        Newest, ///< no search runs: show the newest sweep-length of frames
        Wait,   ///< too few frames since the last search: keep the picture
    };
    Kind kind = Kind::Wait;
    std::int32_t trigIndex = 0;   ///< where the search begins
    std::int32_t searchLimit = 0; ///< where it gives up: the first index that cannot be a trigger
    std::int32_t newestIndex = 0; ///< the TrigIndex that shows the newest sweep-length
};

/// The plan for a window whose newest frame is \a received - 1, with every
/// frame before \a searchedFrom searched already: the search begins there
/// (or later, where \a preFrames frames of the input lie before it in the
/// window) and gives up where a sweep of \a timeDiv after the trigger frame
/// would run past the newest frame. Without a search (\a searchRuns false)
/// it shows the newest frames; when no frame can be searched yet it waits.
FastSearchPlan PlanFastSearch(std::int64_t received, std::int64_t searchedFrom, std::int32_t preFrames,
                              double timeDiv, bool searchRuns);

/// Where the next search begins after a cycle with \a plan: after every
/// frame received once a sweep was drawn (the next one shows only later
/// input), a frame before the limit when the search ran and gave up, at
/// \a searchedFrom when it waited.
std::int64_t SearchedAfter(const FastSearchPlan& plan, std::int64_t received, std::int64_t searchedFrom, bool drawn);
