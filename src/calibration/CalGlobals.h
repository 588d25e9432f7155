#pragma once
// The handshake between the calibration wizard and the buffer cycle.

extern double CalValue;  ///< reference peak-to-peak in mV, as entered
extern bool CalRequest;  ///< a measurement is wanted on the next buffer
extern bool CalDone;     ///< the requested measurement has been taken
extern bool CalInputFlat; ///< the last buffer measured was flat: no factor
