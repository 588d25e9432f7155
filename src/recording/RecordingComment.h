// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comment a recording carries: the calibration factor the scope worked
// at, so that the file plays back at the same scale.

#include <optional>
#include <string>
#include <string_view>

/// "Ostrel recording; calibration factor 1.250": the factor with three
/// decimals, as the calibration file holds it.
std::string RecordingComment(double factor);

/// The factor in a comment RecordingComment wrote: the text after its fixed
/// start read by the calibration file's number rules (see ParseNumber), and
/// nothing else after it. None for any other comment, however close.
std::optional<double> FactorInRecordingComment(std::string_view comment);
