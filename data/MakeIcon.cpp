// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon (MainIcon.cpp) as PNG files for the desktop.
//
//   MakeIcon OUTDIR SIZE...
// writes OUTDIR/MAINICON.png (255 x 255, the program's own icon) and
// OUTDIR/<SIZE>x<SIZE>.png for each size (the desktop theme's sizes).

#include "MainIcon.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

// 8-bit RGBA: the icon's shape on transparency.
bool Write(const QImage &image, const QString &path)
{
    if (image.convertToFormat(QImage::Format_RGBA8888).save(path, "PNG"))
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
    if (!Write(DrawMainIcon(MainIconSize), out.filePath(QStringLiteral("MAINICON.png"))))
        return 1;
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "MakeIcon: bad size %s\n", argv[i]);
            return 2;
        }
        if (!Write(DrawMainIcon(size), out.filePath(QStringLiteral("%1x%1.png").arg(size))))
            return 1;
    }
    return 0;
}
