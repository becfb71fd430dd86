// SPDX-License-Identifier: GPL-3.0-or-later
// A field with millions of characters in it keeps the window answering:
// every action on it (paste, typing, moving, selecting, copying, undoing, the
// context menu, the press with its error box) lays out and paints no more
// characters than the field's width holds, and copies no more than what it
// takes away, whatever the text's length, with a screen reader's
// accessibility bridge on as well as without it.

#include "LineEditModel.h"
#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "ShownStretch.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace {

// What one action cost, from its input to the window painted again: the
// characters laid out and painted by every field, and those their models
// copied (what a change takes away, kept for its undo).
struct Spent {
    qint64 shown = 0;
    qint64 copied = 0;
};

Spent Cost(const std::function<void()> &action)
{
    const ShownStretch::Cost before = ShownStretch::Counted();
    const qint64 copiedBefore = LineEditModel::Copied();
    action();
    QCoreApplication::processEvents();
    Form1->repaint();
    const ShownStretch::Cost after = ShownStretch::Counted();
    return {(after.laidOut - before.laidOut) + (after.painted - before.painted),
            LineEditModel::Copied() - copiedBefore};
}

// An action copies a few characters at most, beside what it takes away.
constexpr qint64 kFewCopied = 16;

} // namespace

// One action, which must cost no more than the bound, and copy no more than
// `taken` characters (what it takes away) and a few.
#define COSTS_LITTLE_TAKING(what, taken, ...)                                                                  \
    do {                                                                                                        \
        const qint64 allowed = (taken) + kFewCopied;                                                            \
        const Spent spent = Cost([&] { __VA_ARGS__; });                                                         \
        QVERIFY2(spent.shown <= bound && spent.copied <= allowed,                                               \
                 qPrintable(QStringLiteral("%1 laid out and painted %2 characters and copied %3")               \
                                .arg(QLatin1StringView(what))                                                   \
                                .arg(spent.shown)                                                               \
                                .arg(spent.copied)));                                                           \
    } while (false)
#define COSTS_LITTLE(what, ...) COSTS_LITTLE_TAKING(what, 0, __VA_ARGS__)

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

    void everyActionCostsWhatTheFieldShows_data();
    void everyActionCostsWhatTheFieldShows();
    void anUndoIsDrawnAsTheChangeItMakes();
    void screenReadersReadTheFieldAndHearOnlyWhatChanged();
};

void LongTextTest::everyActionCostsWhatTheFieldShows_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    for (const char *field : {"Edit1", "TxtRX2", "TxtSignal1", "CmbCabType2"}) {
        QTest::newRow(qPrintable(QStringLiteral("2,000,000 characters in %1").arg(QLatin1StringView(field))))
            << QString::fromLatin1(field) << 2000000;
        QTest::newRow(qPrintable(QStringLiteral("10 MiB in %1").arg(QLatin1StringView(field))))
            << QString::fromLatin1(field) << (10 << 20);
    }
}

