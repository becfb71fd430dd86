// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassicControlStyle.h"

#include "FormLayout.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The least step between the light 3-D edge and the face it lights that
// reads as an edge: the classic look's own, white on a face of 240, is
// 1.14:1.
constexpr double kVisibleEdge = 1.12;

bool EdgeShows(const QColor &edge, const QColor &face)
{
    return edge.lightness() > face.lightness() && ContrastRatio(edge, face) >= kVisibleEdge;
}

// The palette a button's bevel is drawn in: its own, unless its face is so
// light that no edge can be lighter. Then the bevel takes the window's face,
// or where that is as light, the window's face darkened just enough for the
// edge to show.
QPalette BevelPalette(QPalette palette)
{
    const QColor edge = palette.color(QPalette::Light);
    const QColor button = palette.color(QPalette::Button);
    if (EdgeShows(edge, button) || button.lightness() < 128)
        return palette;
    const QColor window = palette.color(QPalette::Window);
    QColor face = window;
    for (int factor = 101; !EdgeShows(edge, face) && factor <= 150; ++factor)
        face = window.darker(factor);
    palette.setColor(QPalette::Button, face);
    return palette;
}

} // namespace

void ButtonEdgeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == PE_PanelButtonCommand) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            QStyleOptionButton bevel = *button;
            bevel.palette = BevelPalette(button->palette);
            QProxyStyle::drawPrimitive(element, &bevel, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect ClassicControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                          SubControl part, const QWidget *widget) const
{
    QRect rect = ButtonEdgeStyle::subControlRect(control, option, part, widget);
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
            ButtonEdgeStyle::drawControl(element, &bevel, painter, widget);
            return;
        }
    }
    ButtonEdgeStyle::drawControl(element, option, painter, widget);
}

namespace {

template <typename Style>
Style *NewOverApplicationStyle(QObject &owner)
{
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    if (!base)
        return nullptr;
    auto *style = new Style(base);
    style->setParent(&owner);
    return style;
}

} // namespace

ClassicControlStyle *NewClassicControlStyle(QObject &owner)
{
    return NewOverApplicationStyle<ClassicControlStyle>(owner);
}

ButtonEdgeStyle *NewButtonEdgeStyle(QObject &owner)
{
    return NewOverApplicationStyle<ButtonEdgeStyle>(owner);
}
