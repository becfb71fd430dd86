// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "Failures.h"
#include "LinkBudget.h"
#include "TestBits.h"
#include "../TestFields.h"
#include "../TestName.h"

namespace {

using enum InputField;
using enum ResultField;

// SetUp puts the separator back to '.' before every test. SetDecimalSeparator is a free function
// whose setting outlasts a test, and CommaSeparatorGivesTheSameResults ends with ',' still set.
class LinkBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDecimalSeparator('.');
    }
    // Tests put input texts into its texts map before a press; it logs each read and write in
    // order and keeps each written text in results. Fields left unset give the values that produce
    // -53 at both sites.
    RecordingFields fields;
    // Keeps the numbers a press stores, so a later press or a test can see them;
    // AFaultWhileStoringKeepsTheHeldValue relies on this across two presses.
    HeldResults held;
};

// With only default texts: frequency and distance are read first, then both connector fields. Site
// one's power is read with TxtGain1 before TxtGain2 and written to TxtSignal1; site two's power is
// read with the gains in the opposite order. This order decides which writes the failure table
// expects.
TEST_F(LinkBudget, ReadsAndWritesInTheProgramsOrder)
{
    CalculateLinkBudget(fields, held);
    const std::vector<std::string> expected = {
        "read Edit1",          "read Edit2",   "read TxtConnectors1", "read TxtConnectors2",
        "read TxtTX",          "read TxtGain1", "read TxtGain2",      "write TxtSignal1 -53",
        "read TxtTX2",         "read TxtGain2", "read TxtGain1",      "write TxtSignal2 -53",
    };
    EXPECT_EQ(fields.log, expected);
    // The path loss is compared bit for bit, so a result one unit off in the last place fails.
    EXPECT_EQ(DoubleBits(held.PathLoss), "0x405E03786B706A1C");
    EXPECT_EQ(held.ConnectorLoss1, 0.25);
    EXPECT_EQ(held.ConnectorLoss2, 0.25);
}

// One press: texts to set before it, the path loss it must store as double bits, and the texts
// both signal fields must show.
struct PressCase {
    const char *name;
    InputTexts inputs;
    const char *pathLossBits;
    const char *signal1;
    const char *signal2;
};

// The exponent rows show that signals of magnitude 1E15 and above are written with 15 significant
// digits in exponent form. So 1E16 less the losses shows as 9.99999999999993E15, while 1E18 loses
// nothing visible and shows as 1E18.
const PressCase kPresses[] = {
    {"defaults", {}, "0x405E03786B706A1C", "-53", "-53"},
    {"every site field set",
     {{Edit1, "5800"}, {Edit2, "2.5"}, {TxtTX, "17"}, {TxtGain1, "30"}, {TxtConnectors1, "2"},
      {TxtTX2, "23"}, {TxtGain2, "18"}, {TxtConnectors2, "3"}},
     "0x405CEB59DDF1E67E", "-52", "-46"}, // 115.6773600446995
    {"short link", {{Edit1, "900"}, {Edit2, "0.5"}}, "0x405560E979FCD0B4", "-18", "-18"}, // 85.51425027550687
    {"only the constant",
     {{Edit1, "1"}, {Edit2, "1"}, {TxtTX, "0"}, {TxtGain1, "0"}, {TxtConnectors1, "0"},
      {TxtTX2, "0"}, {TxtGain2, "0"}, {TxtConnectors2, "0"}},
     "0x404039999999999A", "-32", "-32"}, // the double nearest 32.45
    {"negative and fractional connectors", {{TxtConnectors1, "-4"}, {TxtConnectors2, "1.5"}},
     "0x405E03786B706A1C", "-51", "-51"},
    {"exponent form cut", {{TxtTX, "1E16"}}, "0x405E03786B706A1C", "9.99999999999993E15", "-53"},
    {"exponent form from 1e18", {{TxtTX, "1E18"}}, "0x405E03786B706A1C", "1E18", "-53"},
    {"negative exponent form", {{TxtTX, "-1E15"}}, "0x405E03786B706A1C", "-1.00000000000007E15", "-53"},
    // FYL2X would give ...A922 here, and a different text could follow.
    {"correctly rounded logarithm", {{Edit1, "17555"}, {Edit2, "1.03"}}, "0x405D66109127A921", "-50", "-50"},
};

// Reusing the LinkBudget fixture gives every table row a fresh field set and the '.' separator.
class Presses : public LinkBudget, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Presses, GiveTheExactPathLossAndTexts)
{
    // A row's texts replace the defaults only for the fields it names.
    for (const auto &[name, text] : GetParam().inputs)
        fields.texts[name] = text;
    CalculateLinkBudget(fields, held);
    EXPECT_EQ(DoubleBits(held.PathLoss), GetParam().pathLossBits);
    EXPECT_EQ(fields.results[TxtSignal1], GetParam().signal1);
    EXPECT_EQ(fields.results[TxtSignal2], GetParam().signal2);
}

