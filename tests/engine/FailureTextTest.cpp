// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "FailureText.h"
#include "Failures.h"

namespace {

// As the cases show, a period is appended only when the text's last byte is above 46, the code of
// the period itself. Letters, digits, '/', '?', '~' and the trailing byte of a multi-byte UTF-8
// character therefore gain one, while '.', '-', quotes, ')', '!', blanks and control characters do
// not. An empty text stays empty.
TEST(FinalPeriodRule, AddsAPeriodAfterEveryByteAbove46)
{
    struct Case {
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"ends in a slash/", "ends in a slash/."},   // 47, the first byte that gains one
        {"ends in a period.", "ends in a period."}, // 46
        {"ends in a hyphen-", "ends in a hyphen-"}, // 45
        {"ends in a quote'", "ends in a quote'"},
        {"ends in a double quote\"", "ends in a double quote\""},
        {"ends in a parenthesis)", "ends in a parenthesis)"},
        {"ends in an exclamation mark!", "ends in an exclamation mark!"}, // 33
        {"ends in a blank ", "ends in a blank "},
        {"ends in a tab\t", "ends in a tab\t"},
        {"ends in a line break\n", "ends in a line break\n"},
        {"ends in a digit 7", "ends in a digit 7."},
        {"ends in a question mark?", "ends in a question mark?."},
        {"ends in a tilde~", "ends in a tilde~."}, // 126, the last ASCII character
        {"ends in \xC2\xB2", "ends in \xC2\xB2."}, // a multi-byte character
        {"", ""},
    };
    // Each case works on its own copy, since ApplyFinalPeriodRule changes the string in place.
    for (const Case &c : cases) {
        std::string text = c.text;
        ApplyFinalPeriodRule(text);
        EXPECT_EQ(text, c.shown);
    }
}

// ErrorBoxText takes an exception_ptr rather than an exception, so these cases can check that a
// thrown value of any type gives a message with the final period rule applied.
TEST(ErrorBoxText, IsTheMessageOfEveryKindOfFailure)
{
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(EConvertError::InvalidFloat("1 %s"))),
              "'1 %s' is not a valid floating point value.");
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(EZeroDivide())), "Floating point division by zero.");
    // Kept whole: what() would stop at the NUL.
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(EConvertError(std::string("a\0b", 3)))), std::string("a\0b.", 4));
    // The expected text is what() of the standard library in use for bad_alloc, with the period
    // added.
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(std::bad_alloc())), "std::bad_alloc.");
    // A thrown value that is not an exception at all still gets a fixed text instead of escaping.
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(42)), "Unknown failure.");
}

} // namespace
