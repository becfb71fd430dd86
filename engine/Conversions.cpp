// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conversions.h"

#include <charconv>
#include <cstdint>

#include "DecimalSeparator.h"
#include "Failures.h"

namespace {

using ext::Extended;

// significand * 2^power, the significand's leading bit set.
constexpr Extended Power(std::uint64_t significand, int power)
{
    return ext::FromBits(std::uint16_t(16383 + 63 + power), significand);
}

// The nearest extended values to the powers of ten, as 64-bit significands
// times a power of two; checked against exact integer arithmetic by the tests.
constexpr Extended kPowersOfTen[32] = {
    Power(0x8000000000000000, -63), // 1e0
    Power(0xA000000000000000, -60), // 1e1
    Power(0xC800000000000000, -57), // 1e2
    Power(0xFA00000000000000, -54), // 1e3
    Power(0x9C40000000000000, -50), // 1e4
    Power(0xC350000000000000, -47), // 1e5
    Power(0xF424000000000000, -44), // 1e6
    Power(0x9896800000000000, -40), // 1e7
    Power(0xBEBC200000000000, -37), // 1e8
    Power(0xEE6B280000000000, -34), // 1e9
    Power(0x9502F90000000000, -30), // 1e10
    Power(0xBA43B74000000000, -27), // 1e11
    Power(0xE8D4A51000000000, -24), // 1e12
    Power(0x9184E72A00000000, -20), // 1e13
    Power(0xB5E620F480000000, -17), // 1e14
    Power(0xE35FA931A0000000, -14), // 1e15
    Power(0x8E1BC9BF04000000, -10), // 1e16
    Power(0xB1A2BC2EC5000000, -7), // 1e17
    Power(0xDE0B6B3A76400000, -4), // 1e18
    Power(0x8AC7230489E80000, 0), // 1e19
    Power(0xAD78EBC5AC620000, 3), // 1e20
    Power(0xD8D726B7177A8000, 6), // 1e21
    Power(0x878678326EAC9000, 10), // 1e22
    Power(0xA968163F0A57B400, 13), // 1e23
    Power(0xD3C21BCECCEDA100, 16), // 1e24
    Power(0x84595161401484A0, 20), // 1e25
    Power(0xA56FA5B99019A5C8, 23), // 1e26
    Power(0xCECB8F27F4200F3A, 26), // 1e27
    Power(0x813F3978F8940984, 30), // 1e28
    Power(0xA18F07D736B90BE5, 33), // 1e29
    Power(0xC9F2C9CD04674EDF, 36), // 1e30
    Power(0xFC6F7C4045812296, 39), // 1e31
};
constexpr Extended kPowersOfTen32[16] = {
    Power(0x8000000000000000, -63), // 1e0
    Power(0x9DC5ADA82B70B59E, 43), // 1e32
    Power(0xC2781F49FFCFA6D5, 149), // 1e64
    Power(0xEFB3AB16C59B14A3, 255), // 1e96
    Power(0x93BA47C980E98CE0, 362), // 1e128
    Power(0xB616A12B7FE617AA, 468), // 1e160
    Power(0xE070F78D3927556B, 574), // 1e192
    Power(0x8A5296FFE33CC930, 681), // 1e224
    Power(0xAA7EEBFB9DF9DE8E, 787), // 1e256
    Power(0xD226FC195C6A2F8C, 893), // 1e288
    Power(0x81842F29F2CCE376, 1000), // 1e320
    Power(0x9FA42700DB900AD2, 1106), // 1e352
    Power(0xC4C5E310AEF8AA17, 1212), // 1e384
    Power(0xF28A9C07E9B09C59, 1318), // 1e416
    Power(0x957A4AE1EBF7F3D4, 1425), // 1e448
    Power(0xB83ED8DC0795A262, 1531), // 1e480
};
constexpr Extended kPowersOfTen512[10] = {
    Power(0x8000000000000000, -63), // 1e0
    Power(0xE319A0AEA60E91C7, 1637), // 1e512
    Power(0xC976758681750C17, 3338), // 1e1024
    Power(0xB2B8353B3993A7E4, 5039), // 1e1536
    Power(0x9E8B3B5DC53D5DE5, 6740), // 1e2048
    Power(0x8CA554C020A1F0A6, 8441), // 1e2560
    Power(0xF9895D25D88B5A8B, 10141), // 1e3072
    Power(0xDD5DC8A2BF27F3F8, 11842), // 1e3584
    Power(0xC46052028A20979B, 13543), // 1e4096
    Power(0xAE3511626ED559F0, 15244), // 1e4608
};


constexpr Extended kTen = kPowersOfTen[1];

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At or beyond this |p| the divisor 10^(512 * (|p| div 512)) would not be
// finite; a negative p there gives zero.
constexpr std::uint64_t kZeroScale = 5120;

// The exponent's digits are taken until its value reaches this.
constexpr int kExponentStop = 500;

// M is built digit by digit, each multiplication by ten and each addition
// rounded. Below 2^64 every step is exact in the 64-bit significand, so M is
// kept as an integer until the next step could leave that range.
class MantissaBuilder {
public:
    void Append(int digit)
    {
        constexpr std::uint64_t kExactLimit = (UINT64_MAX - 9) / 10;
        if (exact_) {
            if (whole_ <= kExactLimit) {
                whole_ = whole_ * 10 + std::uint64_t(digit);
                return;
            }
            exact_ = false;
            value_ = FromWhole(whole_);
        }
        value_ = ext::QuietMulThenAdd(value_, kTen, ext::FromInt64(digit));
    }
    Extended Value() const { return exact_ ? FromWhole(whole_) : value_; }

private:
    static Extended FromWhole(std::uint64_t whole)
    {
        // Exact: the significand holds 64 bits.
        if (whole >> 63 == 0)
            return ext::FromInt64(std::int64_t(whole));
        return ext::FromBits(16383 + 63, whole);
    }

