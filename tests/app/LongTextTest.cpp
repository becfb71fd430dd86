// SPDX-License-Identifier: GPL-3.0-or-later
// A field with millions of characters in it keeps the window answering:
// every action on it (paste, typing, moving, selecting, copying, undoing, the
// context menu, the press with its error box) lays out and paints no more
// characters than the field's width holds, whatever the text's length, with
// a screen reader's accessibility bridge on as well as without it.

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

// The characters laid out and painted by every field for one action, from
// its input to the window painted again.
qint64 Cost(const std::function<void()> &action)
{
    const ShownStretch::Cost before = ShownStretch::Counted();
    action();
    QCoreApplication::processEvents();
    Form1->repaint();
    const ShownStretch::Cost after = ShownStretch::Counted();
    return (after.laidOut - before.laidOut) + (after.painted - before.painted);
}

} // namespace

// One action, which must cost no more than the bound.
#define COSTS_LITTLE(what, ...)                                                                                 \
    do {                                                                                                        \
        const qint64 characters = Cost([&] { __VA_ARGS__; });                                                   \
        QVERIFY2(characters <= bound, qPrintable(QStringLiteral("%1 laid out and painted %2 characters")        \
                                                     .arg(QLatin1StringView(what))                              \
                                                     .arg(characters)));                                        \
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

    void everyActionCostsWhatTheFieldShows_data();
    void everyActionCostsWhatTheFieldShows();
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
    const qint64 pasted = Cost([&] { key(Qt::Key_V, Qt::ControlModifier); });
    QVERIFY2(pasted >= edit->width() / 8 && pasted <= bound, qPrintable(QString::number(pasted)));
    QCOMPARE(edit->text().size(), length);
    COSTS_LITTLE("typing", QTest::keyClicks(control, QStringLiteral("8")));
    COSTS_LITTLE("Home", key(Qt::Key_Home));
    COSTS_LITTLE("Delete", key(Qt::Key_Delete));
    COSTS_LITTLE("Ctrl+Right", key(Qt::Key_Right, Qt::ControlModifier));
    COSTS_LITTLE("Shift+End", key(Qt::Key_End, Qt::ShiftModifier));
    COSTS_LITTLE("Backspace", key(Qt::Key_Backspace));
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
    BoxRecorder recorder([&](ModalMessageBox &) { underBox = Cost([] {}); });
    COSTS_LITTLE("the press", ClickThroughWindow(Form1->Button1));
    if (field == u"Edit1") {
        QCOMPARE(recorder.Boxes().size(), 1);
        QVERIFY2(underBox >= 0 && underBox <= bound, qPrintable(QString::number(underBox)));
    } else {
        QCOMPARE(recorder.Boxes().size(), 0);
        QCOMPARE(Form1->TxtSignal2->text(), QStringLiteral("-53"));
    }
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
