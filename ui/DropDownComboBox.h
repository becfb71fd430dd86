// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QPointer>

class QFrame;

// An editable drop-down box whose list drops down even when it is empty (by
// its arrow, Alt+Down or F4), as on the classic platform; Qt shows nothing
// for an empty list. Its text field is a SingleLineEdit. No Q_OBJECT: it
// stays a QComboBox to the meta-object system.
class DropDownComboBox : public QComboBox {
public:
    explicit DropDownComboBox(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

private:
    QPointer<QFrame> emptyList_;
};
