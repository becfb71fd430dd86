#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// "SEEE:MMMMMMMMMMMMMMMM": the sign and biased exponent, then the 64-bit
// significand of an extended value, in hex.
inline std::string ExtendedBits(long double x)
{
    std::uint64_t significand;
    std::uint16_t top;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&top, reinterpret_cast<const char *>(&x) + 8, 2);
    char text[24];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(top), static_cast<unsigned long long>(significand));
    return text;
}

// The 64 bits of a double in hex, as "0x405E03786B706A1C".
inline std::string DoubleBits(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits));
    return text;
}

// A row name GoogleTest accepts: letters and digits, words joined by '_'.
inline std::string TestName(const char *name)
{
    std::string out;
    for (const char *p = name; *p; ++p)
        out += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return out;
}
