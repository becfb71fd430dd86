// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "Extended.h"

// Field text <-> number, with the decimal separator in force when the call
// begins (DecimalSeparator.h). No other format setting plays a part, and the
// C library's locale-dependent functions are not used.

// Reads a field text: leading and trailing spaces (character 32 only), one
// optional sign, digits with at most one separator (at least one digit or the
// separator), an optional exponent "E"/"e" with optional sign and at most
// 4999 in magnitude. The value is M * 10^p built in extended arithmetic, each
// step rounded to nearest; the powers of ten are the nearest extended values.
// A value too small becomes a denormal or zero; "-" before zero gives -0.
// Never raises a floating point fault, never returns an infinity or a NaN,
// and leaves the exception flags clear.
//   EConvertError  the text breaks the syntax, or the value (or M alone, or
//                  a scaling step) exceeds the extended range; the message
//                  holds the text exactly as given.
ext::Extended TextToNumber(std::string_view text);

// Writes a whole number of the Int64 range (the only values the calculation
// gives it): "0" for either zero; plain digits below 10^15 in magnitude;
// otherwise 15 significant digits, a 16th digit of 5 or more rounding up,
// trailing zeros dropped, as "d[<sep>ddd]E<exp>". Raises nothing for these.
std::string NumberToText(ext::Extended value);

namespace conversions_detail {
// The nearest extended value to 10^n, for the n TextToNumber scales by:
// 0..31, the multiples of 32 up to 480, and the multiples of 512 up to 4608.
// Anything else returns 0.
ext::Extended PowerOfTen(int n) noexcept;
} // namespace conversions_detail
