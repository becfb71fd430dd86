// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server with a window manager: mapping, the
// window manager's view of the frame, fonts as X renders them, activation.
#include <QApplication>
#include <QPalette>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

#include "ShownForm.h"
#include "SingleLineEdit.h"
#include "Unit1.h"

namespace {

// Asks the xprop tool for one property of the window's X window and returns its output line,
// trimmed, for callers to compare whole or search, as in `_NET_WM_NAME(UTF8_STRING) = "..."`.
// winId() gives the native id and creates the native window if there is none yet.
QString X11Property(const QWidget &window, const char *property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(property)});
    // Blocks until xprop exits or Qt's default 30 second wait runs out; the output is read only
    // after that.
    xprop.waitForFinished();
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// Reads the client area's size from xwininfo's report, which lists it on lines such as "Width:
// 387" and "Height: 353"; the window manager's frame is not part of it.
QSize X11ClientSize(const QWidget &window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    xwininfo.waitForFinished();
    // A default QSize is (-1, -1), so a line missing from the report leaves that side at -1 and
    // the comparison fails.
    QSize size;
    for (const QString &line : QString::fromUtf8(xwininfo.readAllStandardOutput()).split(u'\n')) {
        const QString field = line.trimmed();
        // mid(6) and mid(7) drop the "Width:" and "Height:" labels and keep the number after them.
        if (field.startsWith(u"Width:"))
            size.setWidth(field.mid(6).toInt());
        else if (field.startsWith(u"Height:"))
            size.setHeight(field.mid(7).toInt());
    }
    return size;
}

} // namespace

// Needs a real X server: each test reads the window through X tools or the screen, and
// initTestCase stops the run on any other platform.
class Form1OnX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The screenshot test reads this style's etched group-box frame and button edges pixel by
        // pixel.
        QApplication::setStyle(QStringLiteral("Windows"));
        // Under offscreen or Wayland there is no X window id for xprop and xwininfo to query.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void maps_data();
    void maps();
    void labelsOverlapNoOtherControl();
    void focusReturnsWhenActivatedAgain_data();
    void focusReturnsWhenActivatedAgain();
    void screenshot();
};

void Form1OnX11Test::maps_data()
{
    QTest::addColumn<bool>("applicationIcon");
    QTest::newRow("without an application icon") << false;
    QTest::newRow("with an application icon") << true;
}

void Form1OnX11Test::maps()
{
    QFETCH(bool, applicationIcon);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkCyan);
    // The application icon outlives each row, so every row sets it again; an empty QIcon removes
    // the icon the previous row set.
    QApplication::setWindowIcon(applicationIcon ? QIcon(pixmap) : QIcon());

    auto form = ShownForm();
    QVERIFY(form);
    // The exact xprop line checks both the UTF8_STRING type and the title.
    QCOMPARE(X11Property(*form, "_NET_WM_NAME"), QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Pellomar\""));
    // The client area must keep the design size exactly; the frame is added around it.
    QCOMPARE(X11ClientSize(*form), QSize(387, 353));
    // No icon of its own: the title bar shows the application's.
    if (applicationIcon)
        QVERIFY(X11Property(*form, "_NET_WM_ICON").contains(u"Icon (32 x 32)"));

    // What the window manager offers for the frame.
    const QString actions = X11Property(*form, "_NET_WM_ALLOWED_ACTIONS");
    // Each check prints the whole action list on failure. The window manager offers minimize and
    // close but neither maximize nor resize, which fits the fixed minimum and maximum size and the
    // missing maximize hint that Form1Test::window checks.
    QVERIFY2(actions.contains(u"_NET_WM_ACTION_MINIMIZE"), qPrintable(actions));
    QVERIFY2(actions.contains(u"_NET_WM_ACTION_CLOSE"), qPrintable(actions));
    QVERIFY2(!actions.contains(u"_NET_WM_ACTION_MAXIMIZE"), qPrintable(actions));
    QVERIFY2(!actions.contains(u"_NET_WM_ACTION_RESIZE"), qPrintable(actions));

    // Once the window is shown and mapped, Button1 holds the focus and is the default button.
    QCOMPARE(FocusName(), QStringLiteral("Button1"));
    QVERIFY(form->Button1->isDefault());
}

