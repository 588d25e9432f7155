// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two references of the spectrum's decibels.

/// How spectrum levels are referred: 0 dBV is 1 V RMS of calibrated input
/// (raw * CalFactor / 124 mV); 0 dBFS is the RMS of a full-scale sine (peak
/// 32768 raw), independent of the calibration.
enum class LevelScale { Dbv, Dbfs };
