// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ValueText.h"

#include "analysis/AnalysisConstants.h"
#include "common/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

// Formats into a stack buffer and assigns to the caller's string once, at the end. NaN and
// infinity leave early, since counting digits needs a finite number.
void writeValueText(std::string& out, double value, int decimals, std::string_view unit)
{
    if (std::isnan(value)) {
        out.assign(AnalysisNotAvailable);
        return;
    }
    if (std::isinf(value)) {
        out.assign(value < 0 ? "-overflow" : "overflow");
        return;
    }
    std::array<char, 400> text;
    char* const last = text.data() + text.size();
    char* at = WriteFixed(text.data(), last, value, decimals);
    const char* point = std::find(text.data(), at, '.');
    const bool negative = at != text.data() && text[0] == '-';
    // An empty result means WriteFixed wrote nothing. The sign is not counted: in "-123456.00" the
    // point is at index 7, less 1 gives 6 digits, more than 5.
    if (at == text.data() || point - text.data() - (negative ? 1 : 0) > ValueTextIntegerDigits) {
        // Too long for a readout (or for the buffer): the same number in
        // scientific notation.
        at = text.data();
        if (std::signbit(value))
            *at++ = '-';
        at = std::to_chars(at, last, std::abs(value), std::chars_format::scientific, decimals).ptr;
    }
    // A unit longer than the room left is cut, never written past the buffer.
    const std::size_t n = std::min<std::size_t>(unit.size(), static_cast<std::size_t>(last - at));
    at = std::copy_n(unit.data(), n, at);
    out.assign(text.data(), at);
}
