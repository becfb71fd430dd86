#include <gtest/gtest.h>

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Extended.h"
#include "Failures.h"
#include "TestBits.h"

namespace {

using ext::Extended;


TEST(CheckedOperations, ComputeInOperandOrder)
{
    EXPECT_EQ(ext::Add(5, 3), 8);
    EXPECT_EQ(ext::Sub(5, 3), 2);
    EXPECT_EQ(ext::Sub(3, 5), -2);
    EXPECT_EQ(ext::Mul(5, 3), 15);
    // One rounding to 64 bits: 1 + 2^-64 is a tie that goes to even.
    EXPECT_EQ(ext::Add(1, 0x1p-64L), 1);
    EXPECT_EQ(ext::Add(1, 0x1.8p-64L), 1 + 0x1p-63L);
}

struct FaultCase {
    const char *name;
    std::function<void()> operation;
    const char *message;
};

// Each fault raises its class with its message and leaves the environment
// as the program set it, flags clear.
class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, RaiseTheirFailureAndResetTheEnvironment)
{
    ext::InitFloatingPointEnvironment();
    try {
        GetParam().operation();
        ADD_FAILURE() << "no failure";
    } catch (const EMathError &e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
    EXPECT_EQ(X87Status() & 0x3F, 0);
    EXPECT_EQ(X87Control() & 0x1F3F, ext::kControlWord & 0x1F3F);
    EXPECT_EQ(ext::Add(1, 2), 3); // the next operation runs clean
}

const Extended kMax = LDBL_MAX;

const FaultCase kFaults[] = {
    {"add overflows", [] { ext::Add(kMax, kMax); }, "Floating point overflow"},
    {"sub overflows", [] { ext::Sub(-kMax, kMax); }, "Floating point overflow"},
    {"mul overflows", [] { ext::Mul(kMax, 2); }, "Floating point overflow"},
    {"double overflows", [] { ext::ToDouble(0x1p1024L); }, "Floating point overflow"},
    {"double tie above max", [] { ext::ToDouble(0x1p1024L - 0x1p970L); }, "Floating point overflow"},
    {"round above int64", [] { ext::RoundToInt64(0x1p63L); }, "Invalid floating point operation"},
    {"round below int64", [] { ext::RoundToInt64(-0x1p63L - 1); }, "Invalid floating point operation"},
    {"round huge", [] { ext::RoundToInt64(1e300L); }, "Invalid floating point operation"},
    {"log of zero", [] { ext::Log10Extended(0.0L); }, "Floating point division by zero"},
    {"log of negative zero", [] { ext::Log10Extended(-0.0L); }, "Floating point division by zero"},
    {"log of negative", [] { ext::Log10Extended(-5); }, "Invalid floating point operation"},
    {"log of negative denormal", [] { ext::Log10Extended(-0x1p-16445L); }, "Invalid floating point operation"},
};

INSTANTIATE_TEST_SUITE_P(Operations, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return TestName(info.param.name); });

TEST(CheckedOperations, FaultClassesFollowTheHierarchy)
{
    EXPECT_THROW(ext::Log10Extended(0), EZeroDivide);
    EXPECT_THROW(ext::Log10Extended(-1), EInvalidOp);
    EXPECT_THROW(ext::Add(kMax, kMax), EOverflow);
    try {
        ext::Mul(kMax, kMax);
    } catch (const EExternal &e) {
        EXPECT_NE(dynamic_cast<const EMathError *>(&e), nullptr);
    }
}

TEST(CheckedOperations, UnderflowAndDenormalsPassSilently)
{
    EXPECT_EQ(ext::Mul(0x1p-16000L, 0x1p-440L), 0x1p-16440L); // a denormal result
    EXPECT_EQ(ext::ToDouble(0x1p-1074L), 0x1p-1074);
    EXPECT_EQ(ext::ToDouble(0x1p-1100L), 0.0);
    EXPECT_EQ(ext::ToDouble(0x1p1024L - 0x1p971L), DBL_MAX); // just below the tie
}

TEST(CheckedOperations, AStaleFlagDoesNotCountAgainstTheNextStep)
{
    volatile Extended big = kMax;
    volatile Extended sum = big * 2; // sets the overflow flag outside the checked operations
    (void)sum;
    EXPECT_NE(X87Status() & 0x08, 0);
    EXPECT_EQ(ext::Add(1, 1), 2);
    ext::ResetFloatingPointEnvironment();
}

struct RoundCase {
    Extended value;
    std::int64_t rounded;
};

TEST(RoundToInt64, RoundsHalvesToEvenAcrossTheRange)
{
    const RoundCase cases[] = {
        {2.5L, 2},
        {3.5L, 4},
        {-2.5L, -2},
        {0.5L, 0},
        {-0.5L, 0},
        {-52.55422483423211588L, -53},
        {2.5L + 0x1p-62L, 3},
        {0x1p63L - 1, INT64_MAX},
        {-0x1p63L, INT64_MIN},
        {-0x1p63L - 0.5L, INT64_MIN},
        {0x1p-16445L, 0},
    };
    for (const RoundCase &c : cases)
        EXPECT_EQ(ext::RoundToInt64(c.value), c.rounded) << ExtendedBits(c.value);
}

// y * log2(x) from 256-bit MPFR values, rounded once: far more bits than
// any of these arguments needs to settle its rounding.
Extended ReferenceLog10(Extended x)
{
    mpfr_t arg, y, two, log2x;
    mpfr_inits2(256, arg, two, log2x, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(y, 64);
    mpfr_set_ld(arg, x, MPFR_RNDN);
    mpfr_set_ui(two, 2, MPFR_RNDN);
    mpfr_log10(y, two, MPFR_RNDN);
    mpfr_log2(log2x, arg, MPFR_RNDN);
    mpfr_mul(log2x, log2x, y, MPFR_RNDN);
    const Extended result = mpfr_get_ld(log2x, MPFR_RNDN);
    mpfr_clears(arg, y, two, log2x, static_cast<mpfr_ptr>(nullptr));
    return result;
}

Extended HardwareLog10(Extended x)
{
    Extended result;
    asm("fldlg2\n\tfxch\n\tfyl2x" : "=t"(result) : "0"(x));
    return result;
}

TEST(Log10Extended, IsCorrectlyRoundedWhereTheHardwareIsNot)
{
    for (Extended x : {28.0L, 37.0L, 45.0L, 50.0L}) {
        EXPECT_EQ(ExtendedBits(ext::Log10Extended(x)), ExtendedBits(ReferenceLog10(x))) << double(x);
        EXPECT_NE(ExtendedBits(HardwareLog10(x)), ExtendedBits(ReferenceLog10(x))) << double(x);
    }
}

TEST(Log10Extended, ExactAndEdgeArguments)
{
    EXPECT_EQ(ExtendedBits(ext::Log10Extended(1)), "0000:0000000000000000"); // +0
    EXPECT_EQ(ext::Log10Extended(10), 1);
    EXPECT_EQ(ext::Log10Extended(100), 2);
    for (Extended x : {2.0L, 0.5L, 0x1p100L, 0x1p-16445L, 0x1p16383L, 2400.0L, 0x1.0000000000000002p0L,
                       0x1.fffffffffffffffep-1L, LDBL_MAX, 0x1.23456789abcdefp-16400L})
        EXPECT_EQ(ExtendedBits(ext::Log10Extended(x)), ExtendedBits(ReferenceLog10(x))) << ExtendedBits(x);
}

} // namespace
