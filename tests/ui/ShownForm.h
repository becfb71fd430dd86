// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers that the window's tests share, offscreen and on X11.

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

#include "Unit1.h"

// A new main window, shown and active; nullptr when it did not become active.
inline std::unique_ptr<TForm1> ShownForm()
{
    auto form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    return form;
}

// The name of the control with the keyboard focus.
inline QString FocusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}
