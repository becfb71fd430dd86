// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextField.h"

#include "DropDownComboBox.h"
#include "SingleLineEdit.h"

// Checks for a DropDownComboBox first and returns its Editor(); otherwise qobject_cast gives the
// control itself as a SingleLineEdit, or nullptr.
SingleLineEdit *TextFieldOf(QWidget *control)
{
    if (auto *combo = dynamic_cast<DropDownComboBox *>(control))
        return combo->Editor();
    return qobject_cast<SingleLineEdit *>(control);
}
