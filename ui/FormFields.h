// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "LinkBudget.h"

class SingleLineEdit;
class TForm1;

// The calculation's view of the window: field texts by control name, as
// UTF-8 bytes, so that a failure message quotes the field exactly.
class FormFields final : public LinkFields {
public:
    explicit FormFields(TForm1 &form) : form_(form) {}

    std::string Text(std::string_view fieldName) override;
    // Leaves a field that already holds the text untouched: no change
    // notification, and its selection and undo history stay.
    void SetText(std::string_view fieldName, const std::string &text) override;

private:
    SingleLineEdit *Field(std::string_view fieldName) const;

    TForm1 &form_;
};
