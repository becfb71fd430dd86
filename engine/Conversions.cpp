#include "Conversions.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "DecimalSeparator.h"
#include "Failures.h"

namespace {

// The nearest extended values to the powers of ten, as exact hex literals
// (64-bit significand times a power of two); checked against exact integer
// arithmetic by the tests.
constexpr ext::Extended kPowersOfTen[32] = {
    0x8000000000000000p-63L, // 1e0
    0xA000000000000000p-60L, // 1e1
    0xC800000000000000p-57L, // 1e2
    0xFA00000000000000p-54L, // 1e3
    0x9C40000000000000p-50L, // 1e4
    0xC350000000000000p-47L, // 1e5
    0xF424000000000000p-44L, // 1e6
    0x9896800000000000p-40L, // 1e7
    0xBEBC200000000000p-37L, // 1e8
    0xEE6B280000000000p-34L, // 1e9
    0x9502F90000000000p-30L, // 1e10
    0xBA43B74000000000p-27L, // 1e11
    0xE8D4A51000000000p-24L, // 1e12
    0x9184E72A00000000p-20L, // 1e13
    0xB5E620F480000000p-17L, // 1e14
    0xE35FA931A0000000p-14L, // 1e15
    0x8E1BC9BF04000000p-10L, // 1e16
    0xB1A2BC2EC5000000p-7L, // 1e17
    0xDE0B6B3A76400000p-4L, // 1e18
    0x8AC7230489E80000p+0L, // 1e19
    0xAD78EBC5AC620000p+3L, // 1e20
    0xD8D726B7177A8000p+6L, // 1e21
    0x878678326EAC9000p+10L, // 1e22
    0xA968163F0A57B400p+13L, // 1e23
    0xD3C21BCECCEDA100p+16L, // 1e24
    0x84595161401484A0p+20L, // 1e25
    0xA56FA5B99019A5C8p+23L, // 1e26
    0xCECB8F27F4200F3Ap+26L, // 1e27
    0x813F3978F8940984p+30L, // 1e28
    0xA18F07D736B90BE5p+33L, // 1e29
    0xC9F2C9CD04674EDFp+36L, // 1e30
    0xFC6F7C4045812296p+39L, // 1e31
};
constexpr ext::Extended kPowersOfTen32[16] = {
    0x8000000000000000p-63L, // 1e0
    0x9DC5ADA82B70B59Ep+43L, // 1e32
    0xC2781F49FFCFA6D5p+149L, // 1e64
    0xEFB3AB16C59B14A3p+255L, // 1e96
    0x93BA47C980E98CE0p+362L, // 1e128
    0xB616A12B7FE617AAp+468L, // 1e160
    0xE070F78D3927556Bp+574L, // 1e192
    0x8A5296FFE33CC930p+681L, // 1e224
    0xAA7EEBFB9DF9DE8Ep+787L, // 1e256
    0xD226FC195C6A2F8Cp+893L, // 1e288
    0x81842F29F2CCE376p+1000L, // 1e320
    0x9FA42700DB900AD2p+1106L, // 1e352
    0xC4C5E310AEF8AA17p+1212L, // 1e384
    0xF28A9C07E9B09C59p+1318L, // 1e416
    0x957A4AE1EBF7F3D4p+1425L, // 1e448
    0xB83ED8DC0795A262p+1531L, // 1e480
};
constexpr ext::Extended kPowersOfTen512[10] = {
    0x8000000000000000p-63L, // 1e0
    0xE319A0AEA60E91C7p+1637L, // 1e512
    0xC976758681750C17p+3338L, // 1e1024
    0xB2B8353B3993A7E4p+5039L, // 1e1536
    0x9E8B3B5DC53D5DE5p+6740L, // 1e2048
    0x8CA554C020A1F0A6p+8441L, // 1e2560
    0xF9895D25D88B5A8Bp+10141L, // 1e3072
    0xDD5DC8A2BF27F3F8p+11842L, // 1e3584
    0xC46052028A20979Bp+13543L, // 1e4096
    0xAE3511626ED559F0p+15244L, // 1e4608
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At or beyond this |p| the divisor 10^(512 * (|p| div 512)) would not be
// finite; a negative p there gives zero.
constexpr std::uint64_t kZeroScale = 5120;

// The exponent's digits are taken until its value reaches this.
constexpr int kExponentStop = 500;

ext::Extended Scale(ext::Extended value, std::uint64_t magnitude, bool divide)
{
    using namespace ext;
    const auto apply = [divide](Extended v, Extended factor) {
        return divide ? QuietDiv(v, factor) : QuietMul(v, factor);
    };
    value = apply(value, kPowersOfTen[magnitude % 32]);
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
    // Every way out clears the flags, a syntax failure after an inexact M too.
    const auto invalid = [text] {
        ClearFlagsAfter(0);
        return EConvertError::InvalidFloat(text);
    };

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
    Extended mantissa = 0;
    bool hasMantissa = false;
    std::int64_t fractionDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        mantissa = QuietMulAdd(mantissa, 10, text[i] - '0');
        hasMantissa = true;
    }
    if (i < n && text[i] == separator) {
        hasMantissa = true;
        for (++i; i < n && IsDigit(text[i]); ++i) {
            mantissa = QuietMulAdd(mantissa, 10, text[i] - '0');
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

    if (std::isinf(mantissa))
        throw invalid();

    const std::int64_t power = exponent - fractionDigits;
    const std::uint64_t magnitude = power < 0 ? std::uint64_t(-power) : std::uint64_t(power);
    Extended value;
    if (power < 0 && magnitude >= kZeroScale)
        value = 0;
    else
        value = Scale(mantissa, magnitude, power < 0);

    if (std::isinf(value))
        throw invalid();
    return ClearFlagsAfter(negative ? -value : value);
}

std::string NumberToText(ext::Extended value)
{
    using namespace ext;
    const char separator = DecimalSeparator();
    if (value == 0)
        return "0";

    const bool negative = value < 0;
    const Extended magnitude = negative ? -value : value;
    assert(magnitude <= 0x1p63L && magnitude == std::trunc(magnitude));

    std::string text;
    if (negative)
        text += '-';

    const auto whole = static_cast<std::uint64_t>(magnitude);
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
        source = static_cast<std::uint64_t>(
            ClearFlagsAfter(QuietRoundToWhole(QuietDiv(magnitude, 10))));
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
    return 0;
}

} // namespace conversions_detail
