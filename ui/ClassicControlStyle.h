// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The window system's classic look where Qt's Windows style draws it
// otherwise, for the controls that it is set on:
//  - a group box's frame line lies at half the text height less one pixel
//    (Qt: at half the height);
//  - an auto-default push button fills its whole rectangle unless it is the
//    default one, which gets the dark outline with the bevel inside it (Qt
//    keeps the bevel a pixel inside its edges either way);
//  - a push button's light top and left edges stay lighter than its face,
//    also where the palette's button colour is almost white: its face is
//    then the window's.
class ClassicControlStyle final : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
