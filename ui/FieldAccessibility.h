// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader sees of the window's fields: a SingleLineEdit as
// editable text and a DropDownComboBox as Qt's editable combo box. The
// application installs it once, before any window is made.
void InstallFieldAccessibility();