    bool exact_ = true;
    std::uint64_t whole_ = 0;
    Extended value_;
};

Extended Scale(Extended value, std::uint64_t magnitude, bool divide)
{
    using namespace ext;
    const auto apply = [divide](Extended v, Extended factor) {
        return divide ? QuietDiv(v, factor) : QuietMul(v, factor);
    };
    // A factor of 1 leaves every value as it is; skip the step.
    if (const std::uint64_t k = magnitude % 32; k != 0)
        value = apply(value, kPowersOfTen[k]);
    if (const std::uint64_t k = (magnitude / 32) % 16; k != 0)
        value = apply(value, kPowersOfTen32[k]);
    if (const std::uint64_t k = magnitude / 512; k != 0)
        value = apply(value, kPowersOfTen512[k]);
    return value;
}

} // namespace

ext::Extended TextToNumber(std::string_view text)
{
    using namespace ext;
    const char separator = DecimalSeparator();
    const auto invalid = [text] { return EConvertError::InvalidFloat(text); };

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // The mantissa's digits, separator left out, make the whole number M.
    MantissaBuilder mantissa;
    bool hasMantissa = false;
    std::int64_t fractionDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        mantissa.Append(text[i] - '0');
        hasMantissa = true;
    }
    if (i < n && text[i] == separator) {
        hasMantissa = true;
        for (++i; i < n && IsDigit(text[i]); ++i) {
            mantissa.Append(text[i] - '0');
            ++fractionDigits;
        }
    }
    if (!hasMantissa)
        throw invalid();

    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        for (; i < n && IsDigit(text[i]) && exponent < kExponentStop; ++i)
            exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        throw invalid(); // a digit left over after the exponent lands here too

    const Extended whole = mantissa.Value();
    if (IsInfinite(whole))
        throw invalid();

    const std::int64_t power = exponent - fractionDigits;
    const std::uint64_t magnitude = power < 0 ? std::uint64_t(-power) : std::uint64_t(power);
    Extended value;
    if (power < 0 && magnitude >= kZeroScale)
        value = FromInt64(0);
    else
        value = Scale(whole, magnitude, power < 0);

    if (IsInfinite(value))
        throw invalid();
    return negative ? Negate(value) : value;
}

std::string NumberToText(ext::Extended value)
{
    using namespace ext;
    const char separator = DecimalSeparator();
    if (IsZero(value))
        return "0";

    std::string text;
    if (IsNegative(value))
        text += '-';

    // A whole number of the Int64 range: its magnitude is at most 2^63.
    const std::uint64_t whole = TruncatedMagnitude(value);
    char digits[24];
    constexpr std::uint64_t kPlainLimit = 1'000'000'000'000'000;        // 10^15
    constexpr std::uint64_t kExtendedDigits = 1'000'000'000'000'000'000; // 10^18
    if (whole < kPlainLimit) {
        const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        text.append(digits, end);
        return text;
    }

    // From 10^18 on, the digits come from the magnitude divided by ten,
    // rounded to extended and then to a whole number: 18 digits.
    std::uint64_t source = whole;
    int exponent;
    if (whole >= kExtendedDigits) {
        source = TruncatedMagnitude(QuietRoundToWhole(QuietDiv(Abs(value), kTen)));
        exponent = 18;
    }
    char *end = std::to_chars(digits, digits + sizeof digits, source).ptr;
    if (whole < kExtendedDigits)
        exponent = int(end - digits) - 1;

    // Cut to 15 significant digits; a 16th digit of 5 or more rounds up.
    constexpr int kSignificant = 15;
    const bool roundUp = digits[kSignificant] >= '5';
    end = digits + kSignificant;
    if (roundUp) {
        char *p = end;
        while (p != digits && *(p - 1) == '9')
            *--p = '0';
        if (p == digits) {
            digits[0] = '1'; // all nines: the carry adds a digit
            ++exponent;
        } else {
            ++*(p - 1);
        }
    }
    while (end - digits > 1 && *(end - 1) == '0')
        --end;

    text += digits[0];
    if (end - digits > 1) {
        text += separator;
        text.append(digits + 1, end);
    }
    text += 'E';
    const auto expEnd = std::to_chars(digits, digits + sizeof digits, exponent).ptr;
    text.append(digits, expEnd);
    return text;
}

namespace conversions_detail {

ext::Extended PowerOfTen(int n) noexcept
{
    if (n >= 0 && n < 32)
        return kPowersOfTen[n];
    if (n > 0 && n % 512 == 0 && n / 512 < 10)
        return kPowersOfTen512[n / 512];
    if (n > 0 && n % 32 == 0 && n / 32 < 16)
        return kPowersOfTen32[n / 32];
    return ext::FromInt64(0);
}

} // namespace conversions_detail
