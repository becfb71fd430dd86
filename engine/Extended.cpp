#include "Extended.h"

#include <mpfr.h>

#include <cmath>
#include <cstring>

#include "Failures.h"

namespace ext {
namespace {

// x87 status word: invalid operation, zero divide, overflow. Stack faults set
// the invalid flag too, but the operations below keep the stack balanced.
constexpr unsigned short kInvalid = 0x01;
constexpr unsigned short kZeroDivide = 0x04;
constexpr unsigned short kOverflow = 0x08;
constexpr unsigned short kFaults = kInvalid | kZeroDivide | kOverflow;

[[noreturn]] void RaiseFault(unsigned short status)
{
    ResetFloatingPointEnvironment();
    if (status & kInvalid)
        throw EInvalidOp();
    if (status & kZeroDivide)
        throw EZeroDivide();
    throw EOverflow();
}

inline void CheckStatus(unsigned short status)
{
    if (status & kFaults) [[unlikely]]
        RaiseFault(status);
}

} // namespace

void InitFloatingPointEnvironment() noexcept
{
    const unsigned short word = kControlWord;
    asm volatile("fninit\n\tfldcw %0" : : "m"(word));
}

void ResetFloatingPointEnvironment() noexcept
{
    const unsigned short word = kControlWord;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

// Each operation clears the flags, runs its one instruction and reads the
// status word in a single asm block, so the compiler can neither move the
// instruction away from its test nor let a stale flag count against it.
Extended Add(Extended a, Extended b)
{
    unsigned short status;
    asm volatile("fnclex\n\tfadd %%st(1), %%st\n\tfnstsw %1"
                 : "=t"(a), "=m"(status)
                 : "0"(a), "u"(b));
    CheckStatus(status);
    return a;
}

Extended Sub(Extended a, Extended b)
{
    unsigned short status;
    asm volatile("fnclex\n\tfsub %%st(1), %%st\n\tfnstsw %1"
                 : "=t"(a), "=m"(status)
                 : "0"(a), "u"(b));
    CheckStatus(status);
    return a;
}

Extended Mul(Extended a, Extended b)
{
    unsigned short status;
    asm volatile("fnclex\n\tfmul %%st(1), %%st\n\tfnstsw %1"
                 : "=t"(a), "=m"(status)
                 : "0"(a), "u"(b));
    CheckStatus(status);
    return a;
}

double ToDouble(Extended x)
{
    double result;
    unsigned short status;
    asm volatile("fnclex\n\tfstl %0\n\tfnstsw %1"
                 : "=m"(result), "=m"(status)
                 : "t"(x));
    CheckStatus(status);
    return result;
}

std::int64_t RoundToInt64(Extended x)
{
    // FISTP rounds under the control word (to nearest, halves to even) and
    // flags invalid when the rounded value does not fit.
    long long result;
    unsigned short status;
    asm volatile("fnclex\n\tfistpll %0\n\tfnstsw %1"
                 : "=m"(result), "=m"(status)
                 : "t"(x)
                 : "st");
    CheckStatus(status);
    return result;
}

namespace {

// log10(2) rounded to nearest in the extended format, the multiplier FYL2X
// would be given by FLDLG2.
struct Log10Of2 {
    mpfr_t value;
    Log10Of2()
    {
        mpfr_init2(value, 64);
        mpfr_t two;
        mpfr_init2(two, 2);
        mpfr_set_ui(two, 2, MPFR_RNDN);
        mpfr_log10(value, two, MPFR_RNDN); // correctly rounded, one rounding
        mpfr_clear(two);
    }
    ~Log10Of2() { mpfr_clear(value); }
};

const mpfr_t &Log10Of2Value()
{
    static const Log10Of2 constant;
    return constant.value;
}

// The 64-bit significand and the unbiased exponent of a finite positive x,
// so that x = significand * 2^(exponent - 63) exactly.
void Decompose(Extended x, std::uint64_t &significand, int &exponent)
{
    unsigned char bytes[10];
    std::memcpy(bytes, &x, 10);
    std::memcpy(&significand, bytes, 8);
    const unsigned biased = (unsigned(bytes[9] & 0x7F) << 8) | bytes[8];
    exponent = biased == 0 ? -16382 : int(biased) - 16383; // denormals: no implicit bit
}

void SetFromExtended(mpfr_t target, Extended x)
{
    std::uint64_t significand;
    int exponent;
    Decompose(x, significand, exponent);
    mpfr_set_uj_2exp(target, significand, exponent - 63, MPFR_RNDN); // exact at 64 bits
}

Extended FromMpfr64(const mpfr_t value)
{
    // value holds at most 64 significant bits and lies far inside the normal
    // extended range, so the conversion is exact.
    return mpfr_get_ld(value, MPFR_RNDN);
}

} // namespace

Extended Log10Extended(Extended x)
{
    if (std::isnan(x) || x < 0) {
        ResetFloatingPointEnvironment();
        throw EInvalidOp();
    }
    if (x == 0) {
        ResetFloatingPointEnvironment();
        throw EZeroDivide();
    }

    const mpfr_t &y = Log10Of2Value();
    mpfr_t arg, product;
    mpfr_init2(arg, 64);
    mpfr_init2(product, 64);
    SetFromExtended(arg, x);

    Extended result;
    if (mpfr_cmp_ui_2exp(arg, 1, mpfr_get_exp(arg) - 1) == 0) {
        // A power of two: log2(x) is the whole number exp - 1, the product is
        // rounded once from its exact value.
        mpfr_mul_si(product, y, long(mpfr_get_exp(arg) - 1), MPFR_RNDN);
        result = FromMpfr64(product);
    } else {
        // log2(x) is irrational, so a Ziv loop always ends. At working
        // precision p, log2 and the product each err by at most half an ulp,
        // together below 2^(EXP - (p - 2)).
        mpfr_t log2x, approx;
        mpfr_prec_t precision = 96;
        mpfr_init2(log2x, precision);
        mpfr_init2(approx, precision);
        for (;;) {
            mpfr_log2(log2x, arg, MPFR_RNDN);
            mpfr_mul(approx, log2x, y, MPFR_RNDN);
            if (mpfr_can_round(approx, precision - 2, MPFR_RNDN, MPFR_RNDN, 64))
                break;
            precision += 32;
            mpfr_set_prec(log2x, precision);
            mpfr_set_prec(approx, precision);
        }
        mpfr_set(product, approx, MPFR_RNDN);
        result = FromMpfr64(product);
        mpfr_clear(log2x);
        mpfr_clear(approx);
    }
    mpfr_clear(arg);
    mpfr_clear(product);
    return result;
}

Extended QuietMulAdd(Extended a, Extended b, Extended c)
{
    Extended product = a * b;
    return product + c;
}

Extended QuietMul(Extended a, Extended b) { return a * b; }

Extended QuietDiv(Extended a, Extended b) { return a / b; }

Extended QuietRoundToWhole(Extended x) { return std::nearbyint(x); }

Extended ClearFlagsAfter(Extended x) noexcept
{
    // x is an operand, so everything that computed it comes first.
    asm volatile("fnclex" : "+t"(x));
    return x;
}

} // namespace ext
