// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One band of a set of octave or fractional-octave bands.

#include <string>

/// A band's exact mid-band frequency, its edges, and the name it goes by:
/// the nominal mid-band frequency where the standard gives one ("31.5",
/// "1k", "12.5k"), else the exact one to three figures ("1.06k").
struct OctaveBand
{
    double centreHz = 0.0;
    double lowerHz = 0.0;
    double upperHz = 0.0;
    std::string label;
};
