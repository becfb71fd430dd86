// SPDX-License-Identifier: GPL-3.0-or-later
#include "Extended.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "ExtendedDetail.h"
#include "Failures.h"

namespace ext {

using detail::kBias;
using detail::kLeadingBit;
using detail::Uint128;
using detail::Unpack;
using detail::Unpacked;

namespace {

constexpr int kMaxBiased = 0x7FFF;
constexpr std::uint64_t kQuietBit = 0x4000000000000000;

constexpr int BiasedExponent(Extended x) { return x.signExponent & 0x7FFF; }

constexpr Extended Pack(bool negative, int biased, std::uint64_t significand)
{
    return {std::uint16_t((negative ? 0x8000 : 0) | biased), significand};
}

constexpr Extended Zero(bool negative) { return Pack(negative, 0, 0); }
constexpr Extended Infinity(bool negative) { return Pack(negative, kMaxBiased, kLeadingBit); }

// A nonzero whole number, exactly.
Extended FromMagnitude(bool negative, std::uint64_t magnitude)
{
    const int shift = std::countl_zero(magnitude);
    return Pack(negative, kBias + 63 - shift, magnitude << shift);
}

// x >> n, with a 1 in the lowest bit when any bit shifted out was set: enough
// to round correctly as long as the rounding point lies two or more bits
// above it.
Uint128 ShiftRightJam(Uint128 x, int n)
{
    if (n <= 0)
        return x;
    if (n >= 128)
        return x != 0;
    return (x >> n) | Uint128((x << (128 - n)) != 0);
}

// The one rounding of every operation and conversion, to nearest with ties
// to even. A destination keeps kBits significant bits and no bit below
// 2^kLowestBit: the grid of its denormals, or of the whole numbers for
// kLowestBit 0. The result is significand * 2^scale, the significand below
// 2^kBits; its bit kBits - 1 is set unless the result lies below the normal
// range (or is a whole number below 2^(kBits - 1)).
struct OnGrid {
    int scale;
    std::uint64_t significand;
};

template <int kBits, int kLowestBit>
OnGrid RoundToGrid(int exponent, Uint128 wide)
{
    // wide * 2^exponent, wide's leading bit at 127: the kept bits are its
    // top kBits, unless they reach below the grid, which keeps fewer.
    constexpr int kDropped = 128 - kBits;
    int scale = exponent + kDropped;
    if (scale < kLowestBit) {
        wide = ShiftRightJam(wide, kLowestBit - scale);
        scale = kLowestBit;
    }
    Uint128 kept = wide >> kDropped;
    const Uint128 dropped = wide & ((Uint128(1) << kDropped) - 1);
    constexpr Uint128 kHalf = Uint128(1) << (kDropped - 1);
    if (dropped > kHalf || (dropped == kHalf && (kept & 1) != 0)) {
        ++kept;
        if ((kept >> kBits) != 0) { // carried out of the significand
            kept >>= 1;
            ++scale;
        }
    }
    return {scale, std::uint64_t(kept)};
}

// The two formats as the x87 unit stores them: the biased exponent is 0 for
// a denormal, whose scale is that of the smallest normal value, so a denormal
// that rounds up to bit kBits - 1 comes out as the smallest normal value.
constexpr int kExtendedLowestBit = 1 - kBias - 63;
constexpr int kDoubleBias = 1023;
constexpr int kDoubleMaxBiased = 0x7FF;
constexpr int kDoubleLowestBit = 1 - kDoubleBias - 52;

// wide * 2^exponent, wide's leading bit at 127, to the extended format; an
// infinity with the overflow flag beyond its range.
Rounded<Extended> RoundPackToExtended(bool negative, int exponent, Uint128 wide)
{
    const OnGrid r = RoundToGrid<64, kExtendedLowestBit>(exponent, wide);
    const int biased = (r.significand & kLeadingBit) != 0 ? r.scale + 63 + kBias : 0;
    if (biased >= kMaxBiased)
        return {Infinity(negative), kOverflow};
    return {Pack(negative, biased, r.significand)};
}

// The same to the double format.
Rounded<double> RoundPackToDouble(bool negative, int exponent, Uint128 wide)
{
    const std::uint64_t sign = negative ? std::uint64_t(1) << 63 : 0;
    const OnGrid r = RoundToGrid<53, kDoubleLowestBit>(exponent, wide);
    const int biased = (r.significand >> 52) != 0 ? r.scale + 52 + kDoubleBias : 0;
    if (biased >= kDoubleMaxBiased)
        return {std::bit_cast<double>(sign | std::uint64_t(kDoubleMaxBiased) << 52), kOverflow};
    return {std::bit_cast<double>(sign | std::uint64_t(biased) << 52 | (r.significand & 0xFFFFFFFFFFFFF))};
}

// |x| rounded to a whole number, for a finite x below 2^63 in magnitude
// (exponent below 0): at most 2^63.
std::uint64_t RoundedMagnitude(const Unpacked &u)
{
    return RoundToGrid<64, 0>(u.exponent - 64, Uint128(u.significand) << 64).significand;
}

#if PELLOMAR_ENGINE_CHECKS
[[noreturn, gnu::cold, gnu::noinline]] void NonCanonicalOperand(Extended x) noexcept
{
    std::fprintf(stderr, "pellomar engine: an operand that is not a finite nonzero canonical value: %04X:%016llX\n",
                 unsigned(x.signExponent), static_cast<unsigned long long>(x.significand));
    std::abort();
}
#endif

} // namespace

Unpacked detail::Unpack(Extended x) noexcept
{
#if PELLOMAR_ENGINE_CHECKS
    if (!detail::IsCanonicalFiniteNonzero(x)) [[unlikely]]
        NonCanonicalOperand(x);
#endif
    const int biased = BiasedExponent(x);
    // A denormal has the scale of the smallest normal exponent, 1.
    const int scale = (biased == 0 ? 1 : biased) - kBias - 63;
    const int shift = std::countl_zero(x.significand);
    return {IsNegative(x), scale - shift, x.significand << shift};
}

Rounded<Extended> detail::NormalizeAndRound(bool negative, int exponent, Uint128 wide) noexcept
{
    assert(wide != 0); // a zero would shift by 128
    const int shift = LeadingZeros(wide);
    return RoundPackToExtended(negative, exponent - shift, wide << shift);
}

namespace {

bool IsSignalling(Extended x) { return IsNaN(x) && (x.significand & kQuietBit) == 0; }
Extended Quieted(Extended x) { return {x.signExponent, x.significand | kQuietBit}; }

// The NaN an operation with a NaN operand gives, as the x87 unit chooses it:
// a quiet NaN before a signalling one, else the larger significand; a
// signalling operand flags invalid.
Rounded<Extended> PropagateNaN(Extended a, Extended b)
{
    const unsigned flags = IsSignalling(a) || IsSignalling(b) ? unsigned(kInvalid) : 0u;
    if (!IsNaN(b))
        return {Quieted(a), flags};
    if (!IsNaN(a))
        return {Quieted(b), flags};
    if (IsSignalling(a) != IsSignalling(b))
        return {Quieted(IsSignalling(a) ? b : a), flags};
    const Extended larger = a.significand > b.significand ? a
                          : b.significand > a.significand ? b
                          : IsNegative(a) ? b : a; // equal: the positive one
    return {Quieted(larger), flags};
}

constexpr Rounded<Extended> kInvalidResult{kIndefinite, kInvalid};

// Magnitude order of two finite values.
bool MagnitudeLess(Extended a, Extended b)
{
    if (BiasedExponent(a) != BiasedExponent(b))
        return BiasedExponent(a) < BiasedExponent(b);
    return a.significand < b.significand;
}

Rounded<Extended> AddSigned(Extended a, Extended b)
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool subtract = IsNegative(a) != IsNegative(b);
    if (IsInfinite(a) || IsInfinite(b)) {
        if (IsInfinite(a) && IsInfinite(b) && subtract)
            return kInvalidResult;
        return {IsInfinite(a) ? a : b};
    }
    if (IsZero(a) && IsZero(b))
        return {Zero(IsNegative(a) && IsNegative(b))}; // -0 only from -0 + -0
    if (IsZero(b))
        return {a};
    if (IsZero(a))
        return {b};

