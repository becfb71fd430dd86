// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "Extended.h"
#include "ModelBridge.h"
#include "OracleCases.h"
#include "TestBits.h"
#include "TestShare.h"
#include "X87.h"

// Every portable operation against the x87 instruction it stands for, on the
// boundary table and ten million random cases each: result bits and flags.

namespace {

using oracle::Operation;

constexpr int kReported = 12;

class AgainstX87 : public ::testing::TestWithParam<Operation> {};

TEST_P(AgainstX87, AgreesOnBitsAndFlags)
{
    const Operation operation = GetParam();
    oracle::CaseStream stream(operation, oracle::kFirstState);
    const long count = long(stream.BoundaryCount()) + Share(10'000'000);
    long mismatches = 0;
    const x87::Environment environment;
    for (long i = 0; i < count; ++i) {
        const oracle::Case c = stream.Next();
        const oracle::Outcome hardware = x87::Hardware(operation, c);
        const oracle::Outcome portable = oracle::Portable(operation, c);
        if (hardware != portable && ++mismatches <= kReported)
            ADD_FAILURE() << "case " << i << ": " << oracle::Describe(operation, c)
                          << "\n  x87      " << oracle::Describe(hardware) << "\n  portable " << oracle::Describe(portable);
    }
    EXPECT_EQ(mismatches, 0) << "of " << count << " cases (" << stream.BoundaryCount() << " from the boundary table)";
    RecordProperty("cases", std::to_string(count));
}

INSTANTIATE_TEST_SUITE_P(Operations, AgainstX87, ::testing::ValuesIn(oracle::kOperations),
                         [](const auto &info) { return std::string(oracle::Name(info.param)); });

// FLDLG2 + FYL2X, the hardware's own logarithm.
long double Fyl2x(long double x)
{
    long double result;
    asm("fldlg2\n\tfxch\n\tfyl2x" : "=t"(result) : "0"(x));
    return result;
}

// How often the hardware misses the correctly rounded logarithm is a fact
// about the CPU, recorded, not asserted; what is asserted is that the
// engine's result is the correctly rounded one wherever the two differ.
TEST(Fyl2x, MissesAreRecordedAndTheEngineStaysCorrectlyRounded)
{
    std::mt19937_64 random(oracle::kFirstState);
    const int count = int(Share(20'000));
    int misses = 0;
    const x87::Environment environment;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t significand = random() | (std::uint64_t(1) << 63);
        const std::uint64_t exponent = random() % 40;
        const ext::Extended x = ext::FromBits(std::uint16_t(16383 + exponent), significand);
        const ext::Extended engine = ext::Log10Extended(x);
        const ext::Extended hardware = x87::Portable(Fyl2x(x87::Native(x)));
        if (engine == hardware)
            continue;
        ++misses;
        EXPECT_EQ(ExtendedBits(engine), ExtendedBits(ToEngine(model::Log10Extended(ToModel(x)).value))) << ExtendedBits(x);
    }
    std::printf("FYL2X differs from the correctly rounded logarithm for %d of %d arguments in [1, 2^40)\n", misses, count);
    RecordProperty("fyl2x_misses", std::to_string(misses) + " of " + std::to_string(count));
}

} // namespace
