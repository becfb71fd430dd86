// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "Logarithm.h"
#include "ModelBridge.h"
#include "TestBits.h"
#include "TestShare.h"

// The logarithm's fast path: its constants derived again with MPFR, its
// error measured against MPFR at 256 bits, how often it falls back to the
// Ziv loop, and that a forced fallback gives the same bits.

namespace {

using ext::Extended;
namespace lg = ext::logarithm;

constexpr std::uint64_t kLead = std::uint64_t(1) << 63;

// The nearest integer to v * 2^bits as 128-bit two's complement.
lg::Fixed128 Rounded(const mpfr_t v, int bits)
{
    mpfr_t scaled;
    mpfr_init2(scaled, 400);
    mpfr_mul_2si(scaled, v, bits, MPFR_RNDN);
    mpz_t whole, modulus, part;
    mpz_inits(whole, modulus, part, nullptr);
    mpfr_get_z(whole, scaled, MPFR_RNDN);
    mpz_ui_pow_ui(modulus, 2, 128);
    mpz_mod(whole, whole, modulus);
    mpz_tdiv_q_2exp(part, whole, 64);
    const lg::Fixed128 out{mpz_get_ui(part), (mpz_tdiv_r_2exp(part, whole, 64), mpz_get_ui(part))};
    mpz_clears(whole, modulus, part, nullptr);
    mpfr_clear(scaled);
    return out;
}

TEST(LogarithmConstants, AreWhatMpfrGives)
{
    mpfr_t v, ln2;
    mpfr_inits2(400, v, ln2, static_cast<mpfr_ptr>(nullptr));

    const auto table = lg::LogOfReciprocals();
    ASSERT_EQ(table.size(), std::size_t(lg::kLastIndex - lg::kFirstIndex + 1));
    for (int k = lg::kFirstIndex; k <= lg::kLastIndex; ++k) {
        // r_k: 2^24 / (k + 1/2) * 256 to the nearest integer, 1 next to 1.
        const std::uint32_t expected = k == 255 || k == 256 ? 1u << 24 : std::uint32_t(std::lround(std::ldexp(1, 33) / (2 * k + 1)));
        EXPECT_EQ(lg::Reciprocal(k), expected) << k;
        mpfr_set_ui_2exp(v, lg::Reciprocal(k), -24, MPFR_RNDN);
        mpfr_log2(v, v, MPFR_RNDN);
        mpfr_neg(v, v, MPFR_RNDN);
        const lg::Fixed128 t = Rounded(v, 127);
        EXPECT_EQ(table[std::size_t(k - lg::kFirstIndex)].high, t.high) << k;
        EXPECT_EQ(table[std::size_t(k - lg::kFirstIndex)].low, t.low) << k;
    }

    mpfr_const_log2(ln2, MPFR_RNDN);
    const auto series = lg::SeriesCoefficients();
    for (int n = 1; n <= int(series.size()); ++n) {
        mpfr_set_si(v, n % 2 ? 1 : -1, MPFR_RNDN);
        mpfr_div_ui(v, v, unsigned(n), MPFR_RNDN);
        mpfr_div(v, v, ln2, MPFR_RNDN);
        const lg::Fixed128 c = Rounded(v, 126);
        EXPECT_EQ(series[std::size_t(n - 1)].high, c.high) << n;
        EXPECT_EQ(series[std::size_t(n - 1)].low, c.low) << n;
    }

    mpfr_clears(v, ln2, static_cast<mpfr_ptr>(nullptr));

    // y = kLog10Of2 * 2^-65
    EXPECT_EQ(ExtendedBits(ToEngine(model::Log10Of2())), ExtendedBits(ext::FromBits(0x3FFD, lg::kLog10Of2)));
}

// Arguments from every region the reduction treats apart: the whole range,
// next to 1 on both sides, denormals, the largest values, the edges of the
// table's intervals and of the halving at 1.5, and typical inputs. Never a
// power of two. Each draw is its own statement.
class Arguments {
public:
    explicit Arguments(std::uint64_t firstState) : random_(firstState) {}

    Extended Next()
    {
        const std::uint64_t kind = random_() % 8;
        const std::uint64_t bits = random_();
        const std::uint64_t small = random_() % (std::uint64_t(1) << 20) + 1;
        const std::uint64_t exponentDraw = random_();
        Extended x;
        switch (kind) {
        case 0: x = ext::FromBits(std::uint16_t(1 + exponentDraw % 0x7FFE), bits | kLead); break;
        case 1: x = ext::FromBits(0x3FFF, kLead + small); break;         // just above 1
        case 2: x = ext::FromBits(0x3FFE, ~std::uint64_t(0) - small + 1); break; // just below 1
        case 3: x = ext::FromBits(0, bits >> (exponentDraw % 63) >> 1); break;   // denormal
        case 4: x = ext::FromBits(std::uint16_t(0x7FFE - exponentDraw % 4), bits | kLead); break;
        case 5: { // next to k / 256 and to 1.5, for e = -1, 0, 1 and farther
            const std::uint64_t k = 256 + bits % 256;
            const std::uint64_t m = (k << 55) + (bits >> 63 ? small : -small);
            const int e = int(exponentDraw % 8) - 3;
            x = ext::FromBits(std::uint16_t(16383 + e), m | kLead);
            break;
        }
        case 6: x = ext::FromInt64(std::int64_t(1 + bits % 1000000)); break; // typical whole values
        default: x = ext::FromBits(std::uint16_t(16383 - 40 + exponentDraw % 80), bits | kLead); break;
        }
        if (ext::IsZero(x) || (x.significand & (x.significand - 1)) == 0)
            x.significand |= 3; // no zero, no power of two
        return x;
    }

