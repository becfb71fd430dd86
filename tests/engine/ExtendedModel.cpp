// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtendedModel.h"

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace model {
namespace {

constexpr mpfr_prec_t kSignificandBits = 64;

// MPFR writes x = m * 2^e with 0.5 <= m < 1, one more than the binary
// exponent: the extended format's largest finite value lies below 2^16384 and
// its smallest denormal is 2^-16445; for double, 2^1024 and 2^-1074.
constexpr mpfr_exp_t kExtendedEmin = -16444;
constexpr mpfr_exp_t kExtendedEmax = 16384;
constexpr mpfr_exp_t kDoubleEmin = -1073;
constexpr mpfr_exp_t kDoubleEmax = 1024;

// x = significand * 2^(biased - 16383 - 63); denormals (biased 0) carry the
// exponent of the smallest normal.
constexpr int kExponentBias = 16383;
constexpr long kDenormalScale = -16445;

// Below this p the value is zero, whatever M is.
constexpr std::int64_t kZeroPower = -5120;

[[noreturn]] void ModelFault(const char *what)
{
    std::fprintf(stderr, "extended model: %s\n", what);
    std::abort();
}

class ExponentRange {
public:
    ExponentRange(mpfr_exp_t emin, mpfr_exp_t emax) : emin_(mpfr_get_emin()), emax_(mpfr_get_emax())
    {
        if (mpfr_set_emin(emin) != 0 || mpfr_set_emax(emax) != 0)
            ModelFault("exponent range refused");
    }
    ~ExponentRange()
    {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    ExponentRange(const ExponentRange &) = delete;
    ExponentRange &operator=(const ExponentRange &) = delete;

private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

struct ExtendedRange : ExponentRange {
    ExtendedRange() : ExponentRange(kExtendedEmin, kExtendedEmax) {}
};

class Number {
public:
    explicit Number(mpfr_prec_t bits = kSignificandBits) { mpfr_init2(value_, bits); }
    ~Number() { mpfr_clear(value_); }
    Number(const Number &) = delete;
    Number &operator=(const Number &) = delete;
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

private:
    mpfr_t value_;
};

class Integer {
public:
    Integer() { mpz_init(value_); }
    explicit Integer(unsigned long v) { mpz_init_set_ui(value_, v); }
    ~Integer() { mpz_clear(value_); }
    Integer(const Integer &) = delete;
    Integer &operator=(const Integer &) = delete;
    mpz_ptr get() { return value_; }
    mpz_srcptr get() const { return value_; }

private:
    mpz_t value_;
};

std::string Digits(mpz_srcptr z)
{
    std::string text(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, z);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Exact: the encoding is a 64-bit integer times a power of two.
void Load(mpfr_ptr target, Extended x)
{
    const unsigned biased = x.signExponent & 0x7FFF;
    if (biased == 0x7FFF)
        ModelFault("infinity or NaN as an operand");
    const long scale = biased == 0 ? kDenormalScale : long(biased) - kExponentBias - 63;
    if (mpfr_set_uj_2exp(target, x.significand, scale, MPFR_RNDN) != 0)
        ModelFault("operand not exact");
    if (x.signExponent & 0x8000)
        mpfr_neg(target, target, MPFR_RNDN);
}

// x = significand * 2^scale with the significand and its sign exactly.
long LoadInteger(mpz_ptr significand, Extended x)
{
    const unsigned biased = x.signExponent & 0x7FFF;
    mpz_set_ui(significand, x.significand);
    if (x.signExponent & 0x8000)
        mpz_neg(significand, significand);
    return biased == 0 ? kDenormalScale : long(biased) - kExponentBias - 63;
}

Extended Store(mpfr_srcptr value)
{
    Extended out;
    const bool negative = mpfr_signbit(value) != 0;
    out.signExponent = negative ? 0x8000 : 0;
    if (mpfr_zero_p(value))
        return out;
    if (mpfr_inf_p(value)) {
        out.signExponent |= 0x7FFF;
        out.significand = std::uint64_t(1) << 63;
        return out;
    }
    if (mpfr_nan_p(value) || mpfr_get_prec(value) != kSignificandBits)
        ModelFault("only 64-bit numbers are stored");
    Integer z;
    const long scale = mpfr_get_z_2exp(z.get(), value); // |z| in [2^63, 2^64)
    mpz_abs(z.get(), z.get());
    const long binaryExponent = scale + 63;
    if (binaryExponent >= 1 - kExponentBias) {
        if (binaryExponent > kExponentBias)
            ModelFault("beyond the extended range");
        out.signExponent |= std::uint16_t(binaryExponent + kExponentBias);
        out.significand = mpz_get_ui(z.get());
        return out;
    }
    const long shift = kDenormalScale - scale;
    if (shift <= 0 || shift > 64 || mpz_scan1(z.get(), 0) < mp_bitcnt_t(shift))
        ModelFault("denormal not on its grid");
    mpz_tdiv_q_2exp(z.get(), z.get(), shift);
    out.significand = mpz_get_ui(z.get());
    return out;
}

// The one rounding of an extended step: MPFR has rounded to 64 bits within
// the exponent range, ternary says which way; this moves a denormal result to
// its coarser grid without a second rounding error.
void Settle(mpfr_ptr value, int ternary)
{
    mpfr_subnormalize(value, ternary, MPFR_RNDN);
}

enum class Operation { Add, Sub, Mul, Div };

Extended Rounded(Operation operation, Extended a, Extended b)
{
    Number x, y, r;
    Load(x.get(), a);
    Load(y.get(), b);
    int ternary = 0;
    switch (operation) {
    case Operation::Add: ternary = mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN); break;
    case Operation::Sub: ternary = mpfr_sub(r.get(), x.get(), y.get(), MPFR_RNDN); break;
    case Operation::Mul: ternary = mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN); break;
    case Operation::Div: ternary = mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN); break;
    }
    Settle(r.get(), ternary);
    return Store(r.get());
}

bool IsInfinite(Extended x) { return (x.signExponent & 0x7FFF) == 0x7FFF; }
bool IsZero(Extended x) { return x.significand == 0; }
bool IsNegative(Extended x) { return (x.signExponent & 0x8000) != 0; }

Extended Negated(Extended x)
{
    x.signExponent ^= 0x8000;
    return x;
}

Outcome<Extended> Checked(Extended result)
{
    Outcome<Extended> out;
    if (IsInfinite(result)) {
        out.failure = Failure::Overflow;
        out.message = "Floating point overflow";
    } else {
        out.value = result;
    }
    return out;
}

template <class T>
Outcome<T> Fails(Failure failure)
{
    Outcome<T> out;
    out.failure = failure;
    switch (failure) {
    case Failure::ZeroDivide: out.message = "Floating point division by zero"; break;
    case Failure::InvalidOp: out.message = "Invalid floating point operation"; break;
    case Failure::Overflow: out.message = "Floating point overflow"; break;
    default: ModelFault("no fixed message");
    }
    return out;
}

// Nearest whole number of x, halves to even, exactly.
void RoundHalfEven(mpz_ptr whole, Extended x)
{
    const long scale = LoadInteger(whole, x);
    if (scale >= 0) {
        mpz_mul_2exp(whole, whole, scale);
        return;
    }
    const bool negative = mpz_sgn(whole) < 0;
    mpz_abs(whole, whole);
    const mp_bitcnt_t drop = mp_bitcnt_t(-scale);
    Integer remainder, half;
    mpz_fdiv_r_2exp(remainder.get(), whole, drop);
    mpz_fdiv_q_2exp(whole, whole, drop);
    mpz_setbit(half.get(), drop - 1);
    const int side = mpz_cmp(remainder.get(), half.get());
    if (side > 0 || (side == 0 && mpz_odd_p(whole)))
        mpz_add_ui(whole, whole, 1);
    if (negative)
        mpz_neg(whole, whole);
}

// The syntax of a field text, without its value.
struct Syntax {
    bool negative = false;
    std::string digits;           // the mantissa's digits, separator left out
    std::int64_t fractionDigits = 0;
    std::int64_t exponent = 0;
};

bool ParseField(std::string_view text, char separator, Syntax &syntax)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    std::string_view rest = text.substr(start);
    const auto takeDigits = [&rest] {
        std::size_t count = 0;
        while (count < rest.size() && rest[count] >= '0' && rest[count] <= '9')
            ++count;
        const std::string_view digits = rest.substr(0, count);
        rest.remove_prefix(count);
        return digits;
    };
    const auto take = [&rest](char a, char b) {
        if (rest.empty() || (rest.front() != a && rest.front() != b))
            return '\0';
        const char c = rest.front();
        rest.remove_prefix(1);
        return c;
    };

    syntax.negative = take('+', '-') == '-';
    const std::string_view whole = takeDigits();
    std::string_view fraction;
    const bool hasSeparator = !rest.empty() && rest.front() == separator;
    if (hasSeparator) {
        rest.remove_prefix(1);
        fraction = takeDigits();
    }
    if (whole.empty() && !hasSeparator)
        return false;

    if (take('E', 'e') != '\0') {
        const bool negativeExponent = take('+', '-') == '-';
        std::string_view digits = takeDigits();
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        // Taking digits stops once the value reaches 500: past the leading
        // zeros that leaves room for three digits, or four below 5000.
        if (digits.size() > 4 || (digits.size() == 4 && digits.substr(0, 3) >= "500"))
            return false;
        std::int64_t exponent = 0;
        for (const char c : digits)
            exponent = exponent * 10 + (c - '0');
        syntax.exponent = negativeExponent ? -exponent : exponent;
    }
    if (rest.find_first_not_of(' ') != std::string_view::npos)
        return false;

    syntax.digits.assign(whole);
    syntax.digits.append(fraction);
    syntax.fractionDigits = std::int64_t(fraction.size());
    return true;
}

const std::map<int, Extended> &PowerTable()
{
    static const std::map<int, Extended> table = [] {
        ExtendedRange range;
        std::map<int, Extended> powers;
        std::vector<int> wanted;
        for (int n = 0; n < 32; ++n)
            wanted.push_back(n);
        for (int n = 32; n < 512; n += 32)
            wanted.push_back(n);
        for (int n = 512; n <= 4608; n += 512)
            wanted.push_back(n);
        for (const int n : wanted) {
            Integer exact;
            mpz_ui_pow_ui(exact.get(), 10, unsigned(n));
            Number nearest;
            Settle(nearest.get(), mpfr_set_z(nearest.get(), exact.get(), MPFR_RNDN));
            powers[n] = Store(nearest.get());
        }
        return powers;
    }();
    return table;
}

Extended Constant(unsigned long numerator, unsigned long denominator)
{
    ExtendedRange range;
    Number r;
    mpfr_set_ui(r.get(), numerator, MPFR_RNDN);
    Settle(r.get(), mpfr_div_ui(r.get(), r.get(), denominator, MPFR_RNDN));
    return Store(r.get());
}

// Rounds a 256-bit approximation once to 64 bits. The approximation carries a
// relative error below 2^-252 (see Log10Extended); mpfr_can_round proves that
// every real within it rounds the same way, and a case it cannot prove stops
// the model rather than give an answer it cannot vouch for.
Extended RoundProven(mpfr_srcptr approximation, mpfr_prec_t goodBits)
{
    if (!mpfr_can_round(approximation, goodBits, MPFR_RNDN, MPFR_RNDZ, kSignificandBits + 1))
        ModelFault("256 bits do not decide the rounding of a logarithm");
    Number r;
    Settle(r.get(), mpfr_set(r.get(), approximation, MPFR_RNDN));
    return Store(r.get());
}

constexpr mpfr_prec_t kLogBits = 256;
// Four roundings of relative error 2^-256 each, with room to spare.
constexpr mpfr_prec_t kLogGoodBits = kLogBits - 4;

} // namespace

