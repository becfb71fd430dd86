// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>
#include <string>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "ExtendedDetail.h"
#include "FailureText.h"
#include "Failures.h"
#include "LinkBudget.h"
#include "ModelBridge.h"
#include "TestBits.h"
#include "../TestFields.h"
#include "../TestName.h"

namespace {

using ext::Extended;

// Goes through the engine's own FromInt64, so the expected bits below also check that conversion;
// every int64 fits the 64-bit significand exactly.
Extended Int(std::int64_t value) { return ext::FromInt64(value); }
// 2^power, normal or denormal.
Extended PowerOfTwo(int power)
{
    // Normal powers use the biased exponent 16383 + power with only the explicit leading bit set,
    // e.g. power 0 gives 3FFF:8000000000000000. Below -16382 the value is a denormal: exponent
    // field 0 and a single significand bit at position power + 16445, so -16445 gives bit 0, the
    // smallest denormal, and -16383 gives 0000:4000000000000000. The encoding holds powers from
    // -16445 to 16383.
    if (power >= -16382)
        return ext::FromBits(std::uint16_t(16383 + power), 0x8000000000000000);
    return ext::FromBits(0, std::uint64_t(1) << (power + 16445));
}

const Extended kMax = ext::kLargestFinite;
// Exponent field 0 and significand 1: 2^-16445, one step of the denormal grid.
const Extended kSmallestDenormal = ext::FromBits(0, 1);

// One row of the rounding table: a name for the test, the operation held in a std::function so it
// runs inside the test, and the expected result as "SEEE:MMMMMMMMMMMMMMMM" bits.
struct OperationCase {
    const char *name;
    std::function<Extended()> operation;
    const char *bits;
};

class Operations : public ::testing::TestWithParam<OperationCase> {};

// One rounding each, to nearest with ties to even, denormals included.
TEST_P(Operations, RoundOnceToNearestEven)
{
    // Comparing bit strings rather than values tells +0 from -0 and catches a result one step off.
    EXPECT_EQ(ExtendedBits(GetParam().operation()), GetParam().bits);
}

// Traces: 5 + 3 = 8 = 2^3 gives exponent 3FFF + 3 = 4002. Near 1 the grid step is 2^-63, so adding
// 2^-64 is an exact tie: from 1, whose last bit is even, it stays; from 1 + 2^-63, which is odd,
// it goes up to ...02. The 3FBF operands are 2^-64 scaled by 1.5 or by just over 1, so they pass
// the tie and round up. 2^-16000 * 2^-440 = 2^-16440, 32 smallest denormals, hence significand 20.
// 2^-1074 becomes exponent 3FFF - 432 = 3BCD.
const OperationCase kOperations[] = {
    {"add", [] { return ext::Add(Int(5), Int(3)); }, "4002:8000000000000000"},
    {"sub", [] { return ext::Sub(Int(5), Int(3)); }, "4000:8000000000000000"},
    {"sub negative", [] { return ext::Sub(Int(3), Int(5)); }, "C000:8000000000000000"},
    {"mul", [] { return ext::Mul(Int(5), Int(3)); }, "4002:F000000000000000"},
    {"add tie stays even", [] { return ext::Add(Int(1), PowerOfTwo(-64)); }, "3FFF:8000000000000000"},
    {"add tie rounds to even", [] { return ext::Add(FromHex("3FFF:8000000000000001"), PowerOfTwo(-64)); },
     "3FFF:8000000000000002"},
    {"add above tie rounds up", [] { return ext::Add(Int(1), FromHex("3FBF:C000000000000000")); },
     "3FFF:8000000000000001"},
    {"sticky bit lifts a tie", [] { return ext::Add(Int(1), FromHex("3FBF:8000000000000001")); },
     "3FFF:8000000000000001"},
    {"sticky bit lowers a tie", [] { return ext::Sub(Int(1), FromHex("3FBE:8000000000000001")); },
     "3FFE:FFFFFFFFFFFFFFFF"},
    {"far below leaves the value", [] { return ext::Sub(Int(1), kSmallestDenormal); }, "3FFF:8000000000000000"},
    {"x minus x is plus zero", [] { return ext::Sub(Int(-7), Int(-7)); }, "0000:0000000000000000"},
    {"minus zero plus minus zero", [] { return ext::Add(ext::Negate(Int(0)), ext::Negate(Int(0))); },
     "8000:0000000000000000"},
    {"denormal product", [] { return ext::Mul(PowerOfTwo(-16000), PowerOfTwo(-440)); }, "0000:0000000000000020"},
    {"denormal sum becomes normal",
     [] { return ext::Add(FromHex("0000:4000000000000000"), FromHex("0000:4000000000000000")); },
     "0001:8000000000000000"},
    {"product rounds up to the smallest normal",
     [] { return ext::Mul(FromHex("0000:7FFFFFFFFFFFFFFF"), FromHex("3FFF:8000000000000001")); },
     "0001:8000000000000000"},
    {"half the smallest denormal ties to zero", [] { return ext::Mul(kSmallestDenormal, PowerOfTwo(-1)); },
     "0000:0000000000000000"},
    {"underflow keeps the sign", [] { return ext::Mul(kSmallestDenormal, ext::Negate(PowerOfTwo(-2))); },
     "8000:0000000000000000"},
    {"largest finite", [] { return ext::Mul(FromHex("7FFD:FFFFFFFFFFFFFFFF"), Int(2)); }, "7FFE:FFFFFFFFFFFFFFFF"},
    {"just below the overflow tie", [] { return ext::Add(kMax, FromHex("7FBD:FFFFFFFFFFFFFFFF")); },
     "7FFE:FFFFFFFFFFFFFFFF"},
    {"from a double denormal", [] { return ext::FromDouble(0x1p-1074); }, "3BCD:8000000000000000"},
    {"from a double", [] { return ext::FromDouble(-120.05422483423212); }, "C005:F01BC35B8350E000"},
    {"from the smallest int64", [] { return Int(INT64_MIN); }, "C03E:8000000000000000"},
};

INSTANTIATE_TEST_SUITE_P(Table, Operations, ::testing::ValuesIn(kOperations),
                         [](const auto &info) { return TestName(info.param.name); });

// A call that must throw, with the name of the engine class it must raise.
struct FaultCase {
    const char *name;
    std::function<void()> operation;
    const char *failure; // class name
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// Each fault raises its class with its message.
TEST_P(Faults, RaiseTheirFailure)
{
    const std::string expected = GetParam().failure;
    // Stays "nothing" when the call returns, so a missing throw fails the comparison below with a
    // readable value.
    std::string raised = "nothing";
    std::string message;
    try {
        GetParam().operation();
    } catch (...) {
        raised = FailureClassName(std::current_exception());
        message = FailureMessage(std::current_exception());
    }
    EXPECT_EQ(raised, expected);
    const std::string messages[] = {"Floating point division by zero", "Invalid floating point operation",
                                    "Floating point overflow"};
    // The expected message follows the expected class; any class other than EZeroDivide and
    // EInvalidOp is matched against the overflow text.
    EXPECT_EQ(message, expected == "EZeroDivide" ? messages[0] : expected == "EInvalidOp" ? messages[1] : messages[2]);
}

const FaultCase kFaults[] = {
    {"add overflows", [] { ext::Add(kMax, kMax); }, "EOverflow"},
    {"add at the overflow tie", [] { ext::Add(kMax, FromHex("7FBE:8000000000000000")); }, "EOverflow"},
    {"sub overflows", [] { ext::Sub(ext::Negate(kMax), kMax); }, "EOverflow"},
    {"mul overflows", [] { ext::Mul(kMax, Int(2)); }, "EOverflow"},
    {"inf minus inf", [] { ext::Sub(ext::kPositiveInfinity, ext::kPositiveInfinity); }, "EInvalidOp"},
    {"zero times inf", [] { ext::Mul(Int(0), ext::kPositiveInfinity); }, "EInvalidOp"},
    {"double overflows", [] { ext::ToDouble(PowerOfTwo(1024)); }, "EOverflow"},
    {"double tie above max", [] { ext::ToDouble(FromHex("43FE:FFFFFFFFFFFFFC00")); }, "EOverflow"},
    {"round above int64", [] { ext::RoundToInt64(PowerOfTwo(63)); }, "EInvalidOp"},
    {"round below int64", [] { ext::RoundToInt64(FromHex("C03E:8000000000000001")); }, "EInvalidOp"},
    {"round half above int64", [] { ext::RoundToInt64(FromHex("403D:FFFFFFFFFFFFFFFF")); }, "EInvalidOp"},
    {"round huge", [] { ext::RoundToInt64(PowerOfTwo(1000)); }, "EInvalidOp"},
    {"round infinity", [] { ext::RoundToInt64(ext::kPositiveInfinity); }, "EInvalidOp"},
    {"log of zero", [] { ext::Log10Extended(Int(0)); }, "EZeroDivide"},
    {"log of negative zero", [] { ext::Log10Extended(ext::Negate(Int(0))); }, "EZeroDivide"},
    {"log of negative", [] { ext::Log10Extended(Int(-5)); }, "EInvalidOp"},
    {"log of negative denormal", [] { ext::Log10Extended(ext::Negate(kSmallestDenormal)); }, "EInvalidOp"},
    {"log of nan", [] { ext::Log10Extended(ext::kIndefinite); }, "EInvalidOp"},
};

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return TestName(info.param.name); });

