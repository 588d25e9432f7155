// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A number with its unit, written into a string that keeps its storage.

#include <string>
#include <string_view>

/// The most digits a readout shows before the point (its labels are as wide
/// as "-99999.99mV"); a value with more is written in scientific notation.
inline constexpr int ValueTextIntegerDigits = 5;

/// Sets \a out to \a value with \a decimals digits after a "." (as
/// FormatFixed writes it) followed by \a unit, without a space: "70.71mV".
/// A value of more than ValueTextIntegerDigits digits before the point takes
/// \a decimals digits after the point in scientific notation
/// ("1.23e+06mV"); an infinite one reads "overflow" ("-overflow" when
/// negative) and one that is not a number reads "—" (U+2014), both without a
/// unit. Allocates only when \a out cannot hold the text.
void writeValueText(std::string& out, double value, int decimals, std::string_view unit);