std::string Hex(Extended x)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(x.signExponent),
                  static_cast<unsigned long long>(x.significand));
    return text;
}

std::string Hex(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits));
    return text;
}

const char *FailureName(Failure failure)
{
    switch (failure) {
    case Failure::None: return "none";
    case Failure::ConvertError: return "EConvertError";
    case Failure::ZeroDivide: return "EZeroDivide";
    case Failure::InvalidOp: return "EInvalidOp";
    case Failure::Overflow: return "EOverflow";
    case Failure::Unexpected: return "an unexpected exception";
    }
    return "?";
}

Outcome<Extended> TextToNumber(std::string_view text, char separator)
{
    ExtendedRange range;
    Outcome<Extended> out;
    const auto invalid = [&out, text] {
        out.failure = Failure::ConvertError;
        out.message = "'";
        out.message += text;
        out.message += "' is not a valid floating point value";
        return out;
    };

    Syntax syntax;
    if (!ParseField(text, separator, syntax))
        return invalid();

    // M digit by digit, two roundings per digit.
    Number m;
    mpfr_set_zero(m.get(), 1);
    for (const char c : syntax.digits) {
        Settle(m.get(), mpfr_mul_ui(m.get(), m.get(), 10, MPFR_RNDN));
        Settle(m.get(), mpfr_add_ui(m.get(), m.get(), unsigned(c - '0'), MPFR_RNDN));
        if (mpfr_inf_p(m.get()))
            return invalid();
    }
    Extended value = Store(m.get());

    const std::int64_t power = syntax.exponent - syntax.fractionDigits;
    if (power <= kZeroPower) {
        value = Extended{};
    } else {
        const std::int64_t magnitude = power < 0 ? -power : power;
        const Operation scale = power < 0 ? Operation::Div : Operation::Mul;
        const int steps[3] = {int(magnitude % 32), int(32 * ((magnitude / 32) % 16)), int(512 * (magnitude / 512))};
        for (int step = 0; step < 3; ++step) {
            if (step > 0 && steps[step] == 0)
                continue; // a factor of one is skipped
            value = Rounded(scale, value, NearestPowerOfTen(steps[step]));
            if (IsInfinite(value))
                return invalid();
        }
    }
    out.value = syntax.negative ? Negated(value) : value;
    return out;
}

