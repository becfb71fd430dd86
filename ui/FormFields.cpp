// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFields.h"

#include <stdexcept>

#include "FormLayout.h"
#include "SingleLineEdit.h"
#include "Unit1.h"

std::string FormFields::Text(std::string_view fieldName)
{
    return Field(fieldName)->text().toUtf8().toStdString();
}

void FormFields::SetText(std::string_view fieldName, const std::string &text)
{
    SingleLineEdit *field = Field(fieldName);
    const QString newText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (field->text() != newText)
        field->setText(newText);
}

// The calculation reads and writes edit fields only.
SingleLineEdit *FormFields::Field(std::string_view fieldName) const
{
    auto *edit = qobject_cast<SingleLineEdit *>(ControlNamed(form_, fieldName));
    if (!edit)
        throw std::invalid_argument("no edit field named " + std::string(fieldName));
    return edit;
}
