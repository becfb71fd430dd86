// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two ways Log10Extended (Extended.h) forms its correctly rounded
// y * log2(x), open to the tests and the benchmark: a fast approximation in
// 128-bit integer arithmetic with a proven error bound, and the MPFR Ziv
// loop it falls back on when the approximation cannot decide the rounding.

#include <cstdint>
#include <optional>
#include <span>

#include "Extended.h"

namespace ext::logarithm {

// The approximation's relative error is below 2^-kErrorBits (derived in
// Logarithm.cpp); it rounds only when its whole error interval rounds to
// one extended value.
inline constexpr int kErrorBits = 115;
// The same bound in units of the lowest bit of the 128-bit significand
// (below 2^128): 2^(128 - kErrorBits).
inline constexpr std::uint64_t kMargin = std::uint64_t(1) << (128 - kErrorBits);

// For finite x > 0: the correctly rounded result, or nothing when the
// approximation is within `margin` of a rounding midpoint.
std::optional<Extended> Fast(Extended x, std::uint64_t margin = kMargin) noexcept;

// y * log2(x) before rounding, for finite x > 0 other than a power of two:
// (-1)^negative * significand * 2^exponent, significand = high:low with its
// leading bit at bit 127.
struct Approximation {
    bool negative;
    int exponent;
    std::uint64_t high, low;
};
Approximation Approximate(Extended x) noexcept;

// MPFR: rounded once from a Ziv loop that starts at 96 bits.
Extended ZivLoop(Extended x);

// Log10Extended for finite x > 0 with the fallback taken whenever the
// approximation is within `margin` of a midpoint.
Extended Log10WithMargin(Extended x, std::uint64_t margin);

// The committed constants, for the test that derives them again with MPFR.
struct Fixed128 {
    std::uint64_t high, low; // two's complement
};
// -log2(r_k) with 127 fraction bits, k = 192 .. 383.
std::span<const Fixed128> LogOfReciprocals();
// r_k * 2^24, the reciprocal of the middle of [k/256, (k+1)/256).
std::uint32_t Reciprocal(int k);
inline constexpr int kFirstIndex = 192, kLastIndex = 383;
// (-1)^(n+1) / (n ln 2) with 126 fraction bits, n = 1 .. 15.
std::span<const Fixed128> SeriesCoefficients();
// log10(2) rounded to 64 bits: significand * 2^-65.
inline constexpr std::uint64_t kLog10Of2 = 0x9A209A84FBCFF799;

} // namespace ext::logarithm