Extended Log10Of2()
{
    static const Extended y = [] {
        ExtendedRange range;
        // log10(2) = ln(2) / ln(10): two roundings and a division at 256 bits.
        Number ln2(kLogBits), ln10(kLogBits), quotient(kLogBits);
        mpfr_const_log2(ln2.get(), MPFR_RNDN);
        mpfr_log_ui(ln10.get(), 10, MPFR_RNDN);
        mpfr_div(quotient.get(), ln2.get(), ln10.get(), MPFR_RNDN);
        return RoundProven(quotient.get(), kLogGoodBits);
    }();
    return y;
}

namespace {

// y * log2(x) for a finite x > 0, at kLogBits; true when it is exact.
//
// For x a power of two, log2(x) is a whole number k with |k| <= 16445 and the
// product y * k is exact in 128 bits. Otherwise log2(x) is irrational and the
// product is formed as (ln(x) / ln(2)) * y: ln(x) and ln(2) are correctly
// rounded by MPFR, and the division and the product add one rounding each,
// four relative errors of at most 2^-256, so the approximation lies within
// 2^-252 of the exact product relative to it (kLogGoodBits).
bool Log10Product(mpfr_ptr product, Extended x)
{
    Number y;
    Load(y.get(), Log10Of2());
    if ((x.significand & (x.significand - 1)) == 0) {
        const unsigned biased = x.signExponent & 0x7FFF;
        const long scale = biased == 0 ? kDenormalScale : long(biased) - kExponentBias - 63;
        const long k = scale + std::bit_width(x.significand) - 1;
        if (mpfr_mul_si(product, y.get(), k, MPFR_RNDN) != 0)
            ModelFault("y * k not exact");
        return true;
    }
    Number arg, lnx(kLogBits), ln2(kLogBits);
    Load(arg.get(), x);
    mpfr_log(lnx.get(), arg.get(), MPFR_RNDN);
    mpfr_const_log2(ln2.get(), MPFR_RNDN);
    mpfr_div(product, lnx.get(), ln2.get(), MPFR_RNDN);
    mpfr_mul(product, product, y.get(), MPFR_RNDN);
    return false;
}

} // namespace

