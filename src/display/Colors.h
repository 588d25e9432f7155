// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two colour schemes the screen switches between.

#include "common/Rgb.h"

/// One scheme's values of the seven colours.
struct ColorSet {
    Rgb back, grid, trigLine, ch1, ch2, marker1, marker2;
};

/// The normal scheme (Color box unchecked) and the Color scheme (checked).
inline constexpr ColorSet NormalColors{rgb(0, 64, 0),  rgb(0, 112, 0), rgb(0, 160, 0), rgb(0, 255, 0),
                                       rgb(0, 255, 0), rgb(0, 192, 0), rgb(0, 192, 0)};
inline constexpr ColorSet SchemeColors{rgb(0, 0, 0),   rgb(112, 112, 112), rgb(0, 128, 128), rgb(255, 0, 0),
                                       rgb(0, 0, 255), rgb(255, 255, 0),   rgb(0, 255, 0)};

/// The shade of the "Triggered" label in both schemes.
constexpr Rgb TriggeredTextColor = rgb(0, 208, 0);
