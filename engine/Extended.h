#pragma once

#include <cstdint>

// Every arithmetic step of the calculation, in the x87 80-bit extended format
// (64-bit significand, round to nearest with ties to even).
//
// The checked operations below raise the three faults of the calculation by
// testing the x87 exception flags of their own instruction; traps stay masked
// because Qt and the C library share the thread. Before raising, the floating
// point environment is reset (ResetFloatingPointEnvironment), so every press
// starts clean:
//   EInvalidOp   invalid operation
//   EZeroDivide  division by zero
//   EOverflow    a rounded result beyond the largest finite value of the
//                destination format
// Denormal operands, underflow and inexact results pass silently.
//
// Nothing else in the engine uses bare long double arithmetic where a fault
// could arise; the quiet operations are for the conversions, which mask all
// faults and test for infinity themselves.
namespace ext {

using Extended = long double;
static_assert(sizeof(Extended) >= 10 && __LDBL_MANT_DIG__ == 64,
              "the calculation needs the x87 80-bit extended format");

// 64-bit significand, round to nearest, all exceptions masked.
inline constexpr unsigned short kControlWord = 0x037F;

// Empties the register stack, clears the exception flags and loads
// kControlWord. The program calls it first thing at start-up.
void InitFloatingPointEnvironment() noexcept;

// Clears the exception flags and loads kControlWord again; the register stack
// is balanced by construction between operations.
void ResetFloatingPointEnvironment() noexcept;

// Each is one x87 instruction, one rounding; raises as listed above.
Extended Add(Extended a, Extended b);
Extended Sub(Extended a, Extended b);
Extended Mul(Extended a, Extended b);

// Rounded to the nearest double; EOverflow beyond the double range.
double ToDouble(Extended x);

// Rounded to the nearest whole number, halves to even (the x87 integer
// store); EInvalidOp when the rounded value lies outside the Int64 range.
std::int64_t RoundToInt64(Extended x);

// log10(x) as y * log2(x) with y = log10(2) rounded to nearest, the product
// of y and the exact log2(x) rounded once to the extended format (what FYL2X
// should give, proven correctly rounded with MPFR). +0 for x = 1; denormal x
// accepted. EZeroDivide for x = +0 or -0, EInvalidOp for x < 0 or NaN.
Extended Log10Extended(Extended x);

// Quiet steps for the conversions: no fault is raised, an overflow gives an
// infinity the caller tests.
Extended QuietMulAdd(Extended a, Extended b, Extended c);   // (a * b) + c, two roundings
Extended QuietMul(Extended a, Extended b);
Extended QuietDiv(Extended a, Extended b);
// To a whole number, halves to even.
Extended QuietRoundToWhole(Extended x);

// Clears the exception flags once `x` has been computed.
Extended ClearFlagsAfter(Extended x) noexcept;

} // namespace ext