// Rounding the approximation to 64 bits is right unless the exact value lies
// within 2^-252 of a rounding boundary, i.e. 188 bits after the 65th are all
// equal; RoundProven checks that this is not so for every value used.
Outcome<Extended> Log10Extended(Extended x)
{
    ExtendedRange range;
    if (IsZero(x))
        return Fails<Extended>(Failure::ZeroDivide);
    if (IsNegative(x) || IsInfinite(x))
        return Fails<Extended>(Failure::InvalidOp);

    Outcome<Extended> out;
    Number product(kLogBits);
    if (Log10Product(product.get(), x)) {
        Number r;
        Settle(r.get(), mpfr_set(r.get(), product.get(), MPFR_RNDN));
        out.value = Store(r.get());
    } else {
        out.value = RoundProven(product.get(), kLogGoodBits);
    }
    return out;
}

double Log10MidpointDistance(Extended x)
{
    ExtendedRange range;
    if (IsZero(x) || IsNegative(x) || IsInfinite(x))
        ModelFault("no logarithm to measure");
    Number v(kLogBits);
    Log10Product(v.get(), x);
    if (mpfr_zero_p(v.get()))
        return 0.5; // log10(1) = +0, an extended value
    // The bits beyond the 64th as a fraction of the last place.
    mpfr_abs(v.get(), v.get(), MPFR_RNDN);
    mpfr_mul_2si(v.get(), v.get(), 64 - mpfr_get_exp(v.get()), MPFR_RNDN);
    mpfr_frac(v.get(), v.get(), MPFR_RNDN);
    mpfr_sub_d(v.get(), v.get(), 0.5, MPFR_RNDN);
    return std::fabs(mpfr_get_d(v.get(), MPFR_RNDN));
}

