#pragma once
// Number text shared by the readouts, the calibration file and the
// calibration wizard: locale-free fixed-point output and the strict input
// grammar, plus the rounding used everywhere a real becomes an integer.

#include <string>
#include <string_view>

/// \a value in fixed-point with \a decimals digits after a ".", no padding,
/// a leading "-" when negative (also when it rounds to zero, and for -0.0).
std::string FormatFixed(double value, int decimals);

/// Reads a number: optional leading spaces, an optional sign, digits with an
/// optional point and digits, an optional exponent (E or e, optional sign,
/// digits), and nothing after it. Returns false for anything else and for a
/// value that is not a finite double (1e999); an underflow reads as 0.
bool ParseNumber(std::string_view text, double& value);

/// Nearest integer, halves to the even neighbour (220.5 gives 220).
int RoundHalfEven(double value);