    if (MagnitudeLess(a, b)) {
        const Extended larger = b;
        b = a;
        a = larger;
    }
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    // Leading bits at 126, a spare bit above for the carry; y's bits beyond
    // the 127 kept ones only count as sticky.
    const Uint128 wideX = Uint128(x.significand) << 63;
    const Uint128 wideY = ShiftRightJam(Uint128(y.significand) << 63, x.exponent - y.exponent);
    if (!subtract)
        return detail::NormalizeAndRound(x.negative, x.exponent - 63, wideX + wideY);
    const Uint128 difference = wideX - wideY;
    if (difference == 0)
        return {Zero(false)}; // x - x is +0 when rounding to nearest
    return detail::NormalizeAndRound(x.negative, x.exponent - 63, difference);
}

} // namespace

Extended FromInt64(std::int64_t value) noexcept
{
    if (value == 0)
        return Zero(false);
    const bool negative = value < 0;
    return FromMagnitude(negative, negative ? 0 - std::uint64_t(value) : std::uint64_t(value));
}

Extended FromDouble(double value) noexcept
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = int(bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
    if (biased == 0x7FF)
        return fraction == 0 ? Infinity(negative) : Pack(negative, kMaxBiased, kLeadingBit | kQuietBit | fraction << 11);
    if (biased == 0) {
        if (fraction == 0)
            return Zero(negative);
        const int shift = std::countl_zero(fraction);
        return Pack(negative, kBias - 1022 - (shift - 11), fraction << shift);
    }
    return Pack(negative, biased - 1023 + kBias, kLeadingBit | fraction << 11);
}

