// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A second, independent account of the calculation's arithmetic, for the
// differential tests and the fuzzer. It shares no code with the engine and
// does not include its headers: every step is an MPFR operation at a 64-bit
// significand inside the exponent range of the x87 extended format, rounded
// once to nearest with ties to even and then brought to the denormal grid
// with mpfr_subnormalize, so the result is the one correctly rounded
// extended value, denormals included. Everything else (parsing, the decimal
// digits of a result, the bounds of Int64) is exact integer work with GMP.
//
// Every entry point switches MPFR to the extended exponent range on entry and
// restores the range it found on exit, so code that runs between two calls,
// the engine's own MPFR use among it, sees MPFR as it left it.
//
// The logarithm is formed at a fixed 256 bits as ln(x) / ln(2) * y and rounded
// once to 64 bits (see Log10Extended); the engine grows its precision from 96
// bits with log2 instead, so the two share no path.
namespace model {

// An extended value by its 80 bits: the sign and the biased exponent, then
// the 64-bit significand with its explicit leading bit.
struct Extended {
    std::uint16_t signExponent = 0;
    std::uint64_t significand = 0;
    friend bool operator==(const Extended &, const Extended &) = default;
};

// "SEEE:MMMMMMMMMMMMMMMM" and "0x" plus the 64 bits of a double.
std::string Hex(Extended x);
std::string Hex(double x);

enum class Failure { None, ConvertError, ZeroDivide, InvalidOp, Overflow, Unexpected };
const char *FailureName(Failure failure);

template <class T>
struct Outcome {
    Failure failure = Failure::None;
    std::string message; // empty when failure is None
    T value{};
};

// Field text to number with the given separator; ConvertError with the
// message "'<text>' is not a valid floating point value".
Outcome<Extended> TextToNumber(std::string_view text, char separator);

// y * log2(x), y = log10(2) rounded to 64 bits, the product rounded once.
// ZeroDivide for either zero, InvalidOp below zero.
Outcome<Extended> Log10Extended(Extended x);

// For finite x > 0: how far the exact y * log2(x) lies from the nearest
// midpoint between two extended values, in units of the last place of its
// rounding: 0 at a midpoint, 1/2 on an extended value.
double Log10MidpointDistance(Extended x);

// An approximation of y * log2(x): (-1)^negative * (high * 2^64 + low) *
// 2^exponent.
struct WideValue {
    bool negative;
    long exponent;
    std::uint64_t high, low;
};
// Its error relative to the exact value, as a base-2 logarithm (-1000 when
// it equals the exact value at 256 bits), for a finite x > 0 other than 1.
double Log10RelativeError(Extended x, const WideValue &approximation);

// Nearest whole number, halves to even; InvalidOp outside Int64.
Outcome<std::int64_t> RoundToInt64(Extended x);

// The text a whole number is written as.
std::string NumberToText(std::int64_t value, char separator);

// The checked steps of a press: Overflow when the rounded result leaves the
// extended range, or for ToDouble the double range.
Outcome<Extended> Add(Extended a, Extended b);
Outcome<Extended> Sub(Extended a, Extended b);
Outcome<Extended> Mul(Extended a, Extended b);
Outcome<double> ToDouble(Extended x);

Extended FromDouble(double x);
Extended FromInteger(std::int64_t value);
// The extended value nearest to 10^n, from the exact integer.
Extended NearestPowerOfTen(int n);
// The constants of the press, each rounded from its exact value.
Extended FreeSpaceConstant(); // 32.45
Extended Log10Of2();

// For building test inputs: x moved by `ulps` steps of the extended grid
// (towards +infinity for positive ulps), and the exact decimal text of x, or
// its first `digits` significant digits in the exponent form ("d.dddE-12").
Extended StepUlps(Extended x, int ulps);
std::string DecimalText(Extended x, int digits, char separator);

// The losses the calculation holds between presses.
struct Held {
    double pathLoss = 0.0;
    double connectorLoss1 = 0.0;
    double connectorLoss2 = 0.0;
};

struct PressOutcome {
    // "read <field>" and "write <field> <text>", in order.
    std::vector<std::string> log;
    Failure failure = Failure::None;
    std::string message;
    Held held;
};

// One press from the texts of the eight input fields (looked up by their
// control names) and the losses of the earlier presses.
PressOutcome Press(const std::map<std::string, std::string, std::less<>> &fields, char separator, Held held);

} // namespace model
