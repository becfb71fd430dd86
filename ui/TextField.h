// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class SingleLineEdit;

// The text field of an edit field or of a combo box; nullptr for any other
// control.
SingleLineEdit *TextFieldOf(QWidget *control);