double Log10RelativeError(Extended x, const WideValue &approximation)
{
    ExtendedRange range;
    Number exact(kLogBits), approx(kLogBits), low(kLogBits);
    Log10Product(exact.get(), x);
    mpfr_set_uj_2exp(approx.get(), approximation.high, approximation.exponent + 64, MPFR_RNDN);
    mpfr_set_uj_2exp(low.get(), approximation.low, approximation.exponent, MPFR_RNDN);
    mpfr_add(approx.get(), approx.get(), low.get(), MPFR_RNDN); // exact: 128 bits
    if (approximation.negative)
        mpfr_neg(approx.get(), approx.get(), MPFR_RNDN);
    mpfr_sub(approx.get(), approx.get(), exact.get(), MPFR_RNDN);
    mpfr_div(approx.get(), approx.get(), exact.get(), MPFR_RNDN);
    if (mpfr_zero_p(approx.get()))
        return -1000;
    long exponent;
    const double mantissa = mpfr_get_d_2exp(&exponent, approx.get(), MPFR_RNDN);
    return std::log2(std::fabs(mantissa)) + double(exponent);
}

Outcome<std::int64_t> RoundToInt64(Extended x)
{
    ExtendedRange range;
    Integer whole, low, high;
    RoundHalfEven(whole.get(), x);
    mpz_set_si(low.get(), INT64_MIN);
    mpz_set_si(high.get(), INT64_MAX);
    if (mpz_cmp(whole.get(), low.get()) < 0 || mpz_cmp(whole.get(), high.get()) > 0)
        return Fails<std::int64_t>(Failure::InvalidOp);
    Outcome<std::int64_t> out;
    out.value = mpz_get_si(whole.get());
    return out;
}

