// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QPointer>

class QFrame;
class QStyleOptionComboBox;
class SingleLineEdit;

// An editable drop-down box, as on the classic platform: its text field is a
// SingleLineEdit, and its list drops down even when it is empty (by its
// arrow, Alt+Down or F4), where Qt shows nothing for an empty list. The box
// keeps the focus and hands its keys to the field, as Qt's editable box does
// with its line edit; Qt's own editable mode is not used, since it needs a
// QLineEdit. No Q_OBJECT: it stays a QComboBox to the meta-object system.
class DropDownComboBox : public QComboBox {
public:
    explicit DropDownComboBox(QWidget *parent = nullptr);

    SingleLineEdit *Editor() const { return editor_; }

    void showPopup() override;
    void hidePopup() override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    QStyleOptionComboBox EditableOption() const;
    void PlaceEditor();

    SingleLineEdit *editor_;
    QPointer<QFrame> emptyList_;
};
