// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassicControlStyle.h"

#include <QStyleOption>

QRect ClassicControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                          SubControl part, const QWidget *widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control == CC_GroupBox && part == SC_GroupBoxFrame) {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (box && !box->text.isEmpty() && !(box->features & QStyleOptionFrame::Flat))
            rect.setTop(box->fontMetrics.height() / 2 - 1);
    }
    return rect;
}

void ClassicControlStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    if (element == CE_PushButtonBevel) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The base style insets the bevel for auto-default buttons only.
            QStyleOptionButton bevel = *button;
            bevel.features.setFlag(QStyleOptionButton::AutoDefaultButton,
                                   button->features.testFlag(QStyleOptionButton::DefaultButton));
            QProxyStyle::drawControl(element, &bevel, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