std::string NumberToText(std::int64_t value, char separator)
{
    if (value == 0)
        return "0";
    ExtendedRange range;
    Integer magnitude;
    mpz_set_si(magnitude.get(), value);
    mpz_abs(magnitude.get(), magnitude.get());
    const std::string sign = value < 0 ? "-" : "";
    const std::string exact = Digits(magnitude.get());
    if (exact.size() <= 15)
        return sign + exact;

    // From 10^18 on the digits are those of magnitude / 10, rounded to
    // extended and then to a whole number.
    std::string digits = exact;
    if (exact.size() >= 19) {
        Number m;
        Settle(m.get(), mpfr_set_z(m.get(), magnitude.get(), MPFR_RNDN));
        const Extended quotient = Rounded(Operation::Div, Store(m.get()), FromInteger(10));
        Integer whole;
        RoundHalfEven(whole.get(), quotient);
        digits = Digits(whole.get());
    }

    // 15 significant digits, the 16th deciding.
    Integer head;
    mpz_set_str(head.get(), digits.substr(0, 15).c_str(), 10);
    int exponent = int(exact.size()) - 1;
    if (digits.at(15) >= '5')
        mpz_add_ui(head.get(), head.get(), 1);
    std::string kept = Digits(head.get());
    if (kept.size() > 15) { // 999999999999999 + 1: one more digit
        kept.resize(15);
        ++exponent;
    }
    kept.erase(std::max<std::size_t>(1, kept.find_last_not_of('0') + 1));

    std::string text = sign;
    text += kept[0];
    if (kept.size() > 1) {
        text += separator;
        text.append(kept, 1);
    }
    text += 'E';
    text += std::to_string(exponent);
    return text;
}

Outcome<Extended> Add(Extended a, Extended b)
{
    ExtendedRange range;
    return Checked(Rounded(Operation::Add, a, b));
}

Outcome<Extended> Sub(Extended a, Extended b)
{
    ExtendedRange range;
    return Checked(Rounded(Operation::Sub, a, b));
}

Outcome<Extended> Mul(Extended a, Extended b)
{
    ExtendedRange range;
    return Checked(Rounded(Operation::Mul, a, b));
}

Outcome<double> ToDouble(Extended x)
{
    ExtendedRange range;
    Number source, rounded(53);
    Load(source.get(), x);
    int ternary = mpfr_set(rounded.get(), source.get(), MPFR_RNDN);
    Outcome<double> out;
    {
        // mpfr_check_range is the documented way into a narrower range from a
        // value rounded in a wider one; subnormalize then finishes the rounding.
        ExponentRange doubleRange(kDoubleEmin, kDoubleEmax);
        ternary = mpfr_check_range(rounded.get(), ternary, MPFR_RNDN);
        mpfr_subnormalize(rounded.get(), ternary, MPFR_RNDN);
        if (mpfr_inf_p(rounded.get()))
            return Fails<double>(Failure::Overflow);
        out.value = mpfr_get_d(rounded.get(), MPFR_RNDN); // exact: already a double
    }
    return out;
}

Extended FromDouble(double x)
{
    ExtendedRange range;
    Number r;
    if (mpfr_set_d(r.get(), x, MPFR_RNDN) != 0)
        ModelFault("double not exact");
    return Store(r.get());
}

Extended FromInteger(std::int64_t value)
{
    ExtendedRange range;
    Number r;
    if (mpfr_set_sj(r.get(), value, MPFR_RNDN) != 0)
        ModelFault("integer not exact");
    return Store(r.get());
}

Extended NearestPowerOfTen(int n)
{
    const auto &table = PowerTable();
    const auto found = table.find(n);
    if (found == table.end())
        ModelFault("no such scaling power");
    return found->second;
}

Extended FreeSpaceConstant()
{
    return Constant(3245, 100);
}

Extended StepUlps(Extended x, int ulps)
{
    // Steps on the magnitude; the sign stays, zero and the largest finite
    // value are where the steps stop.
    constexpr std::uint64_t kExplicitBit = std::uint64_t(1) << 63;
    const std::uint16_t sign = x.signExponent & 0x8000;
    unsigned biased = x.signExponent & 0x7FFF;
    std::uint64_t significand = x.significand;
    const bool larger = (ulps > 0) != (sign != 0);
    for (int n = ulps < 0 ? -ulps : ulps; n > 0; --n) {
        if (larger) {
            if (biased == 0x7FFE && significand == ~std::uint64_t(0))
                break;
            if (significand == ~std::uint64_t(0)) {
                ++biased;
                significand = kExplicitBit;
            } else if (++significand == kExplicitBit && biased == 0) {
                biased = 1; // the largest denormal's successor is the smallest normal
            }
        } else {
            if (biased == 0 && significand == 0)
                break;
            if (biased != 0 && significand == kExplicitBit) {
                --biased;
                significand = biased == 0 ? kExplicitBit - 1 : ~std::uint64_t(0);
            } else {
                --significand;
            }
        }
    }
    return Extended{std::uint16_t(sign | biased), significand};
}

