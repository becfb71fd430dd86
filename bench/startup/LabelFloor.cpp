// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's floor: the least a Qt Widgets program that shows a window does.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Pellomar"));
    label.show();
    return application.exec();
}
