// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

// The colour that most pixels of `rect` in `image` have: a face as drawn.
inline QColor CommonestColour(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return QColor(commonest);
}

// Where two images of one size differ: how many pixels, and the rectangle
// that holds them all (empty where none differ).
struct PixelDifference {
    int count = 0;
    QRect where;
};

inline PixelDifference DifferingPixels(const QImage &a, const QImage &b)
{
    PixelDifference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++difference.count;
                difference.where |= QRect(x, y, 1, 1);
            }
        }
    }
    return difference;
}
