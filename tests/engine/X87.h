// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The x87 unit as the test oracle of the portable arithmetic (x86-64 only).

#include <cstdint>
#include <cstring>

#include "OracleCases.h"

namespace x87 {

inline long double Native(ext::Extended x)
{
    long double out = 0;
    std::memcpy(&out, &x.significand, 8);
    std::memcpy(reinterpret_cast<char *>(&out) + 8, &x.signExponent, 2);
    return out;
}

inline ext::Extended Portable(long double x)
{
    ext::Extended out;
    std::memcpy(&out.significand, &x, 8);
    std::memcpy(&out.signExponent, reinterpret_cast<const char *>(&x) + 8, 2);
    return out;
}

// 64-bit significand, round to nearest, every exception masked so that a
// fault gives its default result and a flag; the caller's state comes back
// at the end of the scope.
class Environment {
public:
    Environment()
    {
        asm volatile("fnstcw %0" : "=m"(saved_));
        const std::uint16_t word = 0x037F;
        asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
    }
    ~Environment() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

private:
    std::uint16_t saved_;
};

constexpr std::uint16_t kFaultFlags = 0x0D; // invalid, zero divide, overflow

// One instruction between clearing the flags and reading them, in one asm
// block, so nothing else can set or clear a flag in between.
inline oracle::Outcome Hardware(oracle::Operation operation, const oracle::Case &c)
{
    using oracle::Operation;
    long double a = Native(c.a);
    const long double b = Native(c.b);
    std::uint16_t status = 0;
    const auto extended = [&status](long double x) {
        const ext::Extended e = Portable(x);
        return oracle::Outcome{e.signExponent, e.significand, unsigned(status & kFaultFlags)};
    };
    switch (operation) {
    case Operation::Add:
        asm volatile("fnclex\n\tfadd %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
        return extended(a);
    case Operation::Sub:
        asm volatile("fnclex\n\tfsub %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
        return extended(a);
    case Operation::Mul:
        asm volatile("fnclex\n\tfmul %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
        return extended(a);
    case Operation::Div:
        asm volatile("fnclex\n\tfdiv %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
        return extended(a);
    case Operation::ToWhole:
        asm volatile("fnclex\n\tfrndint\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a));
        return extended(a);
    case Operation::ToDouble: {
        double result;
        asm volatile("fnclex\n\tfstl %0\n\tfnstsw %1" : "=m"(result), "=m"(status) : "t"(a));
        std::uint64_t bits;
        std::memcpy(&bits, &result, 8);
        return {0, bits, unsigned(status & kFaultFlags)};
    }
    case Operation::ToInt64: {
        long long result;
        asm volatile("fnclex\n\tfistpll %0\n\tfnstsw %1" : "=m"(result), "=m"(status) : "t"(a) : "st");
        return {0, std::uint64_t(result), unsigned(status & kFaultFlags)};
    }
    }
    return {};
}

} // namespace x87
