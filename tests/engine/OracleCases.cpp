// SPDX-License-Identifier: GPL-3.0-or-later
#include "OracleCases.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace oracle {
namespace {

using ext::Extended;

// The explicit integer bit of an 80-bit extended significand; a normal value has it set.
constexpr std::uint64_t kLead = std::uint64_t(1) << 63;
// A biased exponent of 16383 (0x3FFF) means 2^0, so 0x403E means 2^63.
constexpr int kBias = 16383;

// Builds only finite numbers. The exponent is clamped to 0..0x7FFE, so it never reaches the
// infinity/NaN exponent. The lead bit is cleared at exponent 0 and set otherwise. For example,
// Make(false, -5, m) gives a denormal from m's low 63 bits, and Make(true, 0x9000, m) gives -(m |
// kLead) at 0x7FFE.
Extended Make(bool negative, int biased, std::uint64_t significand)
{
    biased = std::clamp(biased, 0, 0x7FFE);
    if (biased == 0)
        significand &= ~kLead; // a denormal; no pseudo-denormals
    else
        significand |= kLead; // no unnormals
    return ext::FromBits(std::uint16_t((negative ? 0x8000 : 0) | biased), significand);
}

// Masks off the sign bit and keeps the biased exponent.
int Exponent(Extended x) { return x.signExponent & 0x7FFF; }

// Exponent and significand patterns at the edges of each operation.
std::vector<Extended> BoundaryValues()
{
    // Each of these biased exponents is paired with every significand below, for both signs.
    const int exponents[] = {0x0001, 0x0002, 0x0040, 0x3BCC, 0x3BCD, 0x3C00, 0x3C01, 0x3FBE, 0x3FBF,
                             0x3FFD, 0x3FFE, 0x3FFF, 0x4000, 0x403C, 0x403D, 0x403E, 0x403F, 0x43FE,
                             0x43FF, 0x7FBE, 0x7FFD, 0x7FFE};
    // The low 11 bits of kLead | 0x400 and kLead | 0x7FF sit exactly at and just below halfway
    // when a 64-bit significand is rounded to the 53 bits of a double; 0xFFFFFFFFFFFFF800 is all
    // ones in those 53 bits.
    const std::uint64_t significands[] = {kLead,
                                          kLead | 1,
                                          kLead | 0x400,
                                          kLead | 0x7FF,
                                          0xC000000000000000,
                                          0xFFFFFFFFFFFFF800,
                                          0xFFFFFFFFFFFFFC00,
                                          0xFFFFFFFFFFFFFFFE,
                                          0xFFFFFFFFFFFFFFFF,
                                          0xAAAAAAAAAAAAAAAA};
    const std::uint64_t denormals[] = {0, 1, 3, 0x0000000100000000, 0x4000000000000000, 0x7FFFFFFFFFFFFFFF};
    const std::uint64_t specials[] = {kLead, 0xC000000000000000, kLead | 1, 0xC000000000000001, 0xFFFFFFFFFFFFFFFF};
    // (22 × 10 + 6 + 5) × 2 = 462 values in all.
    std::vector<Extended> values;
    for (const bool negative : {false, true}) {
        const std::uint16_t sign = negative ? 0x8000 : 0;
        for (const int e : exponents)
            for (const std::uint64_t m : significands)
                values.push_back(ext::FromBits(std::uint16_t(sign | e), m));
        for (const std::uint64_t m : denormals)
            values.push_back(ext::FromBits(sign, m));
        for (const std::uint64_t m : specials) // an infinity, then NaNs: quiet, signalling
            values.push_back(ext::FromBits(std::uint16_t(sign | 0x7FFF), m));
    }
    return values;
}

// Whole numbers and halves around the places where rounding to a whole
// number decides: small values, 2^52 to 2^64.
std::vector<Extended> WholeBoundaryValues()
{
    // Exponents from 2^-3 to 2^64 times five significand patterns (1, just above 1, 1.5, 1.25 and
    // all ones) for both signs: 68 × 5 × 2 = 680 values.
    std::vector<Extended> values;
    for (const bool negative : {false, true})
        for (int e = kBias - 3; e <= kBias + 64; ++e)
            for (const std::uint64_t m : {kLead, kLead | 1, 0xC000000000000000, 0xFFFFFFFFFFFFFFFF, 0xA000000000000000})
                values.push_back(Make(negative, e, m));
    return values;
}

} // namespace