std::string DecimalText(Extended x, int digits, char separator)
{
    std::string sign = IsNegative(x) ? "-" : "";
    if (IsZero(x))
        return sign + "0";
    // |x| = s * 10^q with s a whole number.
    Integer s;
    long scale = LoadInteger(s.get(), x);
    mpz_abs(s.get(), s.get());
    long q = 0;
    if (scale >= 0) {
        mpz_mul_2exp(s.get(), s.get(), mp_bitcnt_t(scale));
    } else {
        Integer five;
        mpz_ui_pow_ui(five.get(), 5, unsigned(-scale));
        mpz_mul(s.get(), s.get(), five.get());
        q = scale;
    }
    std::string all = Digits(s.get());
    if (digits > 0) {
        const long exponent = long(all.size()) - 1 + q;
        std::string text = sign + all.substr(0, 1);
        if (digits > 1 && all.size() > 1) {
            text += separator;
            text += all.substr(1, std::size_t(digits - 1));
        }
        return text + "E" + std::to_string(exponent);
    }
    if (q == 0)
        return sign + all;
    const std::size_t fraction = std::size_t(-q);
    if (all.size() <= fraction)
        all.insert(0, fraction + 1 - all.size(), '0');
    std::string text = sign + all.substr(0, all.size() - fraction) + separator + all.substr(all.size() - fraction);
    text.erase(text.find_last_not_of('0') + 1);
    return text;
}

PressOutcome Press(const std::map<std::string, std::string, std::less<>> &fields, char separator, Held held)
{
    PressOutcome out;
    out.held = held;
    struct Stop {
        Failure failure;
        std::string message;
    };
    const auto take = [](auto outcome) {
        if (outcome.failure != Failure::None)
            throw Stop{outcome.failure, outcome.message};
        return outcome.value;
    };
    const auto read = [&](const char *name) {
        out.log.push_back(std::string("read ") + name);
        return take(TextToNumber(fields.at(name), separator));
    };
    const auto write = [&](const char *name, std::int64_t value) {
        out.log.push_back(std::string("write ") + name + " " + NumberToText(value, separator));
    };
    const Extended twenty = FromInteger(20);
    const Extended quarter = Constant(1, 4);

    try {
        const Extended f = read("Edit1");
        const Extended frequencyTerm = take(Add(take(Mul(twenty, take(Log10Extended(f)))), FreeSpaceConstant()));
        const Extended d = read("Edit2");
        out.held.pathLoss = take(ToDouble(take(Add(take(Mul(twenty, take(Log10Extended(d)))), frequencyTerm))));
        const Extended c1 = read("TxtConnectors1");
        out.held.connectorLoss1 = take(ToDouble(take(Mul(c1, quarter))));
        const Extended c2 = read("TxtConnectors2");
        out.held.connectorLoss2 = take(ToDouble(take(Mul(c2, quarter))));

        const Extended pathLoss = FromDouble(out.held.pathLoss);
        const Extended loss1 = FromDouble(out.held.connectorLoss1);
        const Extended loss2 = FromDouble(out.held.connectorLoss2);
        // The signal at the receiving site, the sending site's power and gain first.
        const auto signal = [&](const char *powerField, const char *sendingGain, const char *receivingGain) {
            const Extended power = read(powerField);
            const Extended gain = read(sendingGain);
            Extended s = take(Sub(take(Add(power, gain)), pathLoss));
            const Extended other = read(receivingGain);
            s = take(Sub(take(Sub(take(Add(s, other)), loss1)), loss2));
            return take(RoundToInt64(s));
        };
        write("TxtSignal1", signal("TxtTX", "TxtGain1", "TxtGain2"));
        write("TxtSignal2", signal("TxtTX2", "TxtGain2", "TxtGain1"));
    } catch (const Stop &stop) {
        out.failure = stop.failure;
        out.message = stop.message;
    }
    return out;
}

} // namespace model
