// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text for JSON output.

#include <string>
#include <string_view>

/// Appends \a bytes to \a out as a JSON string, quotes included: '"' and
/// '\' escaped, control characters as \n, \t, ... or \u00XX, valid UTF-8
/// passed through, and every byte that is not part of valid UTF-8 (a file
/// name need not be) as U+FFFD, so that the result is always valid JSON.
void AppendJsonString(std::string& out, std::string_view bytes);
