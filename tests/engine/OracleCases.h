// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Extended.h"

// The operations of Extended.h against the x87 unit: one fixed stream of
// operands per operation, the same on every CPU and compiler, and the
// outcome of each case as bits and flags. On x86-64 the tests compare each
// case with the real instruction; elsewhere they compare digests of the
// outcomes with those an x86-64 host computed from the same stream.
namespace oracle {

enum class Operation { Add, Sub, Mul, Div, ToDouble, ToInt64, ToWhole };
inline constexpr Operation kOperations[] = {Operation::Add,      Operation::Sub,     Operation::Mul,    Operation::Div,
                                            Operation::ToDouble, Operation::ToInt64, Operation::ToWhole};
const char *Name(Operation operation);
bool IsBinary(Operation operation);

struct Case {
    ext::Extended a, b; // b unused by the one-operand operations
};

// The result's bits (an extended value's sign and exponent in `top`; a
// double's or an Int64's 64 bits in `bits` alone) and the fault flags
// (x87 status word: invalid 0x01, zero divide 0x04, overflow 0x08).
struct Outcome {
    std::uint16_t top = 0;
    std::uint64_t bits = 0;
    unsigned flags = 0;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};
std::string Describe(const Outcome &outcome);
std::string Describe(Operation operation, const Case &c);

Outcome Portable(Operation operation, const Case &c);

// The boundary cases first, in the style of Berkeley TestFloat: every pair
// (or value) from a table of exponent and significand patterns, both signs,
// zeros, denormals, infinities and NaNs. Then random cases, each drawn from
// one of several shapes: the whole range, near exponents, near cancellation,
// halfway cases, sparse significands, the denormal and overflow edges.
class CaseStream {
public:
    CaseStream(Operation operation, std::uint64_t firstState);
    std::size_t BoundaryCount() const { return boundary_.size(); }
    Case Next();

private:
    Case Random();
    Case RandomBinary();
    ext::Extended RandomUnary();
    std::uint64_t Draw() { return random_(); }
    std::uint64_t Below(std::uint64_t n) { return random_() % n; }

    Operation operation_;
    std::mt19937_64 random_;
    std::vector<Case> boundary_;
    std::size_t next_ = 0;
};

inline constexpr std::uint64_t kFirstState = 0x3837584F52414345;

// A digest of consecutive outcomes.
class Digest {
public:
    void Add(const Outcome &outcome);
    std::uint64_t Value() const { return state_; }

private:
    std::uint64_t state_ = 0x6A09E667F3BCC908;
};

// Digests of blocks of this many cases.
inline constexpr std::size_t kBlock = 4096;

} // namespace oracle