// The numbers entry point: the same reads, and the numbers the texts were
// written from.
TEST_P(Presses, GiveTheSameNumbersAsTheTexts)
{
    for (const auto &[name, text] : GetParam().inputs)
        fields.texts[name] = text;
    // numbers starts from the same texts but goes to CalculateLinkSignals, which must write no
    // field and return both signals as integers.
    RecordingFields numbers(fields.texts);
    HeldResults numbersHeld;
    LinkSignals signals;
    CalculateLinkBudget(fields, held);
    CalculateLinkSignals(numbers, numbersHeld, signals);
    EXPECT_EQ(DoubleBits(numbersHeld.PathLoss), GetParam().pathLossBits);
    // The pairing is crossed: signalAtSite2 is the number shown in TxtSignal1, and signalAtSite1
    // the one shown in TxtSignal2.
    ASSERT_TRUE(signals.signalAtSite2 && signals.signalAtSite1);
    EXPECT_EQ(NumberToText(ext::FromInt64(*signals.signalAtSite2)), GetParam().signal1);
    EXPECT_EQ(NumberToText(ext::FromInt64(*signals.signalAtSite1)), GetParam().signal2);
    EXPECT_TRUE(numbers.Writes().empty());
    // The numbers entry point must read the same fields in the same order, so the text press's log
    // with its writes removed must equal the numbers log.
    std::vector<std::string> reads = fields.log;
    std::erase_if(reads, [](const std::string &entry) { return entry.starts_with("write "); });
    EXPECT_EQ(numbers.log, reads);
}

// Each instance is named from its row's name passed through TestName.
INSTANTIATE_TEST_SUITE_P(Table, Presses, ::testing::ValuesIn(kPresses),
                         [](const auto &info) { return TestName(info.param.name); });

// writes lists the field writes a press makes before it throws; it is empty when the failure comes
// before TxtSignal1 is written.
struct FailureCase {
    const char *name;
    InputTexts inputs;
    const char *failureClass;
    const char *message;
    std::vector<std::string> writes;
};

// The table checks Exception::Message(), which carries no final period, unlike the ErrorBoxText
// texts.
const char kZero[] = "Floating point division by zero";
const char kInvalid[] = "Invalid floating point operation";
const char kOverflow[] = "Floating point overflow";

// "frequency zero beats bad distance" shows that the frequency's failure comes before the distance
// text is converted. A connector loss of 1E309 overflows when converted to double, while 7E308
// fits and fails later as an invalid operation once the signal is formed. Rows that fail on TxtTX2
// or later come after TxtSignal1 has been written.
const FailureCase kFailures[] = {
    {"frequency zero", {{Edit1, "0"}}, "EZeroDivide", kZero, {}},
    {"frequency negative zero", {{Edit1, "-0"}}, "EZeroDivide", kZero, {}},
    {"frequency below range", {{Edit1, "1E-4999"}}, "EZeroDivide", kZero, {}},
    {"frequency zero beats bad distance", {{Edit1, "0"}, {Edit2, "abc"}}, "EZeroDivide", kZero, {}},
    {"frequency negative", {{Edit1, "-5"}}, "EInvalidOp", kInvalid, {}},
    {"frequency not a number", {{Edit1, "abc"}}, "EConvertError", "'abc' is not a valid floating point value", {}},
    {"distance zero", {{Edit2, "0"}}, "EZeroDivide", kZero, {}},
    {"distance negative", {{Edit2, "-1"}}, "EInvalidOp", kInvalid, {}},
    {"distance empty", {{Edit2, ""}}, "EConvertError", "'' is not a valid floating point value", {}},
    {"connector loss beyond double", {{TxtConnectors1, "1E309"}}, "EOverflow", kOverflow, {}},
    {"connector loss just beyond double", {{TxtConnectors2, "7.1907726E308"}}, "EOverflow", kOverflow, {}},
    {"connector loss fits but signal does not", {{TxtConnectors1, "7E308"}}, "EInvalidOp", kInvalid, {}},
    {"connectors text kept whole", {{TxtConnectors2, " 1 %s "}}, "EConvertError",
     "' 1 %s ' is not a valid floating point value", {}},
    {"power not a number", {{TxtTX, "1,5"}}, "EConvertError", "'1,5' is not a valid floating point value", {}},
    {"signal beyond int64", {{TxtTX, "1E19"}}, "EInvalidOp", kInvalid, {}},
    {"sum beyond extended", {{TxtTX, "1E4932"}, {TxtGain1, "1E4932"}}, "EOverflow", kOverflow, {}},
    {"receiving gain fails before the first write", {{TxtGain2, "x"}}, "EConvertError",
     "'x' is not a valid floating point value", {}},
    {"second power fails after the first write", {{TxtTX2, "abc"}}, "EConvertError",
     "'abc' is not a valid floating point value", {"write TxtSignal1 -53"}},
    {"second sum beyond extended", {{TxtTX2, "1E4932"}, {TxtGain2, "1E4932"}, {TxtTX, "-1E4932"}},
     "EOverflow", kOverflow, {"write TxtSignal1 0"}},
    {"second signal beyond int64", {{TxtTX2, "-1E19"}}, "EInvalidOp", kInvalid, {"write TxtSignal1 -53"}},
};

