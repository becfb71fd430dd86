// SPDX-License-Identifier: GPL-3.0-or-later
// The user's colours in the real program, from the desktop's settings:
// ctest runs it on no desktop, on GNOME with a dark GTK theme and on Plasma
// with a dark colour scheme, and names the face, field and text colours it
// expects in PELLOMAR_EXPECT_COLOURS ("face,base,text").

#include "ShellFixture.h"
#include "Unit1.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "SingleLineEdit.h"

class DesktopColoursTest : public QObject {
    Q_OBJECT

private slots:
    void windowTakesTheDesktopsColours();
};

void DesktopColoursTest::windowTakesTheDesktopsColours()
{
    const QStringList expected = qEnvironmentVariable("PELLOMAR_EXPECT_COLOURS").split(QLatin1Char(','));
    QCOMPARE(expected.size(), 3);
    const QColor face(expected[0]), base(expected[1]), text(expected[2]);

    QCOMPARE(Form1->palette().color(QPalette::Window).name(), face.name());
    QCOMPARE(Form1->GroupBox2->palette().color(QPalette::Window).name(), face.name());
    QCOMPARE(Form1->Label3->palette().color(QPalette::WindowText).name(), text.name());
    QCOMPARE(Form1->TxtTX->palette().color(QPalette::Base).name(), base.name());
    QCOMPARE(Form1->TxtTX->palette().color(QPalette::Text).name(), text.name());
    // Black reads on a light face only.
    const bool light = face.lightness() > 128;
    QCOMPARE(Form1->Label19->palette().color(QPalette::WindowText).name(),
             light ? QStringLiteral("#000000") : text.name());
}

int main(int argc, char **argv)
{
    DesktopColoursTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "DesktopColoursTest.moc"