// Each thrown class must also be catchable as these bases.
TEST(CheckedOperations, FaultClassesFollowTheHierarchy)
{
    EXPECT_THROW(ext::Log10Extended(Int(0)), EMathError);
    EXPECT_THROW(ext::Add(kMax, kMax), EExternal);
    EXPECT_THROW(ext::RoundToInt64(PowerOfTwo(70)), Exception);
}

TEST(CheckedOperations, UnderflowAndDenormalsPassSilently)
{
    EXPECT_EQ(DoubleBits(ext::ToDouble(PowerOfTwo(-1074))), "0x0000000000000001");
    EXPECT_EQ(DoubleBits(ext::ToDouble(PowerOfTwo(-1075))), "0x0000000000000000"); // a tie, to even
    // 3BCC:8000000000000001 is 2^-1075 and a little, just past the tie with the smallest double
    // denormal, so it rounds up to it.
    EXPECT_EQ(DoubleBits(ext::ToDouble(FromHex("3BCC:8000000000000001"))), "0x0000000000000001");
    // -2^-1100 lies far below half the smallest double denormal and becomes -0, keeping its sign.
    EXPECT_EQ(DoubleBits(ext::ToDouble(ext::Negate(PowerOfTwo(-1100)))), "0x8000000000000000");
    EXPECT_EQ(DoubleBits(ext::ToDouble(FromHex("3C00:FFFFFFFFFFFFFFFF"))), "0x0010000000000000"); // up to normal
    EXPECT_EQ(DoubleBits(ext::ToDouble(FromHex("43FE:FFFFFFFFFFFFFBFF"))), "0x7FEFFFFFFFFFFFFF"); // below the tie
    // The low eleven bits, 0x3FF, lie below the halfway value 0x400, so the double keeps the upper
    // 53 bits as they are.
    EXPECT_EQ(DoubleBits(ext::ToDouble(FromHex("4005:F01BC35B8350E3FF"))), "0x405E03786B706A1C");
    // The exact product 2^-32890 lies far below the extended denormal grid and becomes +0 without
    // an exception.
    EXPECT_EQ(ExtendedBits(ext::Mul(kSmallestDenormal, kSmallestDenormal)), "0000:0000000000000000");
}

