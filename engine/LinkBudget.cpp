// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkBudget.h"

#include "Conversions.h"
#include "Extended.h"

namespace {

using ext::Extended;

// 20 and 0.25 exactly; 32.45 as its nearest extended value.
constexpr Extended kLogFactor = ext::FromBits(0x4003, 0xA000000000000000);
constexpr Extended kFreeSpaceConstant = ext::FromBits(0x4004, 0x81CCCCCCCCCCCCCD);
constexpr Extended kLossPerConnector = ext::FromBits(0x3FFD, 0x8000000000000000);

Extended Read(LinkInputs &fields, InputField field)
{
    return TextToNumber(fields.Text(field));
}

// The signal at the receiving site: the sending site's power plus its gain,
// less the path loss, plus the receiving site's gain, less Site 1's and then
// Site 2's connector loss. Each step is one rounding; the losses are the
// values held in double.
Extended SignalSum(LinkInputs &fields, InputField power, InputField sendingGain, InputField receivingGain,
                   const HeldResults &held)
{
    using namespace ext;
    const Extended p = Read(fields, power);
    const Extended gs = Read(fields, sendingGain);
    const Extended sum = Sub(Add(p, gs), FromDouble(held.PathLoss));
    const Extended gr = Read(fields, receivingGain);
    return Sub(Sub(Add(sum, gr), FromDouble(held.ConnectorLoss1)), FromDouble(held.ConnectorLoss2));
}

// Steps 1 to 12; `write` takes each rounded signal where the window writes
// its field, so both entry points share every step.
template <typename Write>
void Press(LinkInputs &fields, HeldResults &held, Write write)
{
    using namespace ext;

    // The frequency term, 32.45 included, is rounded before the distance
    // term joins it; another grouping can change the last bit.
    const Extended f = Read(fields, InputField::Edit1);
    const Extended frequencyTerm = Add(Mul(kLogFactor, Log10Extended(f)), kFreeSpaceConstant);

    // A fault while storing a held value leaves the previous one.
    const Extended d = Read(fields, InputField::Edit2);
    held.PathLoss = ToDouble(Add(Mul(kLogFactor, Log10Extended(d)), frequencyTerm));

    const Extended c1 = Read(fields, InputField::TxtConnectors1);
    held.ConnectorLoss1 = ToDouble(Mul(c1, kLossPerConnector));
    const Extended c2 = Read(fields, InputField::TxtConnectors2);
    held.ConnectorLoss2 = ToDouble(Mul(c2, kLossPerConnector));

    // Site 1 sends. TxtGain2 is read here, so a bad receiving gain fails
    // before the first write.
    const Extended s1 = SignalSum(fields, InputField::TxtTX, InputField::TxtGain1, InputField::TxtGain2, held);
    write(ResultField::TxtSignal1, RoundToInt64(s1));

    // Site 2 sends; both gains are read and converted again.
    const Extended s2 = SignalSum(fields, InputField::TxtTX2, InputField::TxtGain2, InputField::TxtGain1, held);
    write(ResultField::TxtSignal2, RoundToInt64(s2));
}

} // namespace

void CalculateLinkBudget(LinkFields &fields, HeldResults &held)
{
    Press(fields, held, [&fields](ResultField field, std::int64_t value) {
        fields.SetText(field, NumberToText(ext::FromInt64(value)));
    });
}

void CalculateLinkSignals(LinkInputs &fields, HeldResults &held, LinkSignals &rounded)
{
    Press(fields, held, [&rounded](ResultField field, std::int64_t value) {
        (field == ResultField::TxtSignal1 ? rounded.signalAtSite2 : rounded.signalAtSite1) = value;
    });
}
