// SPDX-License-Identifier: GPL-3.0-or-later
// A field with millions of characters in it keeps the window answering:
// every action on it (paste, typing, moving, selecting, copying, undoing, the
// context menu, the press with its error box) takes a small part of a second,
// with a screen reader's accessibility bridge on as well as without it.

#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace {

// How much slower the build runs than the real program (a sanitizer build,
// an emulator); the bounds grow by this factor.
#ifdef PELLOMAR_TIMING_SLOWDOWN
constexpr int kSlowdown = PELLOMAR_TIMING_SLOWDOWN;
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
    void screenReadersReadTheFieldAndHearOnlyWhatChanged();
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

namespace {

struct HeardChange {
    QAccessible::Event type;
    int position;
    QString removed;
    QString inserted;
};
QList<HeardChange> heardChanges;

void HearChange(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextInserted) {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        heardChanges.append({event->type(), insert->changePosition(), {}, insert->textInserted()});
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        heardChanges.append({event->type(), remove->changePosition(), remove->textRemoved(), {}});
    } else if (event->type() == QAccessible::TextUpdated) {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        heardChanges.append({event->type(), update->changePosition(), update->textRemoved(), update->textInserted()});
    }
}

} // namespace

// A screen reader reads a field as editable text, and a change tells it the
// changed characters only, not the whole of a long text each time. Only with
// the bridge on: without it no event is made.
void LongTextTest::screenReadersReadTheFieldAndHearOnlyWhatChanged()
{
    if (!QAccessible::isActive())
        QSKIP("the accessibility bridge is off");
    SingleLineEdit *edit = Form1->TxtRX2;
    edit->setFocus(Qt::MouseFocusReason);
    const qsizetype length = 1 << 20;
    const QString text(length, u'7');
    edit->setText(text);

    // The events come here instead of going to the bridge.
    QAccessible::installUpdateHandler(HearChange);
    const auto quiet = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        heardChanges.clear();
    });
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QVERIFY(field->state().editable);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("RX Sensitivity"));
    QCOMPARE(field->text(QAccessible::Value), text);
    QAccessibleTextInterface *reader = field->textInterface();
    QVERIFY(reader);
    QCOMPARE(reader->characterCount(), int(length));
    QCOMPARE(reader->cursorPosition(), int(length));
    int start = -1;
    int end = -1;
    QCOMPARE(reader->textAtOffset(5, QAccessible::CharBoundary, &start, &end), QStringLiteral("7"));
    QCOMPARE(std::pair(start, end), std::pair(5, 6));

    QTest::keyClicks(edit, QStringLiteral("8"));
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->setText(QStringLiteral("-74") + text.mid(3) + u'8');
    QCOMPARE(heardChanges.size(), 3);
    QCOMPARE(heardChanges[0].type, QAccessible::TextInserted);
    QCOMPARE(heardChanges[0].position, int(length));
    QCOMPARE(heardChanges[0].inserted, QStringLiteral("8"));
    QCOMPARE(heardChanges[1].type, QAccessible::TextRemoved);
    QCOMPARE(heardChanges[1].position, 2);
    QCOMPARE(heardChanges[1].removed, QStringLiteral("7"));
    QCOMPARE(heardChanges[2].type, QAccessible::TextUpdated);
    QCOMPARE(heardChanges[2].position, 0);
    QCOMPARE(heardChanges[2].removed, QStringLiteral("77"));
    QCOMPARE(heardChanges[2].inserted, QStringLiteral("-74"));

    field->editableTextInterface()->insertText(0, QStringLiteral("1"));
    QCOMPARE(edit->text().left(4), QStringLiteral("1-74"));

    // A combo box's value is the text of its field, its one child.
    SingleLineEdit *boxField = TextFieldOf(Form1->CmbCabType1);
    boxField->setText(QStringLiteral("RG58"));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(Form1->CmbCabType1);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::ComboBox);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Cable Type"));
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("RG58"));
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(box->child(0)->object(), boxField);
    QCOMPARE(box->child(0)->parent()->object(), Form1->CmbCabType1);
}

int main(int argc, char **argv)
{
    LongTextTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "LongTextTest.moc"
