// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeysAndFocusFilter.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "FormLayout.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"

namespace {

bool SelectsAllOnFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    case Qt::MouseFocusReason:
        // A left click places the caret, a middle click pastes at the
        // pointer; a right click selects like Tab.
        return !(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton));
    default:
        // The window or a popup gives the focus back to the field that had it.
        return false;
    }
}

bool IsEnter(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// 0 for no arrow key, else +1 (Right, Down) or -1 (Left, Up).
int ArrowStep(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        return 1;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return -1;
    default:
        return 0;
    }
}

// Moves the focus from a control to the next or previous visible, enabled
// control of the same parent in the tab list, labels left out.
void MoveFocusAmongSiblings(QWidget *from, bool forward)
{
    QWidget *const parent = from->parentWidget();
    QWidget *candidate = from;
    // The focus chain is the window's tab list; it is a ring.
    for (;;) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == from)
            return;
        if (candidate->parentWidget() == parent && !candidate->isWindow() && !qobject_cast<QLabel *>(candidate) &&
            candidate->isVisible() && candidate->isEnabled())
            break;
    }
    candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

KeysAndFocusFilter::KeysAndFocusFilter(TForm1 &form) : QObject(&form), form_(form)
{
    form.installEventFilter(this);
    form.Button1->installEventFilter(this);
    form.GroupBox1->installEventFilter(this);
    form.GroupBox2->installEventFilter(this);
    for (SingleLineEdit *edit : form.findChildren<SingleLineEdit *>()) {
        if (!qobject_cast<QComboBox *>(edit->parent()))
            edit->installEventFilter(this);
    }
    // The combo box keeps the focus itself and hands it to its field.
    form.CmbCabType1->installEventFilter(this);
    form.CmbCabType2->installEventFilter(this);
}

bool KeysAndFocusFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Keys that a group box's children leave unhandled come up to it too.
        const bool arrowTarget = widget && widget->hasFocus() &&
                                 (watched == form_.Button1 || qobject_cast<QGroupBox *>(watched));
        if (arrowTarget) {
            if (const int step = ArrowStep(key)) {
                if (!(key.modifiers() & Qt::AltModifier))
                    MoveFocusAmongSiblings(widget, step > 0);
                return true;
            }
        }
        if (watched == form_.Button1 && IsEnter(key))
            return (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
        break;
    }
    case QEvent::FocusIn:
        // A QGroupBox hands the focus on to its first child; here it keeps
        // it, so that the arrow keys can move on from the group box.
        if (qobject_cast<QGroupBox *>(watched))
            return true;
        if (SelectsAllOnFocus(static_cast<QFocusEvent *>(event)->reason())) {
            if (SingleLineEdit *edit = TextFieldOf(qobject_cast<QWidget *>(watched)))
                edit->selectAll();
        }
        break;
    // The form's palette follows the application's, whether the form is a
    // window or sits in a frame of the program's own (which Qt's
    // ApplicationPaletteChange, sent to windows only, would miss).
    case QEvent::PaletteChange:
        if (watched == &form_)
            ApplyPalettes(form_);
        break;
    default:
        break;
    }
    return false;
}
