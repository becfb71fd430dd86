// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Extended.h"

// "SEEE:MMMMMMMMMMMMMMMM": the sign and biased exponent, then the 64-bit
// significand of an extended value, in hex.
inline std::string ExtendedBits(ext::Extended x)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(x.signExponent),
                  static_cast<unsigned long long>(x.significand));
    return text;
}

// The value ExtendedBits prints as `bits`.
inline ext::Extended FromHex(const char *bits)
{
    char *end = nullptr;
    const auto top = std::uint16_t(std::strtoul(bits, &end, 16));
    return ext::FromBits(top, std::strtoull(end + 1, nullptr, 16));
}

// The 64 bits of a double in hex, as "0x405E03786B706A1C".
inline std::string DoubleBits(double x)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
    return text;
}

namespace ext {
// GoogleTest prints an extended value by its bits.
inline void PrintTo(const Extended &x, std::ostream *out) { *out << ExtendedBits(x); }
} // namespace ext
