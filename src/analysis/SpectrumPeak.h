// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The strongest tone of one channel's spectrum.

/// Frequency and level of the strongest bin away from DC, both interpolated
/// between bins. Only meaningful when \c available is true.
struct SpectrumPeak
{
    bool available = false;  ///< a spectrum exists and holds more than silence
    double frequencyHz = 0.0;
    double levelDb = 0.0;    ///< in the scale it was asked for (dBV or dBFS)
};
