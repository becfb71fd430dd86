// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFields.h"

#include <iterator>

#include "SingleLineEdit.h"
#include "Unit1.h"

namespace {

// Pairs a field of the calculation with a pointer to the TForm1 member that holds its edit.
template <typename Field>
struct FieldRow {
    Field field;
    SingleLineEdit *TForm1::*control;
};

// The calculation's fields and the window's members, row i for field i.
constexpr FieldRow<InputField> kInputControls[] = {
    {InputField::Edit1, &TForm1::Edit1},
    {InputField::Edit2, &TForm1::Edit2},
    {InputField::TxtTX, &TForm1::TxtTX},
    {InputField::TxtGain1, &TForm1::TxtGain1},
    {InputField::TxtConnectors1, &TForm1::TxtConnectors1},
    {InputField::TxtTX2, &TForm1::TxtTX2},
    {InputField::TxtGain2, &TForm1::TxtGain2},
    {InputField::TxtConnectors2, &TForm1::TxtConnectors2},
};
constexpr FieldRow<ResultField> kResultControls[] = {
    {ResultField::TxtSignal1, &TForm1::TxtSignal1},
    {ResultField::TxtSignal2, &TForm1::TxtSignal2},
};

// Checks that row i holds the field whose index is i. For example, InputField::Edit2 must sit in
// row 1 if IndexOf gives it 1, so that FieldControl can index the table directly.
template <typename Field, std::size_t N>
constexpr bool RowsInFieldOrder(const FieldRow<Field> (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (IndexOf(rows[i].field) != i)
            return false;
    return true;
}
// The input table must also have exactly one row per input field. The result table is checked only
// for its order.
static_assert(std::size(kInputControls) == kInputFieldCount && RowsInFieldOrder(kInputControls));
static_assert(RowsInFieldOrder(kResultControls));

} // namespace

SingleLineEdit *FieldControl(const TForm1 &form, InputField field)
{
    return form.*kInputControls[IndexOf(field)].control;
}

SingleLineEdit *FieldControl(const TForm1 &form, ResultField field)
{
    return form.*kResultControls[IndexOf(field)].control;
}

std::string FormFields::Text(InputField field)
{
    // Returns the field's text as UTF-8 bytes.
    return FieldControl(form_, field)->text().toUtf8().toStdString();
}

void FormFields::SetText(ResultField field, const std::string &text)
{
    SingleLineEdit *edit = FieldControl(form_, field);
    // The size is passed explicitly, so every byte of the string is converted, zero bytes
    // included.
    const QString newText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (edit->text() != newText)
        edit->setText(newText);
}
