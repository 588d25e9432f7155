// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number text shared by the readouts, the calibration file and the
// calibration wizard: locale-free fixed-point output and the strict input
// grammar, plus the rounding used everywhere a real becomes an integer.

#include <string>
#include <string_view>

/// \a value in fixed-point with \a decimals digits after a ".", no padding,
/// a leading "-" when negative (also when it rounds to zero, and for -0.0).
std::string FormatFixed(double value, int decimals);

/// Writes the same text as FormatFixed into [first, last) and returns the
/// end of what it wrote (\a first when it does not fit). Allocates nothing.
char* WriteFixed(char* first, char* last, double value, int decimals);

/// Reads a number: optional leading spaces, an optional sign, digits with an
/// optional point and digits, an optional exponent (E or e, optional sign,
/// digits), and nothing after it. Returns false for anything else and for a
/// value that is not a finite double (1e999); an underflow reads as 0.
bool ParseNumber(std::string_view text, double& value);

#include <cmath>

/// Nearest integer, halves to the even neighbour (220.5 gives 220).
inline int RoundHalfEven(double value)
{
    // Adding and taking away 1.5 × 2^52 leaves no fraction bits, so the sum
    // is rounded by the FPU's nearest-even mode: exact and much cheaper than
    // a library call. Larger magnitudes are already whole numbers.
    constexpr double shifter = 6755399441055744.0;
    if (value > -2251799813685248.0 && value < 2251799813685248.0) {
        const double shifted = value + shifter;
        return static_cast<int>(shifted - shifter);
    }
    return static_cast<int>(std::nearbyint(value));
}
