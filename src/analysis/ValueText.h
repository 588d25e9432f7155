// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A number with its unit, written into a string that keeps its storage.

#include <string>
#include <string_view>

/// Sets \a out to \a value with \a decimals digits after a "." (as
/// FormatFixed writes it) followed by \a unit, without a space: "70.71mV".
/// Allocates only when \a out cannot hold the text.
void writeValueText(std::string& out, double value, int decimals, std::string_view unit);
