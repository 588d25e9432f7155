// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

// Turns doubles into fixed-point text and text back into doubles, independent of the locale.
// WriteFixed does the formatting in the caller's memory and FormatFixed wraps it with a stack
// buffer. ParseNumber walks the whole grammar by hand first and lets from_chars convert only text
// that passed. No state is kept between calls.
char* WriteFixed(char* first, char* last, double value, int decimals)
{
    // The sign below is stored without a bounds check, so an empty range has to leave here.
    if (first == last)
        return first;
    // The sign is written by hand so that -0.0 and values that round to zero
    // keep their minus.
    char* out = first;
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    const auto result = std::to_chars(out, last, value, std::chars_format::fixed, decimals);
    // When the digits do not fit, a minus may already stand at first; only the returned end tells
    // that nothing counts.
    return result.ec == std::errc() ? result.ptr : first;
}

std::string FormatFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign and point 201 decimals
    // still fit; a longer text comes back empty.
    std::array<char, 512> text{};
    char* end = WriteFixed(text.data(), text.data() + text.size(), value, decimals);
    return std::string(text.data(), end);
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool ParseNumber(std::string_view text, double& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // fails.
    if (digits == 0)
        return false;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;

    // from_chars takes no '+' and no leading '.', so give it a canonical form.
    std::string canonical;
    // One byte more than the unsigned text, for the zero that turns ".5" into "0.5".
    canonical.reserve(text.size() - numberStart + 1);
    if (text[numberStart] == '.')
        canonical.push_back('0');
    canonical.append(text.substr(numberStart));
    double magnitude = 0.0;
    const auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), magnitude,
                                        std::chars_format::general);
    // from_chars reports too large and too small alike, so the exponent's sign decides: 1e999 is
    // refused, 1e-999 becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false;
        magnitude = 0.0;
    } else if (result.ec != std::errc() || result.ptr != canonical.data() + canonical.size()) {
        return false;
    }
    if (!std::isfinite(magnitude))
        return false;
    // The caller's value is touched only on success; "-0" yields -0.0.
    value = negative ? -magnitude : magnitude;
    return true;
}