    // Each argument takes four draws.
    void Skip(long arguments) { random_.discard(4 * static_cast<unsigned long long>(arguments)); }

private:
    std::mt19937_64 random_;
};

// |approximation - exact| / |exact| as its base-2 logarithm, the exact
// y * log2(x) from the test model.
double Log2Error(Extended x)
{
    const lg::Approximation a = lg::Approximate(x);
    return model::Log10RelativeError(ToModel(x), {a.negative, a.exponent, a.high, a.low});
}

// The bound the rounding test assumes must hold with a bit to spare, over
// ten million arguments. Minutes of MPFR: the arguments are cut into parts,
// each an entry of its own in ctest, and a part takes the very arguments
// that it would take in a run in one piece.
class WorstError : public ::testing::TestWithParam<int> {};
constexpr int kWorstErrorParts = PELLOMAR_WORST_ERROR_PARTS; // from the build, which makes an entry of each

TEST_P(WorstError, IsBelowHalfTheBound)
{
    const long count = MpfrHeavyShare(10'000'000);
    const long first = count * GetParam() / kWorstErrorParts;
    const long last = count * (GetParam() + 1) / kWorstErrorParts;
    constexpr int kThreads = 2;
    std::vector<double> worst(kThreads, -1000);
    std::vector<std::uint64_t> worstBits(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes the arguments t, t + kThreads, ...: those of
            // them before the part's first are skipped.
            Arguments arguments(0x4C4F47 + std::uint64_t(t));
            const long before = first > t ? (first - t + kThreads - 1) / kThreads : 0;
            arguments.Skip(before);
            for (long i = t + before * kThreads; i < last; i += kThreads) {
                const Extended x = arguments.Next();
                const double error = Log2Error(x);
                if (error > worst[std::size_t(t)]) {
                    worst[std::size_t(t)] = error;
                    worstBits[std::size_t(t)] = x.significand;
                }
            }
            mpfr_free_cache();
        });
    for (std::thread &thread : threads)
        thread.join();
    const double maximum = *std::max_element(worst.begin(), worst.end());
    std::printf("worst relative error of the approximation over arguments %ld to %ld of %ld: 2^%.2f (bound 2^-%d)\n",
                first, last - 1, count, maximum, lg::kErrorBits);
    RecordProperty("worst_log2_relative_error", std::to_string(maximum));
    EXPECT_LT(maximum, -(lg::kErrorBits + 1));
}

INSTANTIATE_TEST_SUITE_P(LogarithmFastPath, WorstError, ::testing::Range(0, kWorstErrorParts));

// Both shares should be far below one in a million.
TEST(LogarithmFastPath, FallsBackAlmostNever)
{
    Arguments arguments(0x46414C4C);
    const long count = Share(10'000'000);
    long fallbacks = 0;
    for (long i = 0; i < count; ++i)
        fallbacks += !lg::Fast(arguments.Next()).has_value();

    SetDecimalSeparator('.');
    long typical = 0, typicalFallbacks = 0;
    for (int whole = 1; whole <= 100000; whole += 1)
        for (const char *fraction : {"", ".5", ".25", ".125"}) {
            const Extended value = TextToNumber(std::to_string(whole) + fraction);
            ++typical;
            typicalFallbacks += !lg::Fast(value).has_value();
        }
    for (int hundredths = 1; hundredths <= 200000; ++hundredths) {
        const Extended value = TextToNumber(std::to_string(hundredths / 100) + "." + std::to_string(100 + hundredths % 100).substr(1));
        ++typical;
        typicalFallbacks += !lg::Fast(value).has_value();
    }
    std::printf("fallbacks: %ld of %ld random arguments, %ld of %ld typical frequencies and distances\n", fallbacks,
                count, typicalFallbacks, typical);
    RecordProperty("fallbacks", std::to_string(fallbacks) + " of " + std::to_string(count));
    RecordProperty("typical_fallbacks", std::to_string(typicalFallbacks) + " of " + std::to_string(typical));
    EXPECT_LT(fallbacks * 1'000'000, count);
    EXPECT_LT(typicalFallbacks * 1'000'000, typical);
}

// With a made-up bound every argument goes the Ziv loop's way, and the bits
// are the same; powers of two take their exact path either way.
TEST(LogarithmFastPath, AForcedFallbackGivesTheSameBits)
{
    Arguments arguments(0x464F524345);
    int mismatches = 0;
    for (int i = 0; i < int(Share(20'000)); ++i) {
        const Extended x = arguments.Next();
        ASSERT_FALSE(lg::Fast(x, ~std::uint64_t(0)).has_value());
        const std::string fast = ExtendedBits(ext::Log10Extended(x));
        const std::string slow = ExtendedBits(lg::Log10WithMargin(x, ~std::uint64_t(0)));
        if (fast != slow && ++mismatches <= 10)
            ADD_FAILURE() << ExtendedBits(x) << ": " << fast << " against the Ziv loop's " << slow;
    }
    for (int power = -16445; power <= 16383; power += 7) {
        const Extended x = power < -16382 ? ext::FromBits(0, std::uint64_t(1) << (power + 16445))
                                          : ext::FromBits(std::uint16_t(16383 + power), kLead);
        EXPECT_EQ(ExtendedBits(ext::Log10Extended(x)), ExtendedBits(lg::ZivLoop(x))) << power;
    }
}

} // namespace
