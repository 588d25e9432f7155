// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrogram's colours: levels to viridis.

#include "common/Rgb.h"

/// The viridis colour map (van der Walt, Smith and Firing, 2015, CC0): 256
/// colours from dark violet through blue and green to yellow, evenly spaced
/// in lightness, so that equal steps in level look equally large, in colour
/// and in grey, also to colour-blind eyes.
class SpectrogramColorMap
{
public:
    static constexpr int Entries = 256;

    /// Colour \a index (0 dark violet to 255 yellow), clamped to the table.
    static Rgb entry(int index);

    /// The entry of \a db on a scale from \a floorDb (entry 0) to
    /// \a ceilingDb (entry 255): the range is cut into 256 equal steps;
    /// levels beyond either end take the end's colour.
    static int indexOf(double db, double floorDb, double ceilingDb);

    /// The colour of \a db on that scale.
    static Rgb colorOf(double db, double floorDb, double ceilingDb) { return entry(indexOf(db, floorDb, ceilingDb)); }
};
