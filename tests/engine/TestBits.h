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

// The x87 status and control words as they stand.
[[gnu::noinline]] inline std::uint16_t X87Status()
{
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status));
    return status;
}

[[gnu::noinline]] inline std::uint16_t X87Control()
{
    std::uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    return control;
}

// Leaves the inexact flag set, as any earlier rounding of the program would,
// so that code which forgets to clear the flags is seen.
[[gnu::noinline]] inline void RaiseInexact()
{
    volatile long double one = 1, three = 3;
    volatile long double third = one / three;
    (void)third;
}

// A row name GoogleTest accepts: letters and digits, words joined by '_'.
inline std::string TestName(const char *name)
{
    std::string out;
    for (const char *p = name; *p; ++p)
        out += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return out;
}
