// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/SettingsTables.h"

#include <array>

namespace {

constexpr std::array<int, 6> voltDivMillivolts{200, 100, 50, 20, 10, 5};
constexpr std::array<double, 3> timeDivs{1.0, 2.0, 5.0};

// The CH1 view writes its captions without the leading blank.
constexpr std::array<ViewDecoding, 5> views{{
    {true, false, false, false, "CH1 ", "CH2 ", true, 0},
    {false, true, false, false, " CH1 ", " CH2 ", true, 1},
    {true, true, false, false, " CH1 ", " CH2 ", false, 0},
    {false, false, true, false, " X ", " Y ", true, -1},
    {false, false, false, true, " CH1 ", " CH2 ", true, -1},
}};

} // namespace

int MillivoltsPerDiv(int itemIndex)
{
    // Catches -1, no selection, before the cast below would turn it into a huge index.
    if (itemIndex < 0 || itemIndex >= static_cast<int>(voltDivMillivolts.size()))
        return 0;
    return voltDivMillivolts[static_cast<std::size_t>(itemIndex)];
}

double ScaleOf(int itemIndex)
{
    const int mv = MillivoltsPerDiv(itemIndex);
    // Item 0 gives 200 * 124 / 40 = 620 units per pixel, the same as the fallback; item 5 gives 5
    // * 124 / 40 = 15.5.
    return mv == 0 ? 620.0 : mv * 124.0 / 40.0;
}

double TimeDivOf(int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= static_cast<int>(timeDivs.size()))
        return 1.0;
    return timeDivs[static_cast<std::size_t>(itemIndex)];
}

// The pointer leads into a constant table, so it stays valid for the whole run and is not to be
// freed. A selection of -1 narrowed to 255 yields nullptr.
const ViewDecoding* DecodeView(std::uint8_t viewMode)
{
    return viewMode < views.size() ? &views[viewMode] : nullptr;
}
