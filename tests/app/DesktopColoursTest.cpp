// SPDX-License-Identifier: GPL-3.0-or-later
// The user's colours in the real program, from the desktop's settings:
// ctest runs it on no desktop, on GNOME with a dark GTK theme and on Plasma
// with a dark colour scheme, and names the face, field and text colours it
// expects in PELLOMAR_EXPECT_COLOURS ("face,base,text"). On Plasma with a
// kdeglobals of its own (PELLOMAR_KDEGLOBALS), the window follows the
// scheme as it is written anew while the program runs; on GNOME with a
// portal of the test's own (PELLOMAR_FAKE_PORTAL), the portal's colour scheme
// as it announces a change.

#include "ShellFixture.h"
#include "Unit1.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSaveFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "SingleLineEdit.h"

class DesktopColoursTest : public QObject {
    Q_OBJECT

private slots:
    void windowTakesTheDesktopsColours();
    void windowFollowsAPlasmaSchemeWrittenAnew_data();
    void windowFollowsAPlasmaSchemeWrittenAnew();
    void windowFollowsTheColourSchemeThePortalAnnounces_data();
    void windowFollowsTheColourSchemeThePortalAnnounces();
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

// A scheme as kdeglobals holds it, in one colour per role.
QByteArray Kdeglobals(const char *window, const char *view, const char *text)
{
    return QByteArray("[Colors:Button]\nBackgroundNormal=") + window + "\nForegroundNormal=" + text +
           "\n[Colors:Window]\nBackgroundNormal=" + window + "\nForegroundNormal=" + text +
           "\n[Colors:View]\nBackgroundNormal=" + view + "\nForegroundNormal=" + text + "\n";
}

void DesktopColoursTest::windowFollowsAPlasmaSchemeWrittenAnew_data()
{
    QTest::addColumn<bool>("renamedOver");
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("credit");
    // Each row's scheme differs from the one before, so none passes by the
    // one it starts from.
    QTest::newRow("light, renamed over the file as KDE writes it")
        << true << Kdeglobals("239,240,241", "252,252,252", "35,38,41") << "#eff0f1" << "#fcfcfc" << "#000000";
    QTest::newRow("dark, written in place")
        << false << Kdeglobals("20,30,40", "10,10,10", "250,250,250") << "#141e28" << "#0a0a0a" << "#fafafa";
}

void DesktopColoursTest::windowFollowsAPlasmaSchemeWrittenAnew()
{
    const QString path = qEnvironmentVariable("PELLOMAR_KDEGLOBALS");
    if (path.isEmpty())
        QSKIP("no kdeglobals of the test's own");
    QFETCH(bool, renamedOver);
    QFETCH(QByteArray, scheme);
    QFETCH(QString, face);
    QFETCH(QString, base);
    QFETCH(QString, credit);

    if (renamedOver) {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scheme);
        QVERIFY(file.commit());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(scheme);
    }
    QTRY_COMPARE(Form1->palette().color(QPalette::Window).name(), face);
    QCOMPARE(Form1->TxtTX->palette().color(QPalette::Base).name(), base);
    QCOMPARE(Form1->Label19->palette().color(QPalette::WindowText).name(), credit);
}

void DesktopColoursTest::windowFollowsTheColourSchemeThePortalAnnounces_data()
{
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("credit");
    // From the light start to dark and back.
    QTest::newRow("prefers dark") << 1u << "#323232" << "#f0f0f0";
    QTest::newRow("no preference") << 0u << "#efefef" << "#000000";
}

void DesktopColoursTest::windowFollowsTheColourSchemeThePortalAnnounces()
{
    if (qEnvironmentVariableIsEmpty("PELLOMAR_FAKE_PORTAL"))
        QSKIP("no portal of the test's own");
    QFETCH(uint, scheme);
    QFETCH(QString, face);
    QFETCH(QString, credit);

    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("test.FakePortal"),
                                                      QStringLiteral("SetColorScheme"));
    set << scheme;
    QCOMPARE(QDBusConnection::sessionBus().call(set).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(Form1->palette().color(QPalette::Window).name(), face);
    QCOMPARE(Form1->Label19->palette().color(QPalette::WindowText).name(), credit);
}

int main(int argc, char **argv)
{
    DesktopColoursTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "DesktopColoursTest.moc"
