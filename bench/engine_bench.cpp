// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "LinkBudget.h"
#include "Logarithm.h"

namespace {

using enum InputField;
using enum ResultField;

// The default texts of the window.
class DefaultFields : public LinkFields {
public:
    // Edit1 and Edit2 give the frequency and distance; every other field, the connectors included,
    // reads "1".
    std::string Text(InputField field) override
    {
        switch (field) {
        case Edit1: return "2400";
        case Edit2: return "10";
        case TxtTX:
        case TxtTX2: return "20";
        case TxtGain1:
        case TxtGain2: return "24";
        default: return "1";
        }
    }
    // Keeps only the last text, whichever field it is for.
    void SetText(ResultField, const std::string &text) override { last = text; }
    std::string last;
};

void Press(benchmark::State &state)
{
    // TextToNumber and NumberToText read the separator on each call, so it is set before timing.
    SetDecimalSeparator('.');
    DefaultFields fields;
    HeldResults held;
    for (auto _ : state) {
        // held is reused across iterations; each press overwrites it.
        CalculateLinkBudget(fields, held);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(Press);

// The floor: the same press in double precision with the C library.
void NaivePress(benchmark::State &state)
{
    DefaultFields fields;
    char text[32];
    for (auto _ : state) {
        // Same inputs and order of terms as the engine's press, in double: 2400 and 10 give a path
        // loss of 120.05.
        const double f = std::strtod(fields.Text(Edit1).c_str(), nullptr);
        const double d = std::strtod(fields.Text(Edit2).c_str(), nullptr);
        const double pathLoss = 20 * std::log10(f) + 20 * std::log10(d) + 32.45;
        const double c1 = std::strtod(fields.Text(TxtConnectors1).c_str(), nullptr) * 0.25;
        const double c2 = std::strtod(fields.Text(TxtConnectors2).c_str(), nullptr) * 0.25;
        const double p1 = std::strtod(fields.Text(TxtTX).c_str(), nullptr);
        const double g1 = std::strtod(fields.Text(TxtGain1).c_str(), nullptr);
        const double g2 = std::strtod(fields.Text(TxtGain2).c_str(), nullptr);
        // Site 1 with defaults: 20 + 24 - 120.05 + 24 - 0.25 - 0.25 = -52.55, written "-53".
        std::snprintf(text, sizeof text, "%.0f", p1 + g1 - pathLoss + g2 - c1 - c2);
        fields.SetText(TxtSignal1, text);
        const double p2 = std::strtod(fields.Text(TxtTX2).c_str(), nullptr);
        std::snprintf(text, sizeof text, "%.0f", p2 + g2 - pathLoss + g1 - c1 - c2);
        fields.SetText(TxtSignal2, text);
        benchmark::DoNotOptimize(fields.last);
    }
}
BENCHMARK(NaivePress);

void ReadText(benchmark::State &state)
{
    SetDecimalSeparator('.');
    // A sign, a separator and an exponent each take their own path through the reader.
    const std::string texts[] = {"2400", "10", "-74", "2.5", "1E16"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextToNumber(texts[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(ReadText);

void WriteText(benchmark::State &state)
{
    SetDecimalSeparator('.');
    // 0 returns "0" early; 2400 and -53 are plain digits; 9999999999999927 is at least 10^15 and
    // is cut to 15 significant digits with an E; the last is at least 10^18 and so is first
    // divided by ten.
    const ext::Extended values[] = {ext::FromInt64(-53), ext::FromInt64(0), ext::FromInt64(2400),
                                    ext::FromInt64(9999999999999927), ext::FromInt64(-9223372036854775807)};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberToText(values[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(WriteText);

// Frequencies and distances as a press meets them.
template <class Logarithm>
void Logarithms(benchmark::State &state, Logarithm logarithm)
{
    SetDecimalSeparator('.');
    std::vector<ext::Extended> arguments;
    // Parsed once, before timing, so only the logarithm is measured.
    for (const char *text : {"2400", "10", "17555", "1.03", "5800", "2.5", "900", "0.5"})
        arguments.push_back(TextToNumber(text));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(logarithm(arguments[i]));
        i = (i + 1) % arguments.size();
    }
}

// Both take the same eight arguments, so the two timings compare directly.
void Logarithm(benchmark::State &state) { Logarithms(state, ext::Log10Extended); }
// The same arguments the MPFR way, as every call went before the fast path.
void LogarithmZivLoop(benchmark::State &state) { Logarithms(state, ext::logarithm::ZivLoop); }
BENCHMARK(Logarithm);
BENCHMARK(LogarithmZivLoop);

// 16,384 operand pairs of every magnitude the press meets, in cache.
struct Operands {
    std::vector<ext::Extended> a, b;
    Operands()
    {
        // A fixed seed, so that every run times the same operands.
        std::mt19937_64 random(42);
        for (int i = 0; i < 16384; ++i) {
            const std::uint64_t x = random();
            const std::uint64_t y = random();
            const std::uint64_t e = random();
            // Each significand has its top bit set, so every value is normal; the exponent field
            // runs from 16343 to 16422, magnitudes from 2^-40 to below 2^40. a is always positive;
            // b takes its sign from bit 31 of e and its exponent from other bits.
            a.push_back(ext::FromBits(std::uint16_t(16383 - 40 + e % 80), x | (std::uint64_t(1) << 63)));
            b.push_back(ext::FromBits(std::uint16_t((16383 - 40 + (e >> 8) % 80) | (e >> 16 & 0x8000)), y | (std::uint64_t(1) << 63)));
        }
    }
};
const Operands &SharedOperands()
{
    // Built once, on the first call, and shared by every binary benchmark here.
    static const Operands operands;
    return operands;
}

template <class Operation>
void Binary(benchmark::State &state, Operation operation)
{
    const Operands &o = SharedOperands();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation(o.a[i], o.b[i]));
        // 16384 is a power of two, so the mask wraps the index like % 16384.
        i = (i + 1) & 16383;
    }
}

void Add(benchmark::State &state) { Binary(state, ext::Add); }
void Mul(benchmark::State &state) { Binary(state, ext::Mul); }
void Div(benchmark::State &state) { Binary(state, ext::QuietDiv); }
// The second operand is ignored for one-argument steps.
void ToDouble(benchmark::State &state) { Binary(state, [](ext::Extended a, ext::Extended) { return ext::ToDouble(a); }); }
void RoundToInt64(benchmark::State &state)
{
    Binary(state, [](ext::Extended a, ext::Extended) { return ext::RoundToInt64(a); });
}
BENCHMARK(Add);
BENCHMARK(Mul);
BENCHMARK(Div);
BENCHMARK(ToDouble);
BENCHMARK(RoundToInt64);

#if defined(__x86_64__)
// The previous form of the engine, for comparison only: each checked step
// one x87 instruction between fnclex and fnstsw, the text reader in native
// long double, the logarithm by MPFR alone, the same writer.
namespace x87 {

// Lays the x86 80-bit format out by hand: the significand in bytes 0 to 7, sign and exponent in
// bytes 8 and 9; the padding stays zero.
long double Native(ext::Extended x)
{
    long double out = 0;
    std::memcpy(&out, &x.significand, 8);
    std::memcpy(reinterpret_cast<char *>(&out) + 8, &x.signExponent, 2);
    return out;
}

ext::Extended Portable(long double x)
{
    ext::Extended out;
    std::memcpy(&out.significand, &x, 8);
    std::memcpy(&out.signExponent, reinterpret_cast<const char *>(&x) + 8, 2);
    return out;
}

// Kept out of line so that the checked steps stay short; the flags are cleared before the abort.
[[noreturn, gnu::noinline]] void Fault()
{
    asm volatile("fnclex");
    std::abort(); // the benchmark's operands never fault
}

inline long double Checked(long double value, unsigned short status)
{
    // 0x0D holds the x87 invalid, zero-divide and overflow flags; denormal, underflow and
    // precision results pass.
    if (status & 0x0D) [[unlikely]]
        Fault();
    return value;
}

long double Add(long double a, long double b)
{
    unsigned short status;
    // fnclex first, so that fnstsw reports only this fadd; a sits on top of the stack ("t"), b
    // just below ("u").
    asm volatile("fnclex\n\tfadd %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
    return Checked(a, status);
}

long double Sub(long double a, long double b)
{
    unsigned short status;
    asm volatile("fnclex\n\tfsub %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
    return Checked(a, status);
}

long double Mul(long double a, long double b)
{
    unsigned short status;
    asm volatile("fnclex\n\tfmul %%st(1), %%st\n\tfnstsw %1" : "=t"(a), "=m"(status) : "0"(a), "u"(b));
    return Checked(a, status);
}

double ToDouble(long double x)
{
    double result;
    unsigned short status;
    // fstl stores the top as a double without popping; the status shows an overflow or invalid
    // result of the narrowing.
    asm volatile("fnclex\n\tfstl %0\n\tfnstsw %1" : "=m"(result), "=m"(status) : "t"(x));
    Checked(0, status);
    return result;
}

std::int64_t RoundToInt64(long double x)
{
    long long result;
    unsigned short status;
    // fistpll pops the stack, hence the "st" clobber, and rounds by the x87's rounding mode.
    asm volatile("fnclex\n\tfistpll %0\n\tfnstsw %1" : "=m"(result), "=m"(status) : "t"(x) : "st");
    Checked(0, status);
    return result;
}

// Takes only '.', no exponent, and never throws: reading stops at the first character it does not
// know.
long double ReadText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long double mantissa = 0;
    int fraction = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        mantissa = mantissa * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction)
            mantissa = mantissa * 10 + (text[i] - '0');
    // The digits are read as a whole number, then scaled: "2.5" gives 25 / 10.
    mantissa = fraction ? mantissa / Native(conversions_detail::PowerOfTen(fraction))
                        : mantissa * Native(conversions_detail::PowerOfTen(0));
    // The arithmetic above is unchecked, so its flags are cleared before the next checked step.
    asm volatile("fnclex");
    return negative ? -mantissa : mantissa;
}

void Press(LinkFields &fields, HeldResults &held)
{
    const auto read = [&](InputField field) { return ReadText(fields.Text(field)); };
    const auto log10 = [](long double x) { return Native(ext::logarithm::ZivLoop(Portable(x))); };
    const long double f = read(Edit1);
    const long double frequencyTerm = Add(Mul(20, log10(f)), 0x81CCCCCCCCCCCCCDp-58L);
    const long double d = read(Edit2);
    // PathLoss is rounded to double here, and the signals below subtract that double.
    held.PathLoss = ToDouble(Add(Mul(20, log10(d)), frequencyTerm));
    held.ConnectorLoss1 = ToDouble(Mul(read(TxtConnectors1), 0.25L));
    held.ConnectorLoss2 = ToDouble(Mul(read(TxtConnectors2), 0.25L));
    const auto signal = [&](InputField power, InputField sending, InputField receiving) {
        const long double p = read(power);
        const long double gs = read(sending);
        // The same order as the engine: p + gs - pathLoss + gr - c1 - c2, each step checked.
        const long double sum = Sub(Add(p, gs), held.PathLoss);
        const long double gr = read(receiving);
        return Sub(Sub(Add(sum, gr), held.ConnectorLoss1), held.ConnectorLoss2);
    };
    // Rounded to an integer and written by the engine's own NumberToText, so only the arithmetic
    // differs.
    fields.SetText(TxtSignal1, NumberToText(ext::FromInt64(RoundToInt64(signal(TxtTX, TxtGain1, TxtGain2)))));
    fields.SetText(TxtSignal2, NumberToText(ext::FromInt64(RoundToInt64(signal(TxtTX2, TxtGain2, TxtGain1)))));
}

} // namespace x87

void X87Press(benchmark::State &state)
{
    SetDecimalSeparator('.');
    DefaultFields fields;
    HeldResults held;
    for (auto _ : state) {
        x87::Press(fields, held);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(X87Press);

template <class Operation>
void X87Binary(benchmark::State &state, Operation operation)
{
    const Operands &o = SharedOperands();
    // Converted before timing, so only the x87 operation is measured.
    std::vector<long double> a, b;
    for (std::size_t i = 0; i < o.a.size(); ++i) {
        a.push_back(x87::Native(o.a[i]));
        b.push_back(x87::Native(o.b[i]));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation(a[i], b[i]));
        i = (i + 1) & 16383;
    }
}

void X87Add(benchmark::State &state) { X87Binary(state, x87::Add); }
void X87Mul(benchmark::State &state) { X87Binary(state, x87::Mul); }
void X87Div(benchmark::State &state)
{
    X87Binary(state, [](long double a, long double b) {
        // volatile makes the division happen and its result be stored on every iteration.
        volatile long double q = a / b; // the previous quiet division: native, unchecked
        return (long double)q;
    });
}
void X87ToDouble(benchmark::State &state)
{
    X87Binary(state, [](long double a, long double) { return x87::ToDouble(a); });
}
void X87RoundToInt64(benchmark::State &state)
{
    X87Binary(state, [](long double a, long double) { return x87::RoundToInt64(a); });
}
BENCHMARK(X87Add);
BENCHMARK(X87Mul);
BENCHMARK(X87Div);
BENCHMARK(X87ToDouble);
BENCHMARK(X87RoundToInt64);
#endif

} // namespace

int main(int argc, char **argv)
{
    // The first logarithm of the process, before anything has warmed up:
    // no table is built at start, and MPFR is not reached.
    const ext::Extended x = ext::FromInt64(2400);
    // Timed before benchmark::Initialize, so this call is the process's first logarithm.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ext::Log10Extended(x));
    const auto first = std::chrono::steady_clock::now() - start;
    std::printf("First Log10Extended of the process: %.0f ns\n",
                std::chrono::duration<double, std::nano>(first).count());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
