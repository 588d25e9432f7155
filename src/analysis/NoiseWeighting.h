// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The weighting of noise by frequency in the distortion figures.

/// How the noise and distortion under the fundamental are weighed before
/// they are summed: not at all, or with the A curve of IEC 61672-1.
enum class NoiseWeighting { None, A };

/// The A weighting at \a hz in decibels, 0 dB at 1 kHz (IEC 61672-1's
/// formula, with its +2.00 dB normalisation): -39.5 dB at 31.5 Hz, -19.1 dB
/// at 100 Hz, -2.5 dB at 10 kHz. Very low levels for 0 Hz and below.
double aWeightingDb(double hz);

/// The weighting's factor on power at \a hz: 1 for None, the A curve's
/// 10^(dB / 10) for A.
double weightingPowerGain(NoiseWeighting weighting, double hz);
