// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// The window's fields as the calculation sees them, by control name.
class LinkFields {
public:
    virtual ~LinkFields() = default;
    // The whole current text of an input field, nothing trimmed.
    virtual std::string Text(std::string_view fieldName) = 0;
    // The new text of a result field (TxtSignal1 or TxtSignal2).
    virtual void SetText(std::string_view fieldName, const std::string &text) = 0;
};

// The losses of the last press, held as doubles; the signal sums use these
// rounded values. A step that faults while storing leaves its value as it was.
struct HeldResults {
    double PathLoss = 0.0;
    double ConnectorLoss1 = 0.0;
    double ConnectorLoss2 = 0.0;
};

void CalculateLinkBudget(LinkFields &fields, HeldResults &held);
