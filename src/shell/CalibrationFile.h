// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration file: one line holding the calibration factor with three
// decimals, read at start and rewritten at every close.

#include <QString>

/// The factor stored in \a path: the number on its first line, or 1.0 when
/// the file is missing, unreadable, empty or does not hold one number.
double ReadCalibrationFile(const QString& path);

/// Replaces \a path with "<factor with three decimals>\r\n". The new file is
/// written beside the old one and renamed over it, so a failure never leaves
/// a truncated file. Returns false when the file could not be written.
bool WriteCalibrationFile(const QString& path, double factor);
