// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the engine's own sources: the encoding's constants and the one
// rounding of Extended.cpp, so that the logarithm rounds exactly as every
// other operation does.

#include <bit>
#include <cstdint>

#include "Extended.h"

namespace ext::detail {

__extension__ typedef unsigned __int128 Uint128;
__extension__ typedef __int128 Int128;

inline constexpr int kBias = 16383;                                 // of the 15-bit exponent
inline constexpr std::uint64_t kLeadingBit = std::uint64_t(1) << 63; // explicit in the significand

// Leading zero bits of a 128-bit value (128 for zero).
inline int LeadingZeros(Uint128 x)
{
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

// wide * 2^exponent, wide nonzero and not necessarily normalized, shifted
// until its leading bit is at bit 127 and then rounded once to the extended
// format: to nearest, ties to even, with gradual underflow and overflow to
// an infinity.
Rounded<Extended> NormalizeAndRound(bool negative, int exponent, Uint128 wide) noexcept;

// A finite nonzero value as significand * 2^exponent, the significand's
// leading bit at bit 63 (denormals normalized).
struct Unpacked {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

// Whether x is finite, nonzero and canonical: a normal value with its
// explicit leading bit set, or a denormal (biased exponent 0) with it clear.
// Not an unnormal, a pseudo-denormal, a pseudo-infinity nor a pseudo-NaN,
// which the x87 unit does not produce and the engine does not take.
constexpr bool IsCanonicalFiniteNonzero(Extended x)
{
    const int biased = x.signExponent & 0x7FFF;
    const bool leading = (x.significand & kLeadingBit) != 0;
    return leading == (biased != 0) && biased != 0x7FFF && x.significand != 0;
}

// x unpacked. x must be finite, nonzero and canonical, as every operand of
// the engine is where it comes from (the conversions, the operations, the
// constants); otherwise the result is wrong, silently, or for a zero
// undefined. The builds that the tests make check it (PELLOMAR_ENGINE_CHECKS):
// an x that is not ends the process with a message naming its bits (abort).
// The program's own build does not, as the check costs a press about a tenth
// of its time.
Unpacked Unpack(Extended x) noexcept;

} // namespace ext::detail
