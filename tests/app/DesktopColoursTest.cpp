// SPDX-License-Identifier: GPL-3.0-or-later
// The user's colours in the real program, from the desktop's settings:
// ctest runs it on no desktop, on GNOME with a dark GTK theme and on Plasma
// with Breeze's light and dark colour schemes, and names the face, field and
// text colours it expects in PELLOMAR_EXPECT_COLOURS ("face,base,text"). On
// Plasma with a kdeglobals of its own (PELLOMAR_KDEGLOBALS), the window
// follows the scheme as it is written anew while the program runs; on GNOME
// with a portal of the test's own (PELLOMAR_FAKE_PORTAL), the portal's colour
// scheme as it announces a change.

#include "../Pixels.h"
#include "FormLayout.h"
#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSaveFile>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "SingleLineEdit.h"

class DesktopColoursTest : public QObject {
    Q_OBJECT

private slots:
    void windowTakesTheDesktopsColours();
    void windowFormAndBoxShareOneFace();
    void buttonEdgesStandOutFromTheFace();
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

namespace {


// The face colour as drawn: a pixel of the window's margin, left of and
// above every control.
QColor DrawnFace(QWidget &window)
{
    return QColor(window.grab().toImage().pixel(2, 2));
}

// A step between two colours that the eye sees at once: the classic look's
// white edge on Windows' face colour of 240 is 1.14:1.
constexpr double kVisibleStep = 1.1;

// What is wrong with a button's light 3-D edges, its top and left ones: each
// must be lighter than the face of the window around it and the button's
// own face by a visible step. Empty where nothing is.
QString ButtonEdgeFault(QAbstractButton &pushButton, QWidget &window, const QString &name)
{
    const QImage button = pushButton.grab().toImage();
    const QColor face = DrawnFace(window);
    const QColor fill = CommonestColour(button, button.rect());
    for (const bool top : {true, false}) {
        // The lightest of the outer three rows or columns, halfway along.
        QColor edge(Qt::black);
        for (int i = 0; i < 3; ++i) {
            const QColor c(top ? button.pixel(button.width() / 2, i) : button.pixel(i, button.height() / 2));
            if (c.lightness() > edge.lightness())
                edge = c;
        }
        if (edge.lightness() <= face.lightness() || ContrastRatio(edge, face) < kVisibleStep ||
            edge.lightness() <= fill.lightness() || ContrastRatio(edge, fill) < kVisibleStep)
            return QStringLiteral("%1 edge %2 of the %3, on the face %4 and the button's %5")
                .arg(top ? "top" : "left", edge.name(), name, face.name(), fill.name());
    }
    return QString();
}

} // namespace

// The main window, its form and the error box have one face colour, the
// palette's window colour, as the desktop's own windows have.
void DesktopColoursTest::windowFormAndBoxShareOneFace()
{
    const QStringList expected = qEnvironmentVariable("PELLOMAR_EXPECT_COLOURS").split(QLatin1Char(','));
    QCOMPARE(expected.size(), 3);
    const QString face = QColor(expected[0]).name();
    ResetWindow();

    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), face);
    QCOMPARE(Form1->window()->palette().color(QPalette::Window).name(), face);
    QCOMPARE(DrawnFace(*Form1->window()).name(), face);
    QCOMPARE(DrawnFace(*Form1).name(), face);
    QString boxFace, boxFrameFace;
    BoxRecorder recorder([&](ModalMessageBox &box) {
        boxFace = DrawnFace(box).name();
        boxFrameFace = DrawnFace(*box.window()).name();
    });
    Form1->Edit1->setText(QStringLiteral("abc"));
    ClickThroughWindow(Form1->Button1);
    QCOMPARE(recorder.Boxes().size(), 1);
    QCOMPARE(boxFace, face);
    QCOMPARE(boxFrameFace, face);
    ResetWindow();
}


// The buttons' top and left edges, their light 3-D edges, stand out from the
// window's face around them and from the buttons' own face, whatever the
// palette's button colour: also where it is almost white (Breeze's 252).
void DesktopColoursTest::buttonEdgesStandOutFromTheFace()
{
    ResetWindow();
    QCOMPARE(Form1->Button1->isDefault(), true);
    QString fault = ButtonEdgeFault(*Form1->Button1, *Form1, QStringLiteral("default button"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    Form1->Edit1->setFocus(Qt::TabFocusReason);
    QCOMPARE(Form1->Button1->isDefault(), false);
    fault = ButtonEdgeFault(*Form1->Button1, *Form1, QStringLiteral("plain button"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    BoxRecorder recorder([&](ModalMessageBox &box) {
        if (QAbstractButton *ok = box.button(QMessageBox::Ok))
            fault = ButtonEdgeFault(*ok, box, QStringLiteral("error box's button"));
        else
            fault = QStringLiteral("no OK button");
    });
    Form1->Edit1->setText(QStringLiteral("abc"));
    ClickThroughWindow(Form1->Button1);
    QCOMPARE(recorder.Boxes().size(), 1);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    ResetWindow();
}

// A scheme as kdeglobals holds it, in one colour per role, with the buttons
// lighter than the window, as Breeze has them.
QByteArray Kdeglobals(const char *window, const char *button, const char *view, const char *text)
{
    return QByteArray("[Colors:Button]\nBackgroundNormal=") + button + "\nForegroundNormal=" + text +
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
        << true << Kdeglobals("239,240,241", "252,252,252", "255,255,255", "35,38,41") << "#eff0f1" << "#ffffff"
        << "#000000";
    QTest::newRow("dark, written in place")
        << false << Kdeglobals("20,30,40", "30,40,50", "10,10,10", "250,250,250") << "#141e28" << "#0a0a0a"
        << "#fafafa";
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