const char *Name(Operation operation)
{
    switch (operation) {
    case Operation::Add: return "Add";
    case Operation::Sub: return "Sub";
    case Operation::Mul: return "Mul";
    case Operation::Div: return "Div";
    case Operation::ToDouble: return "ToDouble";
    case Operation::ToInt64: return "ToInt64";
    case Operation::ToWhole: return "ToWhole";
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default.
    return "?";
}

bool IsBinary(Operation operation)
{
    return operation == Operation::Add || operation == Operation::Sub || operation == Operation::Mul ||
           operation == Operation::Div;
}

std::string Describe(const Outcome &outcome)
{
    // The widest text is 4 + 1 + 16 + 7 + 2 = 30 characters, well within the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%04X:%016llX flags %02X", unsigned(outcome.top),
                  static_cast<unsigned long long>(outcome.bits), outcome.flags);
    return text;
}

// For example "Add(3FFF:8000000000000000, 4000:8000000000000000)"; the second operand is printed
// only for the four binary operations.
std::string Describe(Operation operation, const Case &c)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s(%04X:%016llX", Name(operation), unsigned(c.a.signExponent),
                  static_cast<unsigned long long>(c.a.significand));
    std::string out = text;
    if (IsBinary(operation)) {
        std::snprintf(text, sizeof text, ", %04X:%016llX", unsigned(c.b.signExponent),
                      static_cast<unsigned long long>(c.b.significand));
        out += text;
    }
    return out + ")";
}

Outcome Portable(Operation operation, const Case &c)
{
    const auto extended = [](const ext::Rounded<Extended> &r) {
        return Outcome{r.value.signExponent, r.value.significand, r.flags};
    };
    switch (operation) {
    case Operation::Add: return extended(ext::RoundedAdd(c.a, c.b));
    case Operation::Sub: return extended(ext::RoundedSub(c.a, c.b));
    case Operation::Mul: return extended(ext::RoundedMul(c.a, c.b));
    case Operation::Div: return extended(ext::RoundedDiv(c.a, c.b));
    case Operation::ToDouble: {
        const auto r = ext::RoundedToDouble(c.a);
        return {0, std::bit_cast<std::uint64_t>(r.value), r.flags};
    }
    case Operation::ToInt64: {
        const auto r = ext::RoundedToInt64(c.a);
        return {0, std::uint64_t(r.value), r.flags};
    }
    case Operation::ToWhole: return extended(ext::RoundedToWhole(c.a));
    }
    return {};
}

// XORing the operation into the seed's top byte gives each operation its own random sequence from
// one shared firstState.
CaseStream::CaseStream(Operation operation, std::uint64_t firstState)
    : operation_(operation), random_(firstState ^ (std::uint64_t(operation) << 56))
{
    std::vector<Extended> values = BoundaryValues();
    if (operation == Operation::ToInt64 || operation == Operation::ToWhole) {
        const std::vector<Extended> whole = WholeBoundaryValues();
        values.insert(values.end(), whole.begin(), whole.end());
    }
    // A binary operation gets every ordered pair, 462 × 462 = 213444 cases; ToInt64 and ToWhole
    // get 462 + 680 = 1142 single cases.
    if (IsBinary(operation)) {
        for (const Extended &a : values)
            for (const Extended &b : values)
                boundary_.push_back({a, b});
    } else {
        for (const Extended &a : values)
            boundary_.push_back({a, {}});
    }
}

// Boundary cases come first, in their fixed order, then random cases without end; next_ counts how
// many boundary cases are used.
Case CaseStream::Next()
{
    if (next_ < boundary_.size())
        return boundary_[next_++];
    return Random();
}

Case CaseStream::Random()
{
    if (IsBinary(operation_))
        return RandomBinary();
    return {RandomUnary(), {}};
}