class Failures : public LinkBudget, public ::testing::WithParamInterface<FailureCase> {};

// FailureClassName is given the current exception so it can name the thrown class, which catching
// by Exception & alone would not reveal.
TEST_P(Failures, StopAtTheirStepWithTheirMessage)
{
    const FailureCase &c = GetParam();
    for (const auto &[name, text] : c.inputs)
        fields.texts[name] = text;

    try {
        CalculateLinkBudget(fields, held);
        ADD_FAILURE() << "the press did not fail";
    } catch (const Exception &e) {
        EXPECT_STREQ(FailureClassName(std::current_exception()), c.failureClass);
        EXPECT_EQ(e.Message(), c.message);
    }
    // Checked outside the try, so writes made before the throw count whether or not the press
    // failed.
    EXPECT_EQ(fields.Writes(), c.writes);
}

// A signal stored before the failure is kept; the text's number is it.
TEST_P(Failures, StopAtTheSameStepInTheNumbersEntryPoint)
{
    // Site two's signal is kept as soon as it is computed. A failure after the first write
    // therefore leaves signalAtSite2 set and signalAtSite1 empty, and any earlier failure leaves
    // both empty.
    const FailureCase &c = GetParam();
    for (const auto &[name, text] : c.inputs)
        fields.texts[name] = text;
    LinkSignals signals;
    try {
        CalculateLinkSignals(fields, held, signals);
        ADD_FAILURE() << "the press did not fail";
    } catch (const Exception &e) {
        EXPECT_STREQ(FailureClassName(std::current_exception()), c.failureClass);
        EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_FALSE(signals.signalAtSite1);
    if (c.writes.empty()) {
        EXPECT_FALSE(signals.signalAtSite2);
    } else {
        ASSERT_TRUE(signals.signalAtSite2);
        // The kept number, turned into text, must equal what the text press wrote before failing.
        EXPECT_EQ("write TxtSignal1 " + NumberToText(ext::FromInt64(*signals.signalAtSite2)), c.writes.front());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return TestName(info.param.name); });

// The first press stores -1.0 as ConnectorLoss1 from "-4". In the second press the path loss step
// succeeds and stores a new value, then the connector step overflows and leaves its own held value
// untouched.
TEST_F(LinkBudget, AFaultWhileStoringKeepsTheHeldValue)
{
    fields.texts[TxtConnectors1] = "-4";
    CalculateLinkBudget(fields, held);
    ASSERT_EQ(held.ConnectorLoss1, -1.0);

    fields.texts[TxtConnectors1] = "1E309";
    fields.texts[Edit1] = "900";
    fields.texts[Edit2] = "0.5";
    EXPECT_THROW(CalculateLinkBudget(fields, held), EOverflow);
    EXPECT_EQ(DoubleBits(held.PathLoss), "0x405560E979FCD0B4"); // stored before the fault
    EXPECT_EQ(held.ConnectorLoss1, -1.0);                       // its step faulted
}

// From 10^15 on the text keeps 15 digits; the number keeps them all:
// 1E16 + 24 - 120.05422483423212 + 24 - 0.25 - 0.25 = 9999999999999927.45...
TEST_F(LinkBudget, SignalsAsNumbersKeepEveryDigit)
{
    fields.texts[TxtTX] = "1E16";
    fields.texts[TxtTX2] = "-1E18";
    LinkSignals signals;
    // Site one's sum is -1E18 + 48 - 120.054... - 0.5 = -1000000000000000072.55..., held as an
    // integer that rounds to -1000000000000000073; site two's sum ends in .45 and rounds down to
    // ...927.
    CalculateLinkSignals(fields, held, signals);
    EXPECT_EQ(signals.signalAtSite2, 9999999999999927);
    EXPECT_EQ(signals.signalAtSite1, -1000000000000000073);
}

// With ',' the defaults still give -53, "2,5" must give the same writes and path-loss bits as
// "2.5" under '.', and exponent-form text uses ',' as well.
TEST_F(LinkBudget, CommaSeparatorGivesTheSameResults)
{
    SetDecimalSeparator(',');
    CalculateLinkBudget(fields, held);
    EXPECT_EQ(fields.results[TxtSignal1], "-53");
    EXPECT_EQ(fields.results[TxtSignal2], "-53");

    RecordingFields comma, dot;
    comma.texts[Edit2] = "2,5";
    dot.texts[Edit2] = "2.5";
    HeldResults commaHeld, dotHeld;
    CalculateLinkBudget(comma, commaHeld);
    // The separator is changed between the two presses because one setting applies to every
    // conversion.
    SetDecimalSeparator('.');
    CalculateLinkBudget(dot, dotHeld);
    EXPECT_EQ(comma.Writes(), dot.Writes());
    EXPECT_EQ(DoubleBits(commaHeld.PathLoss), DoubleBits(dotHeld.PathLoss));

    SetDecimalSeparator(',');
    fields.texts[TxtTX] = "1234567890123456";
    CalculateLinkBudget(fields, held);
    EXPECT_EQ(fields.results[TxtSignal1], "1,23456789012338E15");
}

} // namespace
