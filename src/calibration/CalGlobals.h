// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration factor and the handshake between the calibration wizard
// and the buffer cycle. All of it lives on the GUI thread for the whole run.

/// Multiplier from raw samples to calibrated units (124 per mV).
extern double CalFactor;

extern double CalValue;   ///< reference peak-to-peak in mV, as entered
extern bool CalRequest;   ///< a measurement is wanted on the next buffer
extern bool CalDone;      ///< the requested measurement has been taken
extern bool CalInputFlat; ///< the last buffer measured was flat: no factor
/// The last buffer measured gave a factor outside the kept range (see
/// IsKeptCalFactor): the signal is too small for the value entered.
extern bool CalFactorOutOfRange;

/// The start values: the factor 1.0 and no measurement asked for or taken.
void ResetCalibrationGlobals();