// The encodings Unpack takes: finite, nonzero and canonical.
TEST(Unpack, TakesTheFiniteNonzeroCanonicalEncodingsAlone)
{
    struct Encoding {
        const char *bits;
        bool taken;
    };
    // The rule the table pins down: an exponent field from 0001 to 7FFE needs the explicit leading
    // bit set; field 0000 needs it clear and some other bit set; field 7FFF is never taken. The
    // sign bit plays no part.
    const Encoding encodings[] = {
        {"3FFF:8000000000000000", true},  // 1
        {"BFFF:8000000000000000", true},  // -1
        {"7FFE:FFFFFFFFFFFFFFFF", true},  // the largest finite value
        {"0001:8000000000000000", true},  // the smallest normal value
        {"0000:7FFFFFFFFFFFFFFF", true},  // the largest denormal
        {"8000:0000000000000001", true},  // the smallest denormal, negative
        {"0000:0000000000000000", false}, // +0
        {"8000:0000000000000000", false}, // -0
        {"7FFF:8000000000000000", false}, // an infinity
        {"7FFF:C000000000000000", false}, // a quiet NaN
        {"7FFF:8000000000000001", false}, // a signalling NaN
        {"3FFF:4000000000000000", false}, // an unnormal
        {"0001:0000000000000001", false}, // an unnormal at the smallest exponent
        {"7FFE:7FFFFFFFFFFFFFFF", false}, // an unnormal at the largest
        {"4000:0000000000000000", false}, // an unnormal zero
        {"0000:8000000000000000", false}, // a pseudo-denormal
        {"8000:C000000000000000", false}, // a pseudo-denormal, negative
        {"7FFF:0000000000000000", false}, // a pseudo-infinity
        {"7FFF:4000000000000000", false}, // a pseudo-NaN
    };
    for (const Encoding &e : encodings)
        EXPECT_EQ(ext::detail::IsCanonicalFiniteNonzero(FromHex(e.bits)), e.taken) << e.bits;
}

