#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "LinkBudget.h"

namespace {

// The default texts of the window, looked up the way a window would.
class DefaultFields : public LinkFields {
public:
    std::string Text(std::string_view name) override
    {
        if (name == "Edit1")
            return "2400";
        if (name == "Edit2")
            return "10";
        if (name == "TxtTX" || name == "TxtTX2")
            return "20";
        if (name == "TxtGain1" || name == "TxtGain2")
            return "24";
        return "1";
    }
    void SetText(std::string_view, const std::string &text) override { last = text; }
    std::string last;
};

void Press(benchmark::State &state)
{
    ext::InitFloatingPointEnvironment();
    SetDecimalSeparator('.');
    DefaultFields fields;
    HeldResults held;
    for (auto _ : state) {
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
        const double f = std::strtod(fields.Text("Edit1").c_str(), nullptr);
        const double d = std::strtod(fields.Text("Edit2").c_str(), nullptr);
        const double pathLoss = 20 * std::log10(f) + 20 * std::log10(d) + 32.45;
        const double c1 = std::strtod(fields.Text("TxtConnectors1").c_str(), nullptr) * 0.25;
        const double c2 = std::strtod(fields.Text("TxtConnectors2").c_str(), nullptr) * 0.25;
        const double p1 = std::strtod(fields.Text("TxtTX").c_str(), nullptr);
        const double g1 = std::strtod(fields.Text("TxtGain1").c_str(), nullptr);
        const double g2 = std::strtod(fields.Text("TxtGain2").c_str(), nullptr);
        std::snprintf(text, sizeof text, "%.0f", p1 + g1 - pathLoss + g2 - c1 - c2);
        fields.SetText("TxtSignal1", text);
        const double p2 = std::strtod(fields.Text("TxtTX2").c_str(), nullptr);
        std::snprintf(text, sizeof text, "%.0f", p2 + g2 - pathLoss + g1 - c1 - c2);
        fields.SetText("TxtSignal2", text);
        benchmark::DoNotOptimize(fields.last);
    }
}
BENCHMARK(NaivePress);

void ReadText(benchmark::State &state)
{
    SetDecimalSeparator('.');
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
    const ext::Extended values[] = {-53, 0, 2400, 9999999999999927, -9223372036854775807};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberToText(values[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(WriteText);

void Logarithm(benchmark::State &state)
{
    const ext::Extended arguments[] = {2400, 10, 17555, 1.03L, 5800, 2.5L, 900, 0.5L};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ext::Log10Extended(arguments[i]));
        i = (i + 1) % 8;
    }
}
BENCHMARK(Logarithm);

} // namespace

BENCHMARK_MAIN();
