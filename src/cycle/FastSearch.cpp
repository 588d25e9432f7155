// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/FastSearch.h"

#include "common/NumberText.h"

#include <algorithm>
#include <cmath>

std::int32_t SweepSpanFrames(double timeDiv)
{
    // CH1 and XY stop once the unrounded column passes 441; CH2 once the
    // rounded one does, which at 5 ms/div admits two more frames.
    const auto ch1 = static_cast<std::int32_t>(std::floor(441 * timeDiv)) + 1;
    std::int32_t ch2 = ch1;
    while (RoundHalfEven(ch2 / timeDiv) <= 441)
        ++ch2;
    return std::max(ch1, ch2);
}

FastSearchPlan PlanFastSearch(std::int64_t received, std::int64_t searchedFrom, std::int32_t preFrames,
                              double timeDiv, bool searchRuns)
{
    FastSearchPlan plan;
    const std::int32_t span = SweepSpanFrames(timeDiv);
    // The sweep starts preFrames before its trigger frame and ends on the
    // window's newest frame.
    plan.newestIndex = 2 * std::max(WindowFrames - span + preFrames, 0);
    if (!searchRuns) {
        plan.kind = FastSearchPlan::Kind::Newest;
        plan.trigIndex = plan.newestIndex;
        return plan;
    }
    const std::int64_t windowStart = received - WindowFrames;
    // A trigger frame needs its pre-trigger frames in the window, and in
    // the input (nothing before the opening counts).
    const std::int64_t first = std::max({searchedFrom, windowStart + preFrames, std::int64_t{preFrames}});
    // ...and the rest of its sweep received: the last trigger frame whose
    // sweep ends on the newest frame lies just before the limit.
    const std::int64_t stop = received - span + preFrames + 1;
    if (first >= stop)
        return plan;
    plan.kind = FastSearchPlan::Kind::Search;
    plan.trigIndex = static_cast<std::int32_t>(2 * (first - windowStart));
    plan.searchLimit = static_cast<std::int32_t>(2 * (stop - windowStart));
    return plan;
}

std::int64_t SearchedAfter(const FastSearchPlan& plan, std::int64_t received, std::int64_t searchedFrom, bool drawn)
{
    if (plan.kind == FastSearchPlan::Kind::Wait)
        return searchedFrom;
    if (drawn || plan.kind == FastSearchPlan::Kind::Newest)
        return received;
    // The search found no crossing before its limit. The next one starts a
    // frame before the limit, whose side of the level it knows: a crossing
    // on the limit itself is then found, and no earlier one again.
    return received - WindowFrames + plan.searchLimit / 2 - 1;
}
