// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration file: one line holding the calibration factor with three
// decimals, read at start and rewritten at every close.

#include <QString>

#include <string>

/// The factor stored in \a path: the number on its first line (after any
/// number of leading spaces), or 1.0 when the file is missing, unreadable,
/// not a regular file (a FIFO or a device is not even opened), empty, does
/// not hold one number or holds a factor that is not kept (see
/// IsKeptCalFactor). A link is read through.
double ReadCalibrationFile(const QString& path);

/// Replaces \a path with "<factor with three decimals>\r\n", whole or not at
/// all (see ReplaceFileWhole), keeping the old file's owner, group, mode and
/// extended attributes. A link named \a path is replaced by a regular file,
/// its target left alone; a file whose mode bits do not let it be written,
/// anything that is not a regular file or a link, and a factor that is not
/// kept are left alone. Returns false when the file was not written; \a why,
/// when given, receives the reason, or what could not be kept of the old
/// file although it was written (empty when all went well).
bool WriteCalibrationFile(const QString& path, double factor, std::string* why = nullptr);

/// Removes the new calibration files that runs killed while they wrote left
/// beside \a path (see RemoveLeftoverFiles). Called at start.
void RemoveCalibrationLeftovers(const QString& path);
