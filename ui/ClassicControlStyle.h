// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// A push button's light top and left 3-D edges kept lighter than its face,
// also where the palette's button colour is almost white (Breeze's 252,
// under a white edge): the bevel is then drawn on the window's face, as the
// classic look has one face for windows and buttons.
class ButtonEdgeStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};

// The window system's classic look where Qt's Windows style draws it
// otherwise, for the controls that it is set on:
//  - a group box's frame line lies at half the text height less one pixel
//    (Qt: at half the height);
//  - an auto-default push button fills its whole rectangle unless it is the
//    default one, which gets the dark outline with the bevel inside it (Qt
//    keeps the bevel a pixel inside its edges either way);
//  - a push button's light edges stay visible, as ButtonEdgeStyle keeps them.
class ClassicControlStyle final : public ButtonEdgeStyle {
    Q_OBJECT

public:
    using ButtonEdgeStyle::ButtonEdgeStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

// Each over a second instance of the application's style, owned by `owner`;
// nullptr where the style cannot be made again by its name.
ClassicControlStyle *NewClassicControlStyle(QObject &owner);
ButtonEdgeStyle *NewButtonEdgeStyle(QObject &owner);
