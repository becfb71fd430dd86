// Draws the program's icon: five turquoise bars rising from left to right,
// a faint reflection below them, on white, with no transparency.
//
//   MakeIcon OUTDIR SIZE...
// writes OUTDIR/MAINICON.png (255 x 255, the program's own icon) and
// OUTDIR/<SIZE>x<SIZE>.png for each size (the desktop theme's sizes).

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

QImage Draw(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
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
    // 24 bits a pixel, no alpha channel: the white belongs to the icon.
    return image.convertToFormat(QImage::Format_RGB888);
}

bool Write(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "MakeIcon: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: MakeIcon OUTDIR SIZE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    if (!Write(Draw(255), out.filePath(QStringLiteral("MAINICON.png"))))
        return 1;
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "MakeIcon: bad size %s\n", argv[i]);
            return 2;
        }
        if (!Write(Draw(size), out.filePath(QStringLiteral("%1x%1.png").arg(size))))
            return 1;
    }
    return 0;
}