// Compares each label's rectangle with every sibling widget under the same parent, using the label
// sizes that X-rendered fonts give.
void Form1OnX11Test::labelsOverlapNoOtherControl()
{
    auto form = ShownForm();
    QVERIFY(form);
    // findChildren searches the whole tree, so this also covers the labels inside both group
    // boxes.
    for (const QLabel *label : form->findChildren<QLabel *>()) {
        for (const QObject *object : label->parent()->children()) {
            const auto *sibling = qobject_cast<const QWidget *>(object);
            // Geometry is in parent coordinates, so only siblings can be compared. Non-widgets,
            // the label itself and child windows, whose geometry is on screen, are skipped.
            if (!sibling || sibling == label || sibling->isWindow())
                continue;
            QVERIFY2(!label->geometry().intersects(sibling->geometry()),
                     qPrintable(label->objectName() + QStringLiteral(" overlaps ") + sibling->objectName()));
        }
    }
}

void Form1OnX11Test::focusReturnsWhenActivatedAgain_data()
{
    // One row each for the button, a text field, a combo box and a group box.
    QTest::addColumn<QString>("control");
    QTest::newRow("Button1") << "Button1";
    QTest::newRow("TxtGain2") << "TxtGain2";
    QTest::newRow("CmbCabType1") << "CmbCabType1";
    QTest::newRow("GroupBox1") << "GroupBox1";
}

void Form1OnX11Test::focusReturnsWhenActivatedAgain()
{
    QFETCH(QString, control);

    auto form = ShownForm();
    QVERIFY(form);
    // Tab focus reason, as if the user had tabbed there.
    form->findChild<QWidget *>(control)->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusName(), control);

    // A second top-level window takes the activation away from the form. On X this depends on the
    // window manager granting it, so the test waits for it.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Checks that the form really lost activation before it is activated again.
    QVERIFY(!form->isActiveWindow());

    // Activating the form again must give the focus back to the control that had it, not to the
    // first control in the tab order.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(FocusName(), control);
    // Button1 is the default button only while it holds the focus. For the other three rows it
    // must stay non-default after reactivation.
    QCOMPARE(form->Button1->isDefault(), control == u"Button1");
}

void Form1OnX11Test::screenshot()
{
    auto form = ShownForm();
    QVERIFY(form);

    // Both the offscreen render and the screen grab are converted to RGB32, because QImage
    // equality also needs the same format.
    const QImage client = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab() renders only the client area, so its size is the design size, without the frame.
    QCOMPARE(client.size(), QSize(387, 353));

    // The etched frame line 5 px below the group box's top, past the caption.
    const QPalette &palette = form->palette();
    // GroupBox1's parent is the form, so this point is in the same coordinates as the grabbed
    // image.
    const QPoint frameLine = form->GroupBox1->geometry().topLeft() + QPoint(60, 5);
    // Three rows in one column: the window colour above the line, then the dark line, then the
    // light line under it.
    QCOMPARE(client.pixelColor(frameLine - QPoint(0, 1)).name(), palette.color(QPalette::Window).name());
    QCOMPARE(client.pixelColor(frameLine).name(), palette.color(QPalette::Dark).name());
    QCOMPARE(client.pixelColor(frameLine + QPoint(0, 1)).name(), palette.color(QPalette::Light).name());

    // The X server shows the window as it draws itself, inside a frame of
    // the window manager's.
    const QRect frame = form->frameGeometry();
    // For a top-level widget, geometry() is the client area and frameGeometry() adds the window
    // manager's decoration. A taller frame shows that a title bar was added.
    const QRect inside = form->geometry();
    QVERIFY(frame.contains(inside) && frame.height() > inside.height());
    // Window id 0 grabs the screen itself, cut to the client area's screen rectangle, so this is
    // what X actually shows.
    const auto onScreen = [&] {
        return form->screen()->grabWindow(0, inside.x(), inside.y(), inside.width(), inside.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Retries until the server shows what the widget drew, since mapping and painting on screen
    // happen asynchronously.
    QTRY_VERIFY(onScreen() == client);

    // Button1's top edge: the default button's dark outline while it has the
    // focus, the bevel's light edge when the focus has moved on.
    const QPoint buttonTop = form->Button1->geometry().topLeft() + QPoint(40, 0);
    // At first Button1 has the focus and is the default button, so its top edge shows the dark
    // outline.
    QCOMPARE(client.pixelColor(buttonTop).name(), palette.color(QPalette::Shadow).name());
    // Tab moves the focus off Button1, and it stops being the default.
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    // The offscreen render must change at once; the screen then catches up, which the retrying
    // comparison waits for.
    QCOMPARE(form->grab().toImage().pixelColor(buttonTop).name(), palette.color(QPalette::Light).name());
    QTRY_COMPARE(onScreen().pixelColor(buttonTop).name(), palette.color(QPalette::Light).name());
}

QTEST_MAIN(Form1OnX11Test)
#include "Form1OnX11Test.moc"
