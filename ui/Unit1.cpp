// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <QPushButton>

#include "FixedFrame.h"
#include "FormAccessibility.h"
#include "FormFields.h"
#include "FormLayout.h"
#include "HandlerGuard.h"
#include "KeysAndFocusFilter.h"

TForm1 *Form1 = nullptr;
HeldResults HeldLosses;

TForm1::TForm1(QWidget *parent)
    // A fixed frame with system menu, minimise and close; no maximise.
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pellomar"));
    // The layout reads left to right in every language, also where Qt's
    // translation makes the application right to left: the controls take
    // their direction from the window.
    setLayoutDirection(Qt::LeftToRight);
    // The window font first, so that the controls are made in it rather
    // than laid out in the default font and changed over.
    setFont(WindowFont(logicalDpiY()));
    CreateControls(*this);
    LayOutForm(*this);
    new KeysAndFocusFilter(*this);
    KeepNormalState(WindowFor(*this));

    connect(Button1, &QPushButton::clicked, this, [this] { GuardHandler(Button1, [this] { Button1Click(Button1); }); });
}

void TForm1::Button1Click(QObject * /*Sender*/)
{
    FormFields fields(*this);
    CalculateLinkBudget(fields, HeldLosses);
}
