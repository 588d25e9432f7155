// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/RecordingComment.h"

#include "common/NumberText.h"

namespace {

constexpr std::string_view Start = "Ostrel recording; calibration factor ";
// Longer numbers are no factor anyone wrote; they are not even read.
constexpr std::size_t LongestNumber = 64;

} // namespace

std::string RecordingComment(double factor)
{
    return std::string(Start) + FormatFixed(factor, 3);
}

std::optional<double> FactorInRecordingComment(std::string_view comment)
{
    if (!comment.starts_with(Start) || comment.size() - Start.size() > LongestNumber)
        return std::nullopt;
    double factor = 0.0;
    if (!ParseNumber(comment.substr(Start.size()), factor))
        return std::nullopt;
    return factor;
}
