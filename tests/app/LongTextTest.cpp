// SPDX-License-Identifier: GPL-3.0-or-later
// A field with millions of characters in it keeps the window answering:
// every action on it (paste, typing, moving, selecting, copying, undoing, the
// context menu, the press with its error box) takes a small part of a second,
// with a screen reader's accessibility bridge on as well as without it.

#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "SingleLineEdit.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// A sanitizer build runs the same code several times slower; its bounds
// grow by this factor.
#ifdef PELLOMAR_SANITIZE
constexpr int kSlowdown = 8;
#else
constexpr int kSlowdown = 1;
#endif

// How long one action took, from its input to the window painted again.
qint64 Timed(const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    QCoreApplication::processEvents();
    Form1->repaint();
    return timer.elapsed();
}

} // namespace

// One action, which must answer within the bound.
#define ANSWERS(what, ...)                                                                                   \
    do {                                                                                                     \
        const qint64 ms = Timed([&] { __VA_ARGS__; });                                                       \
        QVERIFY2(ms < bound, qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1StringView(what)).arg(ms))); \
    } while (false)

class LongTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Run under the accessibility bus, the bridge must really be on.
        if (qEnvironmentVariableIsSet("PELLOMAR_EXPECT_ACCESSIBILITY"))
            QVERIFY(QAccessible::isActive());
    }
    void init() { ResetWindow(); }
    void cleanup() { ResetWindow(); }

    void everyActionAnswers_data();
    void everyActionAnswers();
};

void LongTextTest::everyActionAnswers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("boundMs");
    // The window answers within 100 ms with two million characters in a
    // field, and within a second with 10 MiB.
    for (const char *field : {"Edit1", "TxtRX2", "TxtSignal1", "CmbCabType2"}) {
        QTest::newRow(qPrintable(QStringLiteral("2,000,000 characters in %1").arg(QLatin1StringView(field))))
            << QString::fromLatin1(field) << 2000000 << 100;
        QTest::newRow(qPrintable(QStringLiteral("10 MiB in %1").arg(QLatin1StringView(field))))
            << QString::fromLatin1(field) << (10 << 20) << 1000;
    }
}

void LongTextTest::everyActionAnswers()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(int, boundMs);
    const qint64 bound = qint64(boundMs) * kSlowdown;
    QWidget *control = Form1->findChild<QWidget *>(field);
    SingleLineEdit *edit = TextFieldOf(control);
    QVERIFY(edit);
    QApplication::clipboard()->setText(QString(length, u'7'));

    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(control, k, modifiers);
    };
    const QPoint middle(edit->width() / 2, edit->height() / 2);

    ANSWERS("the focus by Tab", control->setFocus(Qt::TabFocusReason));
    ANSWERS("paste", key(Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(edit->text().size(), length);
    ANSWERS("typing", QTest::keyClicks(control, QStringLiteral("8")));
    ANSWERS("Home", key(Qt::Key_Home));
    ANSWERS("Delete", key(Qt::Key_Delete));
    ANSWERS("Ctrl+Right", key(Qt::Key_Right, Qt::ControlModifier));
    ANSWERS("Shift+End", key(Qt::Key_End, Qt::ShiftModifier));
    ANSWERS("Backspace", key(Qt::Key_Backspace));
    ANSWERS("Ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier));
    ANSWERS("Ctrl+A", key(Qt::Key_A, Qt::ControlModifier));
    ANSWERS("Ctrl+C", key(Qt::Key_C, Qt::ControlModifier));
    QCOMPARE(QApplication::clipboard()->text(), edit->text());
    ANSWERS("a click", QTest::mouseClick(edit, Qt::LeftButton, {}, middle));
    ANSWERS("a double click", QTest::mouseDClick(edit, Qt::LeftButton, {}, middle));
    ANSWERS("the context menu", {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, edit->mapToGlobal(middle));
        QApplication::sendEvent(edit, &menuEvent);
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    });
    QCOMPARE(edit->text(), QString(length - 1, u'7') + u'8');
    ANSWERS("End", key(Qt::Key_End));
    ANSWERS("Tab to the next field", QTest::keyClick(Form1->windowHandle(), Qt::Key_Tab));

    // The press: only Edit1 is read, and its text fails with a box.
    Form1->Button1->setFocus(Qt::TabFocusReason);
    QElapsedTimer press;
    qint64 toBox = -1;
    qint64 repaintUnderBox = -1;
    QElapsedTimer closing;
    BoxRecorder recorder([&](ModalMessageBox &) {
        toBox = press.elapsed();
        repaintUnderBox = Timed([] {});
        closing.start();
    });
    press.start();
    ClickThroughWindow(Form1->Button1);
    const qint64 pressed = press.elapsed();
    if (field == u"Edit1") {
        QCOMPARE(recorder.Boxes().size(), 1);
        QVERIFY2(toBox < 1000 * kSlowdown, qPrintable(QStringLiteral("the box took %1 ms").arg(toBox)));
        QVERIFY2(repaintUnderBox < bound, qPrintable(QStringLiteral("a repaint under the box took %1 ms")
                                                         .arg(repaintUnderBox)));
        const qint64 closed = closing.elapsed();
        QVERIFY2(closed < bound, qPrintable(QStringLiteral("closing the box took %1 ms").arg(closed)));
    } else {
        QCOMPARE(recorder.Boxes().size(), 0);
        QCOMPARE(Form1->TxtSignal2->text(), QStringLiteral("-53"));
        QVERIFY2(pressed < bound, qPrintable(QStringLiteral("the press took %1 ms").arg(pressed)));
    }
    if (qEnvironmentVariableIsSet("PELLOMAR_PRINT_TIMES"))
        qInfo("%s: to the box or the results %lld ms", QTest::currentDataTag(), pressed);
}

int main(int argc, char **argv)
{
    LongTextTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "LongTextTest.moc"