// Each draw is its own statement: the order in which a call's arguments are
// evaluated differs between compilers and CPUs.
Case CaseStream::RandomBinary()
{
    // The kind, both signs, both significands and a's exponent are always drawn first, whatever
    // the kind, so each kind's own draws follow at a fixed place in the stream.
    const std::uint64_t kind = Below(10);
    const bool negativeA = Below(2) != 0;
    const bool negativeB = Below(2) != 0;
    const std::uint64_t ma = Draw();
    const std::uint64_t mb = Draw();
    const int ea = int(Below(0x7FFF));
    const bool multiplicative = operation_ == Operation::Mul || operation_ == Operation::Div;
    // The exponent of b that puts a result's exponent at `target`.
    const auto exponentFor = [&](int target) {
        if (operation_ == Operation::Mul)
            return target + kBias - ea;
        if (operation_ == Operation::Div)
            return ea + kBias - target;
        return target;
    };
    switch (kind) {
    case 0: // the whole range
        return {Make(negativeA, ea, ma), Make(negativeB, int(Below(0x7FFF)), mb)};
    case 1: { // exponents close together: alignment shifts of every size
        // delta runs from -70 to 70.
        const int delta = int(Below(141)) - 70;
        return {Make(negativeA, ea, ma), Make(negativeB, ea + delta, mb)};
    }
    case 2: { // near cancellation: b is a with its low bits and perhaps its exponent changed
        const int lowBits = int(Below(64));
        const int shift = int(Below(3)) - 1;
        // A lowBits of 0 is handled apart because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = lowBits == 0 ? 0 : (~std::uint64_t(0) >> (64 - lowBits));
        const Extended a = Make(negativeA, ea, ma);
        // The opposite sign makes an Add of this pair subtract nearly equal magnitudes.
        return {a, Make(!negativeA, Exponent(a) + shift, (ma & ~mask) | (mb & mask))};
    }
    case 3: { // halfway: b's leading bit at the rounding point of a's significand, rest sparse
        // A below of 63 to 66 puts b's leading bit at a's last significand bit (63), at half of it
        // (64) or beneath it.
        const int below = 63 + int(Below(4));
        const int sparse = int(Below(64));
        // A sparse of 0 leaves b a bare leading bit, so with below = 64 the sum lies exactly
        // halfway.
        const std::uint64_t m = sparse == 0 ? kLead : (kLead | (mb >> sparse));
        if (multiplicative) {
            // significands with many trailing zeros: products and quotients
            // that are exact, or exactly halfway, often
            const int zerosA = int(Below(64));
            const int zerosB = int(Below(64));
            return {Make(negativeA, ea, (ma | kLead) >> zerosA << zerosA),
                    Make(negativeB, exponentFor(kBias + int(Below(200)) - 100), (mb | kLead) >> zerosB << zerosB)};
        }
        return {Make(negativeA, ea, ma), Make(negativeB, ea - below, m)};
    }
    case 4: { // sparse significands: a few leading bits only
        const int keepA = int(Below(64));
        const int keepB = int(Below(64));
        // Two shifts let keepA = 63 shift by 64 in all without undefined behaviour; the mask keeps
        // the top keepA + 1 bits.
        const std::uint64_t sa = (ma | kLead) & ~(~std::uint64_t(0) >> keepA >> 1);
        const std::uint64_t sb = (mb | kLead) & ~(~std::uint64_t(0) >> keepB >> 1);
        // For Add and Sub, b lies 0 to 129 binades below a; Make clamps a negative exponent to 0.
        const int eb = multiplicative ? exponentFor(int(Below(0x7FFF))) : ea - int(Below(130));
        return {Make(negativeA, ea, sa), Make(negativeB, eb, sb)};
    }
    case 5: { // results at the denormal edge
        // A target from -70 to 9 puts the result below or at the bottom of the normal exponent
        // range.
        const int target = int(Below(80)) - 70;
        if (multiplicative)
            return {Make(negativeA, ea, ma), Make(negativeB, exponentFor(target), mb)};
        const int eaLow = int(Below(70));
        const int ebLow = int(Below(70));
        return {Make(negativeA, eaLow, ma), Make(negativeB, ebLow, mb)};
    }
    case 6: { // results at the overflow edge
        const int target = 0x7FFC + int(Below(6));
        // Complementing a right-shifted draw sets its top bits, giving a significand near all
        // ones.
        const std::uint64_t high = ~(mb >> int(Below(64)));
        if (multiplicative) {
            const std::uint64_t highA = ~(ma >> int(Below(64)));
            return {Make(negativeA, ea, highA), Make(negativeB, exponentFor(target), high)};
        }
        const int eaHigh = 0x7FFE - int(Below(2));
        const std::uint64_t highA = ~(ma >> int(Below(64)));
        const int ebHigh = 0x7FFE - int(Below(3));
        return {Make(negativeA, eaHigh, highA), Make(negativeB, ebHigh, high)};
    }
    case 7: { // a zero, an infinity or a NaN against an ordinary value
        const std::uint64_t which = Below(6);
        const std::uint64_t nanBits = Draw();
        // which 0 is a zero, 1 an infinity, 2 a signalling NaN (bit 62 clear, low bit set so it
        // cannot equal an infinity), 3 to 5 a quiet NaN.
        const Extended special = which == 0   ? ext::FromBits(negativeB ? 0x8000 : 0, 0)
                                 : which == 1 ? ext::FromBits(negativeB ? 0xFFFF : 0x7FFF, kLead)
                                 : which == 2 ? ext::FromBits(negativeB ? 0xFFFF : 0x7FFF, kLead | (nanBits >> 2) | 1)
                                              : ext::FromBits(negativeB ? 0xFFFF : 0x7FFF, 0xC000000000000000 | nanBits);
        // For which 4 and 5 both operands are the same quiet NaN.
        const Extended ordinary = which >= 4 ? special : Make(negativeA, ea, ma);
        // A final draw picks which side the special value takes.
        return Below(2) ? Case{ordinary, special} : Case{special, ordinary};
    }
    case 8: { // values of the size a press meets
        // Both exponents lie within 70 binades of 2^0.
        const int eaNear = kBias - 70 + int(Below(141));
        const int ebNear = kBias - 70 + int(Below(141));
        return {Make(negativeA, eaNear, ma), Make(negativeB, ebNear, mb)};
    }
    default: { // denormal operands
        const int shiftA = int(Below(64));
        const int shiftB = int(Below(64));
        const int eb = multiplicative ? exponentFor(int(Below(0x7FFF))) : int(Below(0x7FFF));
        // a is built directly at exponent 0 with bit 63 cleared, so it is a denormal or zero; b is
        // a denormal half the time through Make's handling of exponent 0.
        return {ext::FromBits(negativeA ? 0x8000 : 0, ma >> shiftA >> 1), Make(negativeB, Below(2) ? 0 : eb, mb >> shiftB)};
    }
    }
}

