#include "LinkBudget.h"

#include "Conversions.h"
#include "Extended.h"

namespace {

using ext::Extended;

constexpr Extended kLogFactor = 20;
// The nearest extended value to 32.45: exponent 0x4004, significand 0x81CCCCCCCCCCCCCD.
constexpr Extended kFreeSpaceConstant = 0x81CCCCCCCCCCCCCDp-58L;
constexpr Extended kLossPerConnector = 0.25;

Extended Read(LinkFields &fields, std::string_view name)
{
    return TextToNumber(fields.Text(name));
}

} // namespace

void CalculateLinkBudget(LinkFields &fields, HeldResults &held)
{
    using namespace ext;

    // 1-2: the frequency term, 32.45 included, is rounded before the
    // distance term joins it.
    const Extended f = Read(fields, "Edit1");
    const Extended frequencyTerm = Add(Mul(kLogFactor, Log10Extended(f)), kFreeSpaceConstant);

    // 3-4
    const Extended d = Read(fields, "Edit2");
    held.PathLoss = ToDouble(Add(Mul(kLogFactor, Log10Extended(d)), frequencyTerm));

    // 5-6
    const Extended c1 = Read(fields, "TxtConnectors1");
    held.ConnectorLoss1 = ToDouble(Mul(c1, kLossPerConnector));
    const Extended c2 = Read(fields, "TxtConnectors2");
    held.ConnectorLoss2 = ToDouble(Mul(c2, kLossPerConnector));

    // 7-9: the sums use the losses as held in double.
    const Extended p1 = Read(fields, "TxtTX");
    const Extended g1 = Read(fields, "TxtGain1");
    Extended s1 = Sub(Add(p1, g1), held.PathLoss);
    const Extended g2 = Read(fields, "TxtGain2");
    s1 = Sub(Sub(Add(s1, g2), held.ConnectorLoss1), held.ConnectorLoss2);
    fields.SetText("TxtSignal1", NumberToText(RoundToInt64(s1)));

    // 10-12: the same with the sites' roles swapped; both gains are read again.
    const Extended p2 = Read(fields, "TxtTX2");
    const Extended g2Again = Read(fields, "TxtGain2");
    Extended s2 = Sub(Add(p2, g2Again), held.PathLoss);
    const Extended g1Again = Read(fields, "TxtGain1");
    s2 = Sub(Sub(Add(s2, g1Again), held.ConnectorLoss1), held.ConnectorLoss2);
    fields.SetText("TxtSignal2", NumberToText(RoundToInt64(s2)));
}