std::uint64_t TruncatedMagnitude(Extended x) noexcept
{
    if (IsZero(x))
        return 0;
    const Unpacked u = Unpack(x);
    if (u.exponent >= 0)
        return u.exponent == 0 ? u.significand : 0; // beyond 2^64: outside the contract
    return u.exponent <= -64 ? 0 : u.significand >> -u.exponent;
}

Rounded<Extended> RoundedAdd(Extended a, Extended b) noexcept { return AddSigned(a, b); }

Rounded<Extended> RoundedSub(Extended a, Extended b) noexcept
{
    // a NaN keeps its sign: x87 subtraction does not negate a NaN operand
    return AddSigned(a, IsNaN(b) ? b : Negate(b));
}

Rounded<Extended> RoundedMul(Extended a, Extended b) noexcept
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool negative = IsNegative(a) != IsNegative(b);
    if (IsInfinite(a) || IsInfinite(b)) {
        if (IsZero(a) || IsZero(b))
            return kInvalidResult;
        return {Infinity(negative)};
    }
    if (IsZero(a) || IsZero(b))
        return {Zero(negative)};
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    return detail::NormalizeAndRound(negative, x.exponent + y.exponent, Uint128(x.significand) * y.significand);
}

Rounded<Extended> RoundedDiv(Extended a, Extended b) noexcept
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool negative = IsNegative(a) != IsNegative(b);
    if (IsInfinite(a))
        return IsInfinite(b) ? kInvalidResult : Rounded<Extended>{Infinity(negative)};
    if (IsInfinite(b))
        return {Zero(negative)};
    if (IsZero(b))
        return IsZero(a) ? kInvalidResult : Rounded<Extended>{Infinity(negative), kZeroDivide};
    if (IsZero(a))
        return {Zero(negative)};
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    // 128 quotient bits in two long divisions, the first giving the leading
    // 64 with the top bit set; the last remainder is the sticky bit.
    const int shift = x.significand >= y.significand ? 63 : 64;
    const Uint128 numerator = Uint128(x.significand) << shift;
    const auto high = std::uint64_t(numerator / y.significand);
    const Uint128 remainder = (numerator % y.significand) << 64;
    const auto low = std::uint64_t(remainder / y.significand);
    const bool sticky = remainder % y.significand != 0;
    const Uint128 quotient = (Uint128(high) << 64) | low | Uint128(sticky);
    return RoundPackToExtended(negative, x.exponent - y.exponent - shift - 64, quotient);
}