Extended CaseStream::RandomUnary()
{
    const std::uint64_t kind = Below(8);
    const bool negative = Below(2) != 0;
    const std::uint64_t m = Draw();
    switch (kind) {
    case 0: // the whole range
        return Make(negative, int(Below(0x7FFF)), m);
    case 1: // the double range and its edges
        return Make(negative, kBias - 1100 + int(Below(2200)), m);
    case 2: { // double overflow and denormal edges
        // 0x43FE and 0x43FF are kBias + 1023 and + 1024, around a double's largest exponent;
        // 0x3BC0 plus 0 to 0x41 spans 2^-1087 to 2^-1022, where doubles turn denormal and then
        // underflow.
        const int e = Below(2) ? 0x43FE + int(Below(2)) : 0x3BC0 + int(Below(0x42));
        return Make(negative, e, Below(2) ? ~(m >> int(Below(16))) : m);
    }
    case 3: { // ties at the 53rd bit
        // Clearing the low 11 bits and setting bit 10 makes the value exactly halfway between two
        // doubles; one draw in four adds bit 0 to land just above halfway.
        const std::uint64_t tie = (m & ~std::uint64_t(0x7FF)) | 0x400;
        const int e = kBias - 1100 + int(Below(2200));
        return Make(negative, e, Below(4) ? tie : tie | 1);
    }
    case 4: // whole numbers and their neighbourhood
        return Make(negative, kBias - 2 + int(Below(68)), m);
    case 5: { // k + 1/2 and its neighbours
        const int e = kBias + int(Below(63));
        // Significand bit i weighs 2^(i - 63 + e - kBias), so the 1/2 bit is 62 - (e - kBias). For
        // example, e = kBias + 2 gives bit 60.
        const int halfBit = 62 - (e - kBias);
        // Clearing bits 0 to halfBit and then setting halfBit gives exactly an integer plus 1/2;
        // the nudge then moves it one unit either way.
        std::uint64_t s = (m | kLead) & ~((std::uint64_t(2) << halfBit) - 1);
        s |= std::uint64_t(1) << halfBit;
        const std::uint64_t nudge = Below(3);
        s = nudge == 0 ? s : nudge == 1 ? s + 1 : s - 1;
        return Make(negative, e, s);
    }
    case 6: { // next to +-2^63 and +-2^64
        // Exponents of 2^62 to 2^64 put values next to both 2^63, where int64 ends, and 2^64.
        const int e = kBias + 62 + int(Below(3));
        return Make(negative, e, Below(2) ? ~(m >> int(Below(64))) : (kLead | (m >> int(Below(64)))));
    }
    default: { // denormals, zeros, infinities and NaNs
        const std::uint64_t which = Below(4);
        if (which == 0)
            return ext::FromBits(negative ? 0x8000 : 0, m >> int(Below(64)) >> 1);
        if (which == 1)
            return ext::FromBits(negative ? 0x8000 : 0, 0);
        if (which == 2)
            return ext::FromBits(negative ? 0xFFFF : 0x7FFF, kLead);
        // The quiet bit of this NaN follows m, so either kind of NaN occurs.
        return ext::FromBits(negative ? 0xFFFF : 0x7FFF, kLead | (m >> 1) | 1);
    }
    }
}

void Digest::Add(const Outcome &outcome)
{
    // top and flags are packed into one word with flags above bit 16, and bits forms the second
    // word. Each word is XORed in, multiplied and folded with a shift, so the digest depends on
    // the order of outcomes as well as their values.
    for (const std::uint64_t word : {std::uint64_t(outcome.top) | std::uint64_t(outcome.flags) << 16, outcome.bits}) {
        state_ ^= word;
        state_ *= 0x9E3779B97F4A7C15;
        state_ ^= state_ >> 29;
    }
}

} // namespace oracle