// Unpack's precondition is checked in the builds that the tests make: an
// operand that breaks it ends the process with its bits, whether it reaches
// Unpack directly or through an operation. The operations deal with zeros,
// infinities and NaNs before they unpack, so of the encodings that break it
// the unnormals and the pseudo-denormals reach it through them.
TEST(UnpackDeathTest, EndsTheProcessOnAnOperandThatIsNot)
{
    if (!PELLOMAR_ENGINE_CHECKS)
        GTEST_SKIP() << "a build without the engine's checks (PELLOMAR_ENGINE_CHECKS), as make run and make bench use";
    // Direct calls cover a zero, an infinity, a quiet NaN, an unnormal, a pseudo-denormal and a
    // pseudo-infinity; the expected message ends with the operand's own bits.
    for (const char *bits : {"0000:0000000000000000", "7FFF:8000000000000000", "7FFF:C000000000000000",
                             "3FFF:4000000000000000", "0000:8000000000000000", "7FFF:0000000000000000"})
        EXPECT_DEATH((void)ext::detail::Unpack(FromHex(bits)),
                     std::string("not a finite nonzero canonical value: ") + bits)
            << bits;
    // The other operand of each call is an ordinary value, so the process ends because of x alone;
    // RoundedDiv takes x as the divisor to reach Unpack on that side.
    for (const char *bits : {"3FFF:4000000000000000", "0000:8000000000000000"}) {
        const Extended x = FromHex(bits);
        const std::string message = std::string("not a finite nonzero canonical value: ") + bits;
        EXPECT_DEATH((void)ext::RoundedAdd(x, Int(1)), message);
        EXPECT_DEATH((void)ext::RoundedSub(x, Int(1)), message);
        EXPECT_DEATH((void)ext::RoundedMul(x, Int(3)), message);
        EXPECT_DEATH((void)ext::RoundedDiv(Int(1), x), message);
        EXPECT_DEATH((void)ext::RoundedToDouble(x), message);
        EXPECT_DEATH((void)ext::RoundedToInt64(x), message);
        EXPECT_DEATH((void)ext::RoundedToWhole(x), message);
        EXPECT_DEATH((void)ext::TruncatedMagnitude(x), message);
        EXPECT_DEATH((void)ext::Log10Extended(x), message);
    }
}

struct RoundCase {
    const char *bits;
    std::int64_t rounded;
};

TEST(RoundToInt64, RoundsHalvesToEvenAcrossTheRange)
{
    // Above 2^62 the grid step is 1/2, so 403D:FFFFFFFFFFFFFFFE is exactly 2^63 - 1 and the values
    // just below it are the halves that must tie to even. Denormals of either sign round to 0,
    // since an Int64 has no negative zero.
    const RoundCase cases[] = {
        {"4000:A000000000000000", 2},   // 2.5
        {"4000:E000000000000000", 4},   // 3.5
        {"C000:A000000000000000", -2},  // -2.5
        {"3FFE:8000000000000000", 0},   // 0.5
        {"BFFE:8000000000000000", 0},   // -0.5
        {"3FFE:8000000000000001", 1},   // just above a half
        {"4000:A000000000000001", 3},   // 2.5 and a little
        {"403D:FFFFFFFFFFFFFFFE", INT64_MAX},
        {"403D:FFFFFFFFFFFFFFFD", INT64_MAX - 1}, // 2^63 - 3/2 ties to even
        {"C03E:8000000000000000", INT64_MIN},
        {"C03D:FFFFFFFFFFFFFFFF", INT64_MIN},     // -(2^63 - 1/2) ties to even
        {"0000:0000000000000001", 0},
        {"8000:0000000000000001", 0},
    };
    for (const RoundCase &c : cases)
        EXPECT_EQ(ext::RoundToInt64(FromHex(c.bits)), c.rounded) << c.bits;
    // TextToNumber reads with this separator, so it is set before the text is parsed; -52.554...
    // lies nearer -53 than -52, with no tie.
    SetDecimalSeparator('.');
    EXPECT_EQ(ext::RoundToInt64(TextToNumber("-52.55422483423211588")), -53);
}

// The test model's correctly rounded y * log2(x).
std::string ReferenceLog10(Extended x)
{
    // Converts to the model's type and back so both sides compare as engine bits; only the value
    // is read, which suits the finite positive arguments it is given.
    return ExtendedBits(ToEngine(model::Log10Extended(ToModel(x)).value));
}

