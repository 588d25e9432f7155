// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ValueText.h"

#include "common/NumberText.h"

#include <algorithm>
#include <array>

void writeValueText(std::string& out, double value, int decimals, std::string_view unit)
{
    std::array<char, 128> text;
    char* const last = text.data() + text.size();
    char* at = WriteFixed(text.data(), last, value, decimals);
    const std::size_t n = std::min<std::size_t>(unit.size(), static_cast<std::size_t>(last - at));
    at = std::copy_n(unit.data(), n, at);
    out.assign(text.data(), at);
}
