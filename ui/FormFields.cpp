#include "FormFields.h"

#include <QComboBox>
#include <QLineEdit>

#include <stdexcept>

#include "FormLayout.h"
#include "Unit1.h"

std::string FormFields::Text(std::string_view fieldName)
{
    QWidget *field = Field(fieldName);
    const QString text = qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                          : static_cast<QComboBox *>(field)->currentText();
    return text.toUtf8().toStdString();
}

void FormFields::SetText(std::string_view fieldName, const std::string &text)
{
    QWidget *field = Field(fieldName);
    const QString newText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        if (edit->text() != newText)
            edit->setText(newText);
    } else {
        auto *combo = static_cast<QComboBox *>(field);
        if (combo->currentText() != newText)
            combo->setEditText(newText);
    }
}

QWidget *FormFields::Field(std::string_view fieldName) const
{
    QWidget *control = ControlNamed(form_, fieldName);
    if (!qobject_cast<QLineEdit *>(control) && !qobject_cast<QComboBox *>(control))
        throw std::invalid_argument("no field named " + std::string(fieldName));
    return control;
}