TEST(Log10Extended, IsCorrectlyRoundedWhereFyl2xIsKnownToMiss)
{
    // Each result must match the model's bit for bit, not merely lie within a step.
    for (std::int64_t x : {28, 37, 45, 50})
        EXPECT_EQ(ExtendedBits(ext::Log10Extended(Int(x))), ReferenceLog10(Int(x))) << x;
}

TEST(Log10Extended, ExactAndEdgeArguments)
{
    // Exact cases: log10(1) must be +0, not -0; 10 and 100 give exactly 1 and 2; +infinity maps to
    // +infinity without an exception.
    EXPECT_EQ(ExtendedBits(ext::Log10Extended(Int(1))), "0000:0000000000000000"); // +0
    EXPECT_EQ(ExtendedBits(ext::Log10Extended(Int(10))), "3FFF:8000000000000000");
    EXPECT_EQ(ExtendedBits(ext::Log10Extended(Int(100))), "4000:8000000000000000");
    EXPECT_EQ(ExtendedBits(ext::Log10Extended(ext::kPositiveInfinity)), "7FFF:8000000000000000");
    // Arguments at the edges: 2, 1/2, 2^100, the smallest denormal, 2^16383, 2400, one step either
    // side of 1, the largest finite value, an arbitrary denormal and 2^-16383.
    for (const char *bits : {"4000:8000000000000000", "3FFE:8000000000000000", "4063:8000000000000000",
                             "0000:0000000000000001", "7FFE:8000000000000000", "400A:9600000000000000",
                             "3FFF:8000000000000001", "3FFE:FFFFFFFFFFFFFFFF", "7FFE:FFFFFFFFFFFFFFFF",
                             "0000:123456789ABCDEF0", "0000:4000000000000000"})
        EXPECT_EQ(ExtendedBits(ext::Log10Extended(FromHex(bits))), ReferenceLog10(FromHex(bits))) << bits;
}

// The results of a press, in bits.
std::string PressBits()
{
    // Feeds fixed texts to the press: 2400 in Edit1, 0.3 in Edit2, 24.7 in both gain fields and
    // 1.1 in every other input.
    class Fields : public LinkFields {
    public:
        std::string Text(InputField field) override
        {
            switch (field) {
            case InputField::Edit1: return "2400";
            case InputField::Edit2: return "0.3";
            case InputField::TxtGain1:
            case InputField::TxtGain2: return "24.7";
            default: return "1.1";
            }
        }
        void SetText(ResultField field, const std::string &text) override
        {
            // Appending name=text in call order records both what the press wrote and the order it
            // wrote it in.
            written += std::string(ControlName(field)) + "=" + text + " ";
        }
        std::string written;
    } fields;
    // Starts from default held losses so every call to PressBits computes the same press.
    HeldResults held;
    CalculateLinkBudget(fields, held);
    // Besides the written texts and held losses, the string carries a parse, a division and a
    // logarithm, so a mode dependence in any of these paths changes the bits.
    return fields.written + DoubleBits(held.PathLoss) + " " + DoubleBits(held.ConnectorLoss1) + " " +
           ExtendedBits(TextToNumber("0.1")) + " " + ExtendedBits(ext::QuietDiv(Int(1), Int(3))) + " " +
           ExtendedBits(ext::Log10Extended(Int(3)));
}

// The engine's results do not depend on the hardware's rounding mode, and it
// leaves the hardware's mode and flags as it found them.
TEST(HardwareFloatingPoint, NeitherChangesNorChangesTheResults)
{
    // The field texts use '.' as their separator.
    SetDecimalSeparator('.');
    // Taken before any mode change, as the reference every mode must reproduce.
    const std::string expected = PressBits();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        // Stops the test if the platform refuses a mode, since the checks below would then test
        // the wrong mode.
        ASSERT_EQ(std::fesetround(mode), 0);
        // Cleared so any flag seen afterwards was raised by the press itself.
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::string bits = PressBits();
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        const int after = std::fegetround();
        // Back to nearest before the checks, so nothing after the press runs in a directed mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(bits, expected) << "rounding mode " << mode;
        // The press must leave the rounding mode it was given.
        EXPECT_EQ(after, mode);
        EXPECT_EQ(raised, 0) << "rounding mode " << mode;
    }
    // Flags raised before the press must survive it.
    std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
    const int raised = std::fetestexcept(FE_ALL_EXCEPT); // some CPUs add inexact
    PressBits();
    // The same set afterwards: the press neither clears the raised flags nor adds its own.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), raised); // not cleared either
    // Cleared so later tests start with no flags set.
    std::feclearexcept(FE_ALL_EXCEPT);
}

} // namespace
