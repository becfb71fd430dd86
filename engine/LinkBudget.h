// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One press of the button: the link budget from the texts of eight input
// fields to the two result texts.
//
// Reads, in this order, through LinkFields::Text: Edit1, Edit2,
// TxtConnectors1, TxtConnectors2, TxtTX, TxtGain1, TxtGain2, then writes
// TxtSignal1, then reads TxtTX2, TxtGain2, TxtGain1 and writes TxtSignal2.
// Each failure leaves at its own step, before any later read or write:
//   EConvertError  a field text that is not a number, or too large
//   EZeroDivide    frequency or distance zero
//   EInvalidOp     frequency or distance below zero; a signal outside Int64
//   EOverflow      a connector loss beyond double, a sum beyond extended
// so TxtSignal1 has been written only when the failure comes after it.

// The fields of the window that a press reads and writes, each enumerator
// named as its control. Input fields are listed in the window's order (Site
// 1's power, gain and connectors before Site 2's), which front ends use to
// index their tables; the press reads them in its own order, given above.
enum class InputField { Edit1, Edit2, TxtTX, TxtGain1, TxtConnectors1, TxtTX2, TxtGain2, TxtConnectors2 };
inline constexpr std::size_t kInputFieldCount = 8;
// TxtSignal1 holds the signal at Site 2, TxtSignal2 the signal at Site 1.
enum class ResultField { TxtSignal1, TxtSignal2 };

constexpr std::size_t IndexOf(InputField field) { return static_cast<std::size_t>(field); }
constexpr std::size_t IndexOf(ResultField field) { return static_cast<std::size_t>(field); }

// The control's name, for messages and logs.
constexpr std::string_view ControlName(InputField field)
{
    switch (field) {
    case InputField::Edit1: return "Edit1";
    case InputField::Edit2: return "Edit2";
    case InputField::TxtTX: return "TxtTX";
    case InputField::TxtGain1: return "TxtGain1";
    case InputField::TxtConnectors1: return "TxtConnectors1";
    case InputField::TxtTX2: return "TxtTX2";
    case InputField::TxtGain2: return "TxtGain2";
    case InputField::TxtConnectors2: return "TxtConnectors2";
    }
    return {};
}
constexpr std::string_view ControlName(ResultField field)
{
    return field == ResultField::TxtSignal1 ? "TxtSignal1" : "TxtSignal2";
}

// The input fields as the calculation sees them.
class LinkInputs {
public:
    virtual ~LinkInputs() = default;
    // The whole current text of an input field, nothing trimmed.
    virtual std::string Text(InputField field) = 0;
};

// The window's fields as the calculation sees them.
class LinkFields : public LinkInputs {
public:
    // The new text of a result field.
    virtual void SetText(ResultField field, const std::string &text) = 0;
};

// The losses of the last press, held as doubles; the signal sums use these
// rounded values. A step that faults while storing leaves its value as it was.
struct HeldResults {
    double PathLoss = 0.0;
    double ConnectorLoss1 = 0.0;
    double ConnectorLoss2 = 0.0;
};

void CalculateLinkBudget(LinkFields &fields, HeldResults &held);

// The rounded signals of a press, before NumberToText: what a front end that
// presents whole numbers itself keeps (from 10^15 on, the text holds only
// 15 of their digits). Empty where the press stored nothing.
struct LinkSignals {
    std::optional<std::int64_t> signalAtSite2; // TxtSignal1's number
    std::optional<std::int64_t> signalAtSite1; // TxtSignal2's number
};

// The same press as CalculateLinkBudget: the same reads in the same order,
// the same held results and the same failures at the same steps; where it
// writes a result field, this stores the field's number in `rounded`
// instead. So after a failure in steps 10 to 12, signalAtSite2 is set and
// signalAtSite1 is not. `rounded` is not cleared first. (No parameter
// here is called "signals": the window's code includes this header, and
// Qt defines that word as a macro.)
void CalculateLinkSignals(LinkInputs &fields, HeldResults &held, LinkSignals &rounded);
