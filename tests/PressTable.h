// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Links whose results in the window are known. The window's tests press them
// through its fields, the batch program's through a table, the Python
// module's through its press; all must show exactly these texts.

struct PressRow {
    const char *name;
    char separator; // the decimal separator in force
    const char *texts[8]; // indexed by InputField
    // TxtSignal1 and TxtSignal2 after a press in a fresh window; "" where
    // the press wrote nothing.
    const char *signalAtSite2;
    const char *signalAtSite1;
    // The held path loss: its bits, and the shortest text that reads back to
    // it with the row's separator; both "" when the press failed before it.
    const char *pathLossBits;
    const char *pathLoss;
    // The error box's text, final period included; "" when there is none.
    const char *error;
};

inline constexpr PressRow kPressRows[] = {
    {"defaults", '.', {"2400", "10", "20", "24", "1", "20", "24", "1"}, "-53", "-53", "0x405E03786B706A1C",
     "120.05422483423212", ""},
    {"every site field different", '.', {"5800", "2.5", "17", "30", "2", "23", "18", "3"}, "-52", "-46",
     "0x405CEB59DDF1E67E", "115.6773600446995", ""},
    {"short link", '.', {"900", "0.5", "20", "24", "1", "20", "24", "1"}, "-18", "-18", "0x405560E979FCD0B4",
     "85.51425027550687", ""},
    // FYL2X would round the logarithm the other way.
    {"correctly rounded logarithm", '.', {"17555", "1.03", "20", "24", "1", "20", "24", "1"}, "-50", "-50",
     "0x405D66109127A921", "117.59476117013084", ""},
    {"blanks around numbers", '.', {" 2400", "10 ", "  20  ", "24", " 1", "20", "24", "1 "}, "-53", "-53",
     "0x405E03786B706A1C", "120.05422483423212", ""},
    {"only the constant", '.', {"1", "1", "0", "0", "0", "0", "0", "0"}, "-32", "-32", "0x404039999999999A",
     "32.45", ""},
    {"exponent form result", '.', {"2400", "10", "1E16", "24", "1", "20", "24", "1"}, "9.99999999999993E15",
     "-53", "0x405E03786B706A1C", "120.05422483423212", ""},
    {"comma separator", ',', {"5800", "2,5", "17", "30", "2", "23", "18", "3"}, "-52", "-46",
     "0x405CEB59DDF1E67E", "115,6773600446995", ""},
    {"comma separator in an exponent form result", ',', {"2400", "10", "1234567890123456", "24", "1", "20", "24", "1"},
     "1,23456789012338E15", "-53", "0x405E03786B706A1C", "120,05422483423212", ""},
    {"period under the comma separator", ',', {"2400", "2.5", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "'2.5' is not a valid floating point value."},

    {"frequency zero", '.', {"0", "10", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "Floating point division by zero."},
    {"frequency below range", '.', {"1E-4999", "10", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "Floating point division by zero."},
    {"frequency negative", '.', {"-5", "10", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "Invalid floating point operation."},
    {"distance zero", '.', {"2400", "0", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "Floating point division by zero."},
    {"distance negative", '.', {"2400", "-1", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "Invalid floating point operation."},
    {"distance empty", '.', {"2400", "", "20", "24", "1", "20", "24", "1"}, "", "", "", "",
     "'' is not a valid floating point value."},
    {"comma under the period separator", '.', {"2400", "10", "1,5", "24", "1", "20", "24", "1"}, "", "",
     "0x405E03786B706A1C", "120.05422483423212", "'1,5' is not a valid floating point value."},
    {"quote in a text", '.', {"2400", "10", "20", "2\"4", "1", "20", "24", "1"}, "", "", "0x405E03786B706A1C",
     "120.05422483423212", "'2\"4' is not a valid floating point value."},
    {"non-ASCII text quoted byte for byte", '.', {"2400", " 10 km\u00b2", "20", "24", "1", "20", "24", "1"}, "",
     "", "", "", "' 10 km\xc2\xb2' is not a valid floating point value."},
    {"connector loss beyond double", '.', {"2400", "10", "20", "24", "1E309", "20", "24", "1"}, "", "",
     "0x405E03786B706A1C", "120.05422483423212", "Floating point overflow."},
    {"second connector loss beyond double", '.', {"2400", "10", "20", "24", "1", "20", "24", "7.1907726E308"}, "",
     "", "0x405E03786B706A1C", "120.05422483423212", "Floating point overflow."},
    {"connector loss fits but signal does not", '.', {"2400", "10", "20", "24", "7E308", "20", "24", "1"}, "", "",
     "0x405E03786B706A1C", "120.05422483423212", "Invalid floating point operation."},
    {"receiving gain fails before the first write", '.', {"2400", "10", "20", "24", "1", "20", "x", "1"}, "", "",
     "0x405E03786B706A1C", "120.05422483423212", "'x' is not a valid floating point value."},
    {"signal beyond Int64", '.', {"2400", "10", "1E19", "24", "1", "20", "24", "1"}, "", "", "0x405E03786B706A1C",
     "120.05422483423212", "Invalid floating point operation."},
    {"sum beyond extended", '.', {"2400", "10", "1E4932", "1E4932", "1", "20", "24", "1"}, "", "",
     "0x405E03786B706A1C", "120.05422483423212", "Floating point overflow."},
    {"second power fails after the first result", '.', {"2400", "10", "20", "24", "1", "abc", "24", "1"}, "-53", "",
     "0x405E03786B706A1C", "120.05422483423212", "'abc' is not a valid floating point value."},
    {"second sum beyond extended", '.', {"2400", "10", "-1E4932", "24", "1", "1E4932", "1E4932", "1"}, "0", "",
     "0x405E03786B706A1C", "120.05422483423212", "Floating point overflow."},
    {"second signal beyond Int64", '.', {"2400", "10", "20", "24", "1", "-1E19", "24", "1"}, "-53", "",
     "0x405E03786B706A1C", "120.05422483423212", "Invalid floating point operation."},
};
