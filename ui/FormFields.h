// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "LinkBudget.h"

class SingleLineEdit;
class TForm1;

// The calculation's view of the window: field texts as UTF-8 bytes, so that
// a failure message quotes the field exactly.
class FormFields final : public LinkFields {
public:
    explicit FormFields(TForm1 &form) : form_(form) {}

    std::string Text(InputField field) override;
    // Leaves a field that already holds the text untouched: no change
    // notification, and its selection and undo history stay.
    void SetText(ResultField field, const std::string &text) override;

private:
    TForm1 &form_;
};

// The edit field that stands for a field of the calculation.
SingleLineEdit *FieldControl(const TForm1 &form, InputField field);
SingleLineEdit *FieldControl(const TForm1 &form, ResultField field);
