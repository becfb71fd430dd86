// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <string>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Failures.h"
#include "TestBits.h"
#include "../TestName.h"

namespace {

using ext::Extended;

struct ReadCase {
    const char *name;
    const char *text;
    const char *bits; // sign/exponent and significand, as ExtendedBits prints them
};

// Values whose bits are plain to see: whole numbers, halves, the nearest
// extended value of 0.001 and 1e600, and the edge cases of the syntax.
const ReadCase kValidTexts[] = {
    {"plain", "2400", "400A:9600000000000000"},
    {"spaces around", " 10 ", "4002:A000000000000000"},
    {"plus sign", "+5", "4001:A000000000000000"},
    {"minus sign", "-74", "C005:9400000000000000"},
    {"leading zeros", "00012", "4002:C000000000000000"},
    {"fraction", "1.5", "3FFF:C000000000000000"},
    {"no whole part", ".5", "3FFE:8000000000000000"},
    {"no fraction digits", "5.", "4001:A000000000000000"},
    {"separator alone", ".", "0000:0000000000000000"},
    {"negative zero", "-0", "8000:0000000000000000"},
    {"negative separator alone", "-.", "8000:0000000000000000"},
    {"negative zero fraction", "-0.0", "8000:0000000000000000"},
    {"exponent", "1e3", "4008:FA00000000000000"},
    {"exponent plus", "1E+3", "4008:FA00000000000000"},
    {"exponent leading zero", "1e05", "400F:C350000000000000"},
    {"negative exponent rounds", "1e-3", "3FF5:83126E978D4FDF3B"},
    {"exponent without digits", "1E", "3FFF:8000000000000000"},
    {"exponent sign without digits", "1E+", "3FFF:8000000000000000"},
    {"negative exponent sign alone", "1e-", "3FFF:8000000000000000"},
    {"largest decade", "1E4932", "7FFE:D72CB2A95C7EF6CD"},
    {"zero with huge exponent", "0E4999", "0000:0000000000000000"},
    {"below the range", "1E-4999", "0000:0000000000000000"},
    {"exponent 600", "1E600", "47C8:8EB39714297EFB27"},
    {"nineteen digits exact", "9223372036854775807", "403D:FFFFFFFFFFFFFFFE"},
    {"twenty digits exact below 2^64", "18446744073709551615", "403E:FFFFFFFFFFFFFFFF"},
    {"twenty digits rounded", "18446744073709551617", "403F:8000000000000000"},
    {"twenty one digits", "123456789012345678901", "4041:D629D3F025E6CD86"},
    {"exponent zeros then stop at 500", "1e0000000000000000500", "467B:F9B2FF649B8695D7"},
    {"denormal", "1E-4940", "0000:0000000663278E62"},
};

// Runs each row of kValidTexts as its own test. A row passes only when every bit of the result
// matches, sign and exponent included.
class TextToNumberValid : public ::testing::TestWithParam<ReadCase> {};

// Worked example for the row "plain": 2400 is 0x960, whose top bit is 2^11. The biased exponent is
// therefore 0x3FFF + 11 = 0x400A, and the significand, shifted so that its top bit sits at bit 63,
// is 0x9600000000000000.
TEST_P(TextToNumberValid, GivesTheExactBits)
{
    // The separator is process-wide state that other tests in this binary change, for example to
    // ','. Each case sets it again before reading.
    SetDecimalSeparator('.');
    // Streams the input text into the failure message, so a mismatch names the text as well as the
    // two bit strings.
    EXPECT_EQ(ExtendedBits(TextToNumber(GetParam().text)), GetParam().bits) << GetParam().text;
}

// Each instance is named from its row's name through TestName, so a failing row shows up by its
// description.
INSTANTIATE_TEST_SUITE_P(Texts, TextToNumberValid, ::testing::ValuesIn(kValidTexts),
                         [](const auto &info) { return TestName(info.param.name); });

// The text is a std::string rather than a char pointer, so a row can hold an embedded NUL byte or
// a text built at run time.
struct InvalidCase {
    const char *name;
    std::string text;
};

// Two rows need care. "digits alone too large" has a mantissa of 4940 nines, about 10^4940, which
// must be rejected even though 10^4940 × 10^-4000 ≈ 10^940 would fit. "nul byte" is built with an
// explicit length of 2, because a literal alone would end at the NUL.
const InvalidCase kInvalidTexts[] = {
    {"empty", ""},
    {"blanks only", "   "},
    {"sign only plus", "+"},
    {"sign only minus", "-"},
    {"exponent only", "E5"},
    {"tab before", "\t5"},
    {"tab after", "5\t"},
    {"blank after sign", "- 5"},
    {"two signs", "+-5"},
    {"trailing sign", "5-"},
    {"thousands blank", "1 000"},
    {"blank in exponent", "1e 5"},
    {"blank before exponent", "1 e5"},
    {"two separators", "1.2.3"},
    {"hex prefix", "0x10"},
    {"infinity word", "INF"},
    {"nan word", "NAN"},
    {"comma with dot separator", "1,5"},
    {"thousands comma", "2,400"},
    {"too large by a little", "1.2E4932"},
    {"too large exponent", "1E4999"},
    {"exponent too long", "1E5000"},
    {"exponent far too long", "1E6000"},
    {"digits alone too large", std::string(4940, '9') + "E-4000"},
    {"nul byte", std::string("5\0", 2)},
    {"percent signs", "%s%d%n"},
};

class TextToNumberInvalid : public ::testing::TestWithParam<InvalidCase> {};

// A rejected text must fail with EConvertError, and the message must quote the whole input
// unchanged.
TEST_P(TextToNumberInvalid, RaisesConvertErrorWithTheWholeText)
{
    SetDecimalSeparator('.');
    const std::string &text = GetParam().text;
    try {
        TextToNumber(text);
        // Reached only when TextToNumber returned normally. Any exception of another type leaves
        // the try and is reported by gtest as an uncaught exception.
        ADD_FAILURE() << "no failure for '" << text << "'";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "'" + text + "' is not a valid floating point value");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextToNumberInvalid, ::testing::ValuesIn(kInvalidTexts),
                         [](const auto &info) { return TestName(info.param.name); });

// With ',' as the separator, "2,400" is 2.4, which is 1.2 × 2^1. That gives exponent 0x3FFF + 1 =
// 0x4000 and the repeating significand 0x999…9A. "1,5E2" is 150 = 0x96, with exponent 0x3FFF + 7 =
// 0x4006. A lone separator reads as zero.
TEST(TextToNumber, CommaSeparatorReplacesTheDot)
{
    SetDecimalSeparator(',');
    EXPECT_EQ(ExtendedBits(TextToNumber("2,400")), "4000:999999999999999A");
    EXPECT_EQ(ExtendedBits(TextToNumber("1,5E2")), "4006:9600000000000000");
    EXPECT_EQ(ExtendedBits(TextToNumber(",")), "0000:0000000000000000");
    // The dot is not accepted as a second separator once the comma is set.
    EXPECT_THROW(TextToNumber("2.5"), EConvertError);
}

TEST(TextToNumber, AVeryLongTextIsReadAndReportedWhole)
{
    SetDecimalSeparator('.');
    // A quarter preceded by 2^20 zeros is about 10^-1048578. The engine gives zero for it rather
    // than an error.
    const std::string zeros = "0." + std::string(1 << 20, '0') + "25";
    EXPECT_EQ(ExtendedBits(TextToNumber(zeros)), "0000:0000000000000000"); // p far below -5120
    // About a million valid digits, then a stray letter and a percent sign. The text is rejected,
    // and the percent sign must appear literally in the message.
    const std::string bad = std::string(1 << 20, '7') + "x%";
    try {
        TextToNumber(bad);
        FAIL();
    } catch (const EConvertError &e) {
        // The message adds 38 characters to the text: one opening quote plus "' is not a valid
        // floating point value", which is 37.
        EXPECT_EQ(e.Message().size(), bad.size() + 38);
        // The text sits right after the opening quote, at offset 1.
        EXPECT_EQ(e.Message().substr(1, bad.size()), bad);
    }
}

// Each table factor must be the extended value nearest to the exact power:
// exact integers from GMP, rounded once by MPFR.
TEST(PowersOfTen, AreTheNearestExtendedValues)
{
    // Three groups of exponents: 0 to 31, multiples of 32 up to 480, and multiples of 512 up to
    // 4608. Each n from 0 to 5119 = 31 + 480 + 4608 splits as a + 32b + 512c, with one exponent
    // from each group.
    std::vector<int> exponents;
    for (int n = 0; n < 32; ++n)
        exponents.push_back(n);
    for (int k = 1; k < 16; ++k)
        exponents.push_back(32 * k);
    for (int k = 1; k < 10; ++k)
        exponents.push_back(512 * k);

    // The exact integer 10^n is built in GMP and rounded once into a 64-bit MPFR value. A 64-bit
    // precision matches the extended significand.
    mpz_t power;
    mpz_init(power);
    mpfr_t nearest, factor;
    mpfr_init2(nearest, 64);
    mpfr_init2(factor, 64);
    for (int n : exponents) {
        mpz_ui_pow_ui(power, 10, unsigned(n));
        // Round to nearest, ties to even, gives the single correctly rounded 64-bit value that the
        // table entry must equal.
        mpfr_set_z(nearest, power, MPFR_RNDN);
        const Extended value = conversions_detail::PowerOfTen(n);
        // A zero here would mean no table entry for n, and the bit arithmetic below would be
        // meaningless.
        ASSERT_FALSE(ext::IsZero(value)) << n;
        // Rebuilds the entry's exact value as significand × 2^(e − 16383 − 63). For 10^0 this is
        // 2^63 × 2^(16383 − 16383 − 63) = 1. A 64-bit significand always fits in 64 bits of
        // precision, so no rounding happens here.
        mpfr_set_uj_2exp(factor, value.significand, int(value.signExponent) - 16383 - 63, MPFR_RNDN);
        EXPECT_TRUE(mpfr_equal_p(factor, nearest)) << "10^" << n;
    }
    // Frees the MPFR and GMP storage set up before the loop.
    mpfr_clear(nearest);
    mpfr_clear(factor);
    mpz_clear(power);
}

// One int64 value and the text NumberToText must give for it under each separator.
struct WriteCase {
    const char *name;
    std::int64_t value;
    const char *dot;
    const char *comma;
};

// Up to 15 digits are written plainly. Longer values take the exponent form, with the significant
// digits rounded half up to 15.
const WriteCase kWrites[] = {
    {"zero", 0, "0", "0"},
    {"negative", -53, "-53", "-53"},
    {"plain", 2400, "2400", "2400"},
    {"largest plain", 999999999999999, "999999999999999", "999999999999999"},
    {"first exponent form", 1000000000000000, "1E15", "1E15"},
    {"negative exponent form", -1000000000000000, "-1E15", "-1E15"},
    {"cut", 1234567890123456, "1.23456789012346E15", "1,23456789012346E15"},
    {"sixteenth digit five rounds up", 1234567890123465, "1.23456789012347E15", "1,23456789012347E15"},
    {"sixteenth digit four cuts", 1234567890123454, "1.23456789012345E15", "1,23456789012345E15"},
    {"carry adds a digit", 9999999999999999, "1E16", "1E16"},
    {"seventeen digits half up", 12345678901234550, "1.23456789012346E16", "1,23456789012346E16"},
    {"eighteen digits", 999999999999999499, "9.99999999999999E17", "9,99999999999999E17"},
    {"from 1e18 via tenth", 1100000000000000000, "1.1E18", "1,1E18"},
    {"largest", INT64_MAX, "9.22337203685478E18", "9,22337203685478E18"},
    {"smallest", INT64_MIN, "-9.22337203685478E18", "-9,22337203685478E18"},
    // A tenth of it is ...499.9, which extended (ulp 1/128) keeps as
    // ...499.8984 and the whole number makes ...500: the 16th digit becomes 5.
    {"tenth rounds before the cut", 1000000000000004999, "1.00000000000001E18", "1,00000000000001E18"},
};

class NumberToTextTable : public ::testing::TestWithParam<WriteCase> {};

// Example: 1234567890123465 has 16 digits, so it takes exponent form. Its 16th digit 5 rounds the
// 15th up from 6 to 7, giving 1.23456789012347E15. The row 9999999999999999 carries through every
// digit to 1E16.
TEST_P(NumberToTextTable, WritesTheGeneralFormat)
{
    const WriteCase &c = GetParam();
    SetDecimalSeparator('.');
    // The same value is written once per separator. Only the point character may differ between
    // the two results.
    EXPECT_EQ(NumberToText(ext::FromInt64(c.value)), c.dot);
    SetDecimalSeparator(',');
    EXPECT_EQ(NumberToText(ext::FromInt64(c.value)), c.comma);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberToTextTable, ::testing::ValuesIn(kWrites),
                         [](const auto &info) { return TestName(info.param.name); });

// Negating zero sets the sign bit, but the written text must still be plain "0".
TEST(NumberToText, NegativeZeroHasNoSign)
{
    SetDecimalSeparator('.');
    EXPECT_EQ(NumberToText(ext::Negate(ext::FromInt64(0))), "0");
}

// Only a setting of exactly one byte is taken as the separator. Empty, two-byte, multibyte and
// null settings all fall back to '.'.
TEST(DecimalSeparator, OnlyASingleByteSettingCounts)
{
    EXPECT_EQ(SeparatorFromRadix(","), ',');
    EXPECT_EQ(SeparatorFromRadix("."), '.');
    EXPECT_EQ(SeparatorFromRadix(""), '.');
    EXPECT_EQ(SeparatorFromRadix(",,"), '.');
    EXPECT_EQ(SeparatorFromRadix("\xD9\xAB"), '.'); // Arabic decimal separator, two bytes in UTF-8
    EXPECT_EQ(SeparatorFromRadix(nullptr), '.');
}

TEST(DecimalSeparator, RefreshReadsTheEnvironment)
{
    // The old value is copied into a std::string because the pointer getenv returns may be
    // overwritten by the setenv calls that follow.
    const char *saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    // Puts LC_ALL back, or removes it if it was unset, and rereads the separator so that later
    // tests see the process's own setting.
    const auto restore = [&] {
        if (saved)
            setenv("LC_ALL", savedValue.c_str(), 1);
        else
            unsetenv("LC_ALL");
        RefreshDecimalSeparator();
    };
    // Three settings in turn: a locale with a comma, the C locale, and a locale name that does not
    // exist.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    RefreshDecimalSeparator();
    const char german = DecimalSeparator();
    setenv("LC_ALL", "C", 1);
    RefreshDecimalSeparator();
    const char plain = DecimalSeparator();
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    RefreshDecimalSeparator();
    const char unreadable = DecimalSeparator();
    // The environment and the separator are restored before any check is made.
    restore();
    // The comma is only seen when that locale is installed on the machine; the message says so.
    EXPECT_EQ(german, ',') << "is the de_DE.UTF-8 locale generated?";
    EXPECT_EQ(plain, '.');
    // A locale that cannot be loaded leaves the separator at '.'.
    EXPECT_EQ(unreadable, '.');
}

// Each thread reads with its own separator while the other reads with its
// own, and the process's comes back when the last guard ends.
TEST(DecimalSeparator, AThreadsOwnSeparatorComesFirstOnThatThreadAlone)
{
    SetDecimalSeparator('.');
    constexpr int kReads = 20000;
    // 2.5 is 1.01 in binary × 2^1, so its exponent is 0x4000 and its significand
    // 0xA000000000000000.
    const Extended twoAndAHalf = ext::FromBits(0x4000, 0xA000000000000000);
    const auto reads = [twoAndAHalf](char separator, const char *text) {
        // The guard sets a separator for the calling thread only, for as long as it lives. Each
        // thread running this lambda gets its own.
        const ThreadDecimalSeparator own(separator);
        int right = 0;
        for (int i = 0; i < kReads; ++i)
            right += TextToNumber(text) == twoAndAHalf ? 1 : 0;
        return right;
    };
    int commaRight = 0;
    // The second thread reads "2,5" with ',' while the main thread reads "2.5" with '.' at the
    // same time.
    std::thread comma([&] { commaRight = reads(',', "2,5"); });
    const int periodRight = reads('.', "2.5");
    // Joined before commaRight is read, so its final value is visible here.
    comma.join();
    EXPECT_EQ(commaRight, kReads);
    EXPECT_EQ(periodRight, kReads);

    {
        const ThreadDecimalSeparator outer(',');
        {
            // A guard holding '\0' sets no separator of its own. DecimalSeparator then falls back
            // to the process's '.' set above, not to the outer guard's ','.
            const ThreadDecimalSeparator inner('\0');
            EXPECT_EQ(DecimalSeparator(), '.');
        }
        // When the inner guard ends, the outer guard's comma applies again.
        EXPECT_EQ(DecimalSeparator(), ',');
    }
    // With no guard left, the process setting decides again. Any character can be set, ';'
    // included.
    SetDecimalSeparator(';');
    EXPECT_EQ(DecimalSeparator(), ';');
    // Puts back '.' for the tests that follow.
    SetDecimalSeparator('.');
}

} // namespace
