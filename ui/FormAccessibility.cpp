// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormAccessibility.h"

#include "Unit1.h"

#include <QAccessibleWidget>
#include <QPushButton>

#include <algorithm>

namespace {

// Qt gives a top-level widget the role of a client area ("filler"). Inside
// a frame with its own title bar, the frame is the window.
class FormAccessible final : public QAccessibleWidget {
public:
    // Qt would otherwise give the top-level form the role of a client area; the role given here is
    // only a starting value, since role() below decides at each query.
    explicit FormAccessible(QWidget *form) : QAccessibleWidget(form, QAccessible::Window) {}

    // The answer is Window while the form is a top-level widget, and Pane once it is a child, as
    // it is when TitledFrame reparents it.
    QAccessible::Role role() const override { return widget()->isWindow() ? QAccessible::Window : QAccessible::Pane; }
};

// Walks from the widget itself up through its parents and stops at null. Only buttons on the main
// window get the interface below; any other button, such as one in a message box, keeps Qt's own.
bool OnForm(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<TForm1 *>(widget))
            return true;
    return false;
}

// Qt's own button interface adds SetFocus to Press and names the window its
// click reaches as controlled by the button.
class PushButtonAccessible final : public QAccessibleWidget {
public:
    explicit PushButtonAccessible(QPushButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // Without an accessible name, the button's caption names it.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QPushButton *>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *button = static_cast<QPushButton *>(widget());
        s.pressed = button->isDown();
        // A button counts as the default either when it is set as the default, or when it is
        // auto-default and has the focus, which is when Enter presses it.
        s.defaultButton = button->isDefault() || (button->autoDefault() && button->hasFocus());
        return s;
    }

    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto all = QAccessibleWidget::relations(match);
        // Removes every relation whose flags include Controlled, whatever other flags it carries.
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const auto &relation) { return relation.second & QAccessible::Controlled; }),
                  all.end());
        return all;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Only the press action acts, and only on an enabled button. animateClick shows the press and
    // emits clicked without moving the focus.
    void doAction(const QString &action) override
    {
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QPushButton *>(widget())->animateClick();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Returning nullptr for any other object leaves it to the other installed factories or to Qt's
// defaults.
QAccessibleInterface *AccessibleFor(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<TForm1 *>(object))
        return new FormAccessible(form);
    if (auto *button = qobject_cast<QPushButton *>(object); button && OnForm(button))
        return new PushButtonAccessible(button);
    return nullptr;
}

} // namespace

void InstallFormAccessibility()
{
    QAccessible::installFactory(AccessibleFor);
}
