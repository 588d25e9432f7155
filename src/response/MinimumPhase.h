// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The phase a minimum-phase system of a given magnitude has.

#include <cstddef>

class RealFft;

/// Writes to \a phase (radians, fft.bins() values) the phase of the
/// minimum-phase system whose natural log of magnitude is \a logMagnitude
/// (fft.bins() values from 0 Hz to the Nyquist frequency), through the
/// folded real cepstrum: the log magnitude's inverse transform, its
/// negative times moved onto the positive ones, transformed back. Uses
/// \a fft's buffers; allocates nothing.
void MinimumPhase(RealFft& fft, const double* logMagnitude, double* phase);
