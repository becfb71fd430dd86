// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Every arithmetic step of the calculation, in the x87 80-bit extended format
// (sign, 15-bit biased exponent, 64-bit significand with an explicit leading
// bit), computed in portable integer code. The results are those of the x87
// unit with a 64-bit significand, rounding to nearest with ties to even and
// gradual underflow, on every CPU; no hardware floating point state is read
// or written, so neither Qt nor the C library can change a result, and the
// calculation cannot change theirs; nothing is set up before the first press.
//
// The Rounded... operations return their result together with the flags of
// the three faults that the calculation raises; denormal operands, underflow
// and inexact results are silent. The checked operations raise from them:
//   EInvalidOp   invalid operation (inf - inf, 0 * inf, a signalling NaN
//                operand, a whole number outside Int64)
//   EZeroDivide  division of a finite nonzero value by zero
//   EOverflow    a rounded result beyond the largest finite value of the
//                destination format
// Operands are canonical encodings (no unnormals); a NaN operand gives the
// NaN the x87 unit gives.
namespace ext {

struct Extended {
    std::uint16_t signExponent = 0; // sign in bit 15, exponent biased by 16383
    std::uint64_t significand = 0;  // explicit leading bit, clear for denormals

    // Bit for bit: +0 and -0 differ, a NaN equals its own copy.
    friend constexpr bool operator==(const Extended &, const Extended &) = default;
};

// x87 status word bits, so the flags compare with the hardware's directly.
enum Flag : unsigned {
    kInvalid = 0x01,
    kZeroDivide = 0x04,
    kOverflow = 0x08,
};

template <class T>
struct Rounded {
    T value;
    unsigned flags = 0; // Flag bits
};

constexpr Extended FromBits(std::uint16_t signExponent, std::uint64_t significand)
{
    return {signExponent, significand};
}

inline constexpr Extended kPositiveInfinity{0x7FFF, 0x8000000000000000};
// The NaN an invalid operation delivers (the x87 "real indefinite").
inline constexpr Extended kIndefinite{0xFFFF, 0xC000000000000000};
inline constexpr Extended kLargestFinite{0x7FFE, 0xFFFFFFFFFFFFFFFF};

// Exact conversions.
Extended FromInt64(std::int64_t value) noexcept;
Extended FromDouble(double value) noexcept; // a NaN stays a NaN, quieted

constexpr bool IsNegative(Extended x) { return (x.signExponent & 0x8000) != 0; } // the sign bit
constexpr bool IsZero(Extended x) { return (x.signExponent & 0x7FFF) == 0 && x.significand == 0; }
constexpr bool IsInfinite(Extended x)
{
    return (x.signExponent & 0x7FFF) == 0x7FFF && x.significand == 0x8000000000000000;
}
constexpr bool IsNaN(Extended x)
{
    return (x.signExponent & 0x7FFF) == 0x7FFF && x.significand != 0x8000000000000000;
}
constexpr Extended Negate(Extended x) { return {std::uint16_t(x.signExponent ^ 0x8000), x.significand}; }
constexpr Extended Abs(Extended x) { return {std::uint16_t(x.signExponent & 0x7FFF), x.significand}; }

// The magnitude of a finite x below 2^64, truncated to a whole number.
std::uint64_t TruncatedMagnitude(Extended x) noexcept;

// One rounding each, with their flags.
Rounded<Extended> RoundedAdd(Extended a, Extended b) noexcept;
Rounded<Extended> RoundedSub(Extended a, Extended b) noexcept;
Rounded<Extended> RoundedMul(Extended a, Extended b) noexcept;
Rounded<Extended> RoundedDiv(Extended a, Extended b) noexcept;
// To the double format; an overflow gives an infinity.
Rounded<double> RoundedToDouble(Extended x) noexcept;
// To the nearest whole number, halves to even; outside Int64 (or a NaN or an
// infinity) flags invalid and gives INT64_MIN, as the x87 integer store.
Rounded<std::int64_t> RoundedToInt64(Extended x) noexcept;
// To the nearest whole number in the extended format, halves to even; the
// sign of a zero result is the sign of x.
Rounded<Extended> RoundedToWhole(Extended x) noexcept;

// The checked steps of the calculation: one rounding, raises as listed above.
Extended Add(Extended a, Extended b);
Extended Sub(Extended a, Extended b);
Extended Mul(Extended a, Extended b);
double ToDouble(Extended x);
std::int64_t RoundToInt64(Extended x);

// log10(x) as y * log2(x) with y = log10(2) rounded to nearest, the product
// of y and the exact log2(x) rounded once to the extended format (what the
// x87 FYL2X instruction should give, proven correctly rounded with MPFR).
// +0 for x = 1; denormal x accepted; +inf for +inf. EZeroDivide for x = +0
// or -0, EInvalidOp for x < 0 or a NaN.
Extended Log10Extended(Extended x);

// The quiet steps of the conversions: no fault is raised, an overflow gives
// an infinity the caller tests.
Extended QuietMulThenAdd(Extended a, Extended b, Extended c) noexcept; // (a * b) + c, rounded after each
Extended QuietMul(Extended a, Extended b) noexcept;
Extended QuietDiv(Extended a, Extended b) noexcept;
Extended QuietRoundToWhole(Extended x) noexcept;

} // namespace ext