void LongTextTest::everyActionCostsWhatTheFieldShows()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QWidget *control = Form1->findChild<QWidget *>(field);
    SingleLineEdit *edit = TextFieldOf(control);
    QVERIFY(edit);
    // A few layouts of what the field holds (a pixel is at least a
    // character) and the short texts of the other fields, per action: the
    // same for ten characters as for ten million.
    const qint64 bound = 16 * (edit->width() + 8) + 1000;
    QApplication::clipboard()->setText(QString(length, u'7'));

    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(control, k, modifiers);
    };
    const QPoint middle(edit->width() / 2, edit->height() / 2);

    COSTS_LITTLE("the focus by Tab", control->setFocus(Qt::TabFocusReason));
    // What is counted is really laid out: the paste shows a field full.
    const qsizetype replaced = edit->text().size();
    const Spent pasted = Cost([&] { key(Qt::Key_V, Qt::ControlModifier); });
    QVERIFY2(pasted.shown >= edit->width() / 8 && pasted.shown <= bound, qPrintable(QString::number(pasted.shown)));
    // It copies the text it replaced, for the undo.
    QVERIFY2(pasted.copied <= replaced + kFewCopied, qPrintable(QString::number(pasted.copied)));
    QCOMPARE(edit->text().size(), length);
    COSTS_LITTLE("typing", QTest::keyClicks(control, QStringLiteral("8")));
    COSTS_LITTLE("Home", key(Qt::Key_Home));
    COSTS_LITTLE("Delete", key(Qt::Key_Delete));
    COSTS_LITTLE("Ctrl+Right", key(Qt::Key_Right, Qt::ControlModifier));
    COSTS_LITTLE("Shift+End", key(Qt::Key_End, Qt::ShiftModifier));
    // The selection goes, and the undo step keeps it.
    COSTS_LITTLE_TAKING("Backspace", edit->selectionLength(), key(Qt::Key_Backspace));
    COSTS_LITTLE("Ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier));
    COSTS_LITTLE("Ctrl+A", key(Qt::Key_A, Qt::ControlModifier));
    COSTS_LITTLE("Ctrl+C", key(Qt::Key_C, Qt::ControlModifier));
    QCOMPARE(QApplication::clipboard()->text(), edit->text());
    COSTS_LITTLE("a click", QTest::mouseClick(edit, Qt::LeftButton, {}, middle));
    COSTS_LITTLE("a double click", QTest::mouseDClick(edit, Qt::LeftButton, {}, middle));
    COSTS_LITTLE("the context menu", {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, edit->mapToGlobal(middle));
        QApplication::sendEvent(edit, &menuEvent);
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    });
    QCOMPARE(edit->text(), QString(length - 1, u'7') + u'8');
    COSTS_LITTLE("End", key(Qt::Key_End));
    COSTS_LITTLE("Tab to the next field", QTest::keyClick(Form1->windowHandle(), Qt::Key_Tab));

    // The press: only Edit1 is read, and its text fails with a box, under
    // which the window paints again.
    Form1->Button1->setFocus(Qt::TabFocusReason);
    qint64 underBox = -1;
    BoxRecorder recorder([&](ModalMessageBox &) { underBox = Cost([] {}).shown; });
    COSTS_LITTLE("the press", ClickThroughWindow(Form1->Button1));
    if (field == u"Edit1") {
        QCOMPARE(recorder.Boxes().size(), 1);
        QVERIFY2(underBox >= 0 && underBox <= bound, qPrintable(QString::number(underBox)));
    } else {
        QCOMPARE(recorder.Boxes().size(), 0);
        QCOMPARE(Form1->TxtSignal2->text(), QStringLiteral("-53"));
    }
}

// An undo is drawn as the same change made by hand is, with a screen reader
// as without one: the field is told what changed, and not that all of it
// may have. Far into a long text of letters of two widths, where the shown
// stretch's place in the whole line is carried over from one stretch to the
// next and a guess from the average width would be off.
void LongTextTest::anUndoIsDrawnAsTheChangeItMakes()
{
    QString text;
    quint32 state = 1;
    for (int i = 0; i < 100'000; ++i) {
        state = state * 1664525U + 1013904223U;
        text += (state >> 31) != 0 ? u'W' : u'i';
    }
    QWidget window;
    auto *undone = new SingleLineEdit(&window);
    auto *typed = new SingleLineEdit(&window);
    undone->setGeometry(0, 0, 200, 21);
    typed->setGeometry(0, 30, 200, 21);
    // Neither takes the focus, which would draw it apart from the other.
    undone->setFocusPolicy(Qt::NoFocus);
    typed->setFocusPolicy(Qt::NoFocus);
    window.resize(200, 51);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (SingleLineEdit *edit : {undone, typed}) {
        edit->setText(text);
        edit->home(false);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QCOMPARE(undone->cursorPosition(), 1279);
    QTest::keyClick(undone, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClicks(typed, text.mid(1279, 1));
    QCOMPARE(undone->text(), text);
    QCOMPARE(typed->text(), text);
    QCOMPARE(undone->cursorPosition(), typed->cursorPosition());
    QCOMPARE(undone->FirstVisible(), typed->FirstVisible());
    QCOMPARE(undone->CursorRectAt(undone->cursorPosition()), typed->CursorRectAt(typed->cursorPosition()));
    QCOMPARE(undone->grab().toImage(), typed->grab().toImage());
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