Rounded<double> RoundedToDouble(Extended x) noexcept
{
    const bool negative = IsNegative(x);
    const std::uint64_t sign = negative ? std::uint64_t(1) << 63 : 0;
    if (IsNaN(x)) {
        const std::uint64_t fraction = ((x.significand | kQuietBit) & ~kLeadingBit) >> 11;
        return {std::bit_cast<double>(sign | std::uint64_t(kDoubleMaxBiased) << 52 | fraction),
                IsSignalling(x) ? kInvalid : 0u};
    }
    if (IsInfinite(x))
        return {std::bit_cast<double>(sign | std::uint64_t(kDoubleMaxBiased) << 52)};
    if (IsZero(x))
        return {std::bit_cast<double>(sign)};

    const Unpacked u = Unpack(x);
    return RoundPackToDouble(negative, u.exponent - 64, Uint128(u.significand) << 64);
}

Rounded<std::int64_t> RoundedToInt64(Extended x) noexcept
{
    constexpr Rounded<std::int64_t> invalid{INT64_MIN, kInvalid};
    if (IsNaN(x) || IsInfinite(x))
        return invalid;
    if (IsZero(x))
        return {0};
    const Unpacked u = Unpack(x);
    if (u.exponent >= 0) // 2^63 or more in magnitude: only -2^63 fits
        return u.negative && u.exponent == 0 && u.significand == kLeadingBit ? Rounded<std::int64_t>{INT64_MIN}
                                                                              : invalid;
    const std::uint64_t magnitude = RoundedMagnitude(u);
    if (magnitude == kLeadingBit)
        return u.negative ? Rounded<std::int64_t>{INT64_MIN} : invalid;
    const auto value = std::int64_t(magnitude);
    return {u.negative ? -value : value};
}

Rounded<Extended> RoundedToWhole(Extended x) noexcept
{
    if (IsNaN(x))
        return {Quieted(x), IsSignalling(x) ? kInvalid : 0u};
    if (IsInfinite(x) || IsZero(x))
        return {x};
    const Unpacked u = Unpack(x);
    if (u.exponent >= 0)
        return {x}; // already whole
    const std::uint64_t magnitude = RoundedMagnitude(u);
    if (magnitude == 0)
        return {Zero(u.negative)};
    return {FromMagnitude(u.negative, magnitude)};
}

namespace {

[[noreturn]] void RaiseFault(unsigned flags)
{
    // The flags belong to the one operation that raised them: there is no
    // hardware state to reset before the failure leaves.
    if (flags & kInvalid)
        throw EInvalidOp();
    if (flags & kZeroDivide)
        throw EZeroDivide();
    throw EOverflow();
}

template <class T>
T Checked(const Rounded<T> &result)
{
    if (result.flags != 0) [[unlikely]]
        RaiseFault(result.flags);
    return result.value;
}

} // namespace

Extended Add(Extended a, Extended b) { return Checked(RoundedAdd(a, b)); }
Extended Sub(Extended a, Extended b) { return Checked(RoundedSub(a, b)); }
Extended Mul(Extended a, Extended b) { return Checked(RoundedMul(a, b)); }
double ToDouble(Extended x) { return Checked(RoundedToDouble(x)); }
std::int64_t RoundToInt64(Extended x) { return Checked(RoundedToInt64(x)); }

Extended QuietMulThenAdd(Extended a, Extended b, Extended c) noexcept
{
    return RoundedAdd(RoundedMul(a, b).value, c).value;
}
Extended QuietMul(Extended a, Extended b) noexcept { return RoundedMul(a, b).value; }
Extended QuietDiv(Extended a, Extended b) noexcept { return RoundedDiv(a, b).value; }
Extended QuietRoundToWhole(Extended x) noexcept { return RoundedToWhole(x).value; }

} // namespace ext
