// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of a plot's grid.

/// A grid line at \a value (Hz or dB). A major line is drawn stronger and
/// carries a label; a minor one only subdivides.
struct GridLine
{
    double value = 0.0;
    bool major = false;
};
