// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the number-text parser that reads the calibration
// file and the wizard's entry. Besides not crashing, what it accepts must be
// exactly the number grammar, must be finite, and must survive a round trip
// through the three-decimal text the calibration file is written with.

#include "common/NumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// The grammar, written out a second time independently of the parser:
// spaces* [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool matchesGrammar(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && digit(s[i]))
        ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && digit(s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double value = 0.0;
    const bool accepted = ParseNumber(text, value);
    if (accepted) {
        if (!std::isfinite(value) || !matchesGrammar(text))
            std::abort();
        // The calibration file stores three decimals; what it writes reads back.
        double again = 0.0;
        if (std::fabs(value) < 1e15) {
            if (!ParseNumber(FormatFixed(value, 3), again) || std::fabs(again - value) > 0.0005 + std::fabs(value) * 1e-12)
                std::abort();
        }
    } else if (matchesGrammar(text)) {
        // Only an overflow may refuse a text of the right shape.
        double magnitude = std::strtod(std::string(text).c_str(), nullptr);
        if (std::isfinite(magnitude))
            std::abort();
    }
    return 0;
}
