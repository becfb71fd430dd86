// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainIcon.h"

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// The design on a 255-unit square.
constexpr double kDesign = 255.0;
constexpr int kBars = 5;
constexpr double kBarWidth = 31.0;
constexpr double kGap = 11.0;
constexpr double kBaseline = 178.0;   // the bars stand on it
constexpr double kHeights[kBars] = {42.0, 70.0, 98.0, 126.0, 154.0};
constexpr double kReflectionGap = 4.0;
constexpr double kReflectionDepth = 52.0;

const QColor kTop(0x5c, 0xe6, 0xda);      // light turquoise
const QColor kBottom(0x17, 0xa8, 0x9e);   // deep turquoise

} // namespace

QImage DrawMainIcon(int size)
{
    // The bars on transparency, so that the icon shows its own shape on a
    // dark panel or dock as on a light one.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, size > 32);
    painter.setPen(Qt::NoPen);

    // Bars on whole pixels at small sizes, where half pixels only blur.
    const double scale = size / kDesign;
    const bool snap = size <= 48;
    auto px = [&](double units) { return snap ? std::round(units * scale) : units * scale; };
    const double barWidth = std::max(1.0, px(kBarWidth));
    const double gap = std::max(1.0, px(kGap));
    const double total = kBars * barWidth + (kBars - 1) * gap;
    const double left = snap ? std::floor((size - total) / 2) : (size - total) / 2;
    const double baseline = px(kBaseline);

    for (int i = 0; i < kBars; ++i) {
        const double x = left + i * (barWidth + gap);
        const double height = std::max(1.0, px(kHeights[i]));
        const QRectF bar(x, baseline - height, barWidth, height);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0.0, kTop);
        fill.setColorAt(1.0, kBottom);
        painter.setBrush(fill);
        painter.drawRect(bar);

        // The reflection: the bar mirrored below the baseline, fading out.
        const double top = baseline + std::max(1.0, px(kReflectionGap));
        const double depth = std::min(height, px(kReflectionDepth));
        if (depth < 1.0)
            continue;
        const QRectF mirror(x, top, barWidth, depth);
        QLinearGradient fade(mirror.topLeft(), mirror.bottomLeft());
        QColor start = kBottom;
        start.setAlphaF(0.28);
        QColor end = kBottom;
        end.setAlphaF(0.0);
        fade.setColorAt(0.0, start);
        fade.setColorAt(1.0, end);
        painter.setBrush(fade);
        painter.drawRect(mirror);
    }
    painter.end();
    return image;
}

namespace {

class MainIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->drawImage(rect, DrawMainIcon(qMin(rect.width(), rect.height())));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(DrawMainIcon(qMax(1, qMin(size.width(), size.height()))));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    // The one size the window system is given; it scales it to what it shows.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(MainIconSize, MainIconSize)};
    }

    QIconEngine *clone() const override { return new MainIconEngine; }
    QString key() const override { return QStringLiteral("MAINICON"); }
};

} // namespace

QIcon MainIcon()
{
    return QIcon(new MainIconEngine);
}
