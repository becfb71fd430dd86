// SPDX-License-Identifier: GPL-3.0-or-later
// The single-line field as every X11 text field behaves: the primary
// selection, triple clicks, word-wise drags, undoing a run of deletions,
// input-method composition, right-to-left text, and what a screen reader
// reads at the caret. On a private X server, where the primary selection
// exists; Qt's QLineEdit is the reference where a case says so.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>

#include <memory>

#include "FieldAccessibility.h"
#include "ShownForm.h"
#include "SingleLineEdit.h"
#include "Unit1.h"

namespace {

// A field alone in a window of its own, shown, active and focused.
struct Host {
    QWidget window;
    SingleLineEdit *edit = new SingleLineEdit(&window);

    explicit Host(const QString &text, int width = 200)
    {
        edit->setGeometry(10, 10, width, 21);
        window.resize(width + 20, 41);
        edit->setText(text);
        window.show();
        window.activateWindow();
        edit->setFocus(Qt::MouseFocusReason);
    }
    bool Ready() { return QTest::qWaitForWindowActive(&window) && edit->hasFocus(); }
};

void Send(QWidget *to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, {});
    QApplication::sendEvent(to, &event);
}

// The events of a double click whose button stays down.
void DoubleClickAndHold(QWidget *to, QPoint at)
{
    Send(to, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(to, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Send(to, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(to, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}

QPoint PointAt(SingleLineEdit *edit, int position)
{
    const QRect caret = edit->CursorRectAt(position);
    return {caret.left(), caret.center().y()};
}

void SendInputMethod(QWidget *to, const QString &preedit, const QString &commit,
                     const QList<QInputMethodEvent::Attribute> &attributes = {})
{
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isNull())
        event.setCommitString(commit);
    QApplication::sendEvent(to, &event);
}

int AnchorOf(const SingleLineEdit &edit)
{
    if (!edit.hasSelectedText())
        return edit.cursorPosition();
    const int start = edit.selectionStart();
    return start == edit.cursorPosition() ? start + edit.selectionLength() : start;
}

QImage Picture(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class SingleLineEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Windows"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
        // A steady caret, so that two pictures of a field compare.
        QApplication::setCursorFlashTime(0);
        InstallFieldAccessibility();
    }

    void middleClickPastesThePrimarySelectionAtThePointer_data();
    void middleClickPastesThePrimarySelectionAtThePointer();
    void ctrlShiftInsertPastesThePrimarySelection();
    void tripleClickSelectsAll();
    void dragAfterADoubleClickGrowsByWords_data();
    void dragAfterADoubleClickGrowsByWords();
    void aRunOfDeletionsIsOneChange_data();
    void aRunOfDeletionsIsOneChange();
    void anEmptyInputMethodEventKeepsTheSelection();
    void compositionIsDrawnWithTheInputMethodsFormats();
    void aClickDuringCompositionEndsIt();
    void aDropEndsTheCompositionFirst();
    void arrowKeysMoveVisuallyInRightToLeftText_data();
    void arrowKeysMoveVisuallyInRightToLeftText();
    void screenReadersReadAroundTheCaretAsQtFieldsGiveIt();
    void marksAndZeroWidthCharactersDoNotShortenWhatIsShown_data();
    void marksAndZeroWidthCharactersDoNotShortenWhatIsShown();
};

void SingleLineEditTest::middleClickPastesThePrimarySelectionAtThePointer_data()
{
    QTest::addColumn<bool>("focusedFirst");
    QTest::addColumn<bool>("atTheRight"); // else left of the text
    QTest::addColumn<QString>("pasted");
    QTest::newRow("field with the focus, caret at the left") << true << true << "20PRI";
    QTest::newRow("field without the focus") << false << false << "PRI20";
}

// In the window, where a field entered without a left click selects all.
void SingleLineEditTest::middleClickPastesThePrimarySelectionAtThePointer()
{
    QFETCH(bool, focusedFirst);
    QFETCH(bool, atTheRight);
    QFETCH(QString, pasted);
    auto form = ShownForm();
    QVERIFY(form);
    SingleLineEdit *edit = form->TxtTX;
    QCOMPARE(edit->text(), QStringLiteral("20"));
    if (focusedFirst) {
        QTest::mouseClick(edit, Qt::LeftButton, {}, PointAt(edit, 0));
        QCOMPARE(edit->cursorPosition(), 0);
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("CLIP"));
    QGuiApplication::clipboard()->setText(QStringLiteral("PRI"), QClipboard::Selection);
    const QPoint at = atTheRight ? QPoint(edit->width() - 8, edit->height() / 2) : PointAt(edit, 0) - QPoint(1, 0);
    QTest::mouseClick(edit, Qt::MiddleButton, {}, at);
    QCOMPARE(edit->text(), pasted);
    QCOMPARE(edit->cursorPosition(), atTheRight ? 5 : 3);
    QVERIFY(edit->hasFocus());
}

void SingleLineEditTest::ctrlShiftInsertPastesThePrimarySelection()
{
    Host host(QStringLiteral("20"));
    QVERIFY(host.Ready());
    QGuiApplication::clipboard()->setText(QStringLiteral("CLIP"));
    QGuiApplication::clipboard()->setText(QStringLiteral("PRI"), QClipboard::Selection);
    QTest::keyClick(host.edit, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(host.edit->text(), QStringLiteral("20PRI"));
    // Shift+Insert stays the clipboard's.
    QTest::keyClick(host.edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(host.edit->text(), QStringLiteral("20PRICLIP"));
}

void SingleLineEditTest::tripleClickSelectsAll()
{
    Host host(QStringLiteral("hello world foo"));
    QVERIFY(host.Ready());
    const QPoint at = PointAt(host.edit, 2);
    DoubleClickAndHold(host.edit, at);
    Send(host.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(host.edit->selectedText(), QStringLiteral("hello"));
    Send(host.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(host.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(host.edit->selectedText(), QStringLiteral("hello world foo"));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("hello world foo"));
    // Long after the double click, a click places the caret again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    Send(host.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(host.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!host.edit->hasSelectedText());
    QCOMPARE(host.edit->cursorPosition(), 2);
}

void SingleLineEditTest::dragAfterADoubleClickGrowsByWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("draggedTo");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("cursor");
    // "alpha beta gamma delta": beta is 6-10, gamma 11-16, delta 17-22.
    const QString words = QStringLiteral("alpha beta gamma delta");
    QTest::newRow("right into a later word") << words << 7 << 13 << "beta gamma" << 16;
    QTest::newRow("left into an earlier word") << words << 13 << 2 << "alpha beta gamma" << 0;
    QTest::newRow("within the word") << words << 7 << 9 << "beta" << 10;
    QTest::newRow("back over the first word") << words << 13 << 8 << "beta gamma" << 6;
    QTest::newRow("on to the end of the text") << words << 7 << 22 << "beta gamma delta" << 22;
    // A run of signs is a word of its own, with the blanks after it.
    QTest::newRow("on to signs") << QStringLiteral("one += two") << 1 << 5 << "one +=" << 6;
    QTest::newRow("back on to signs") << QStringLiteral("one += two") << 8 << 5 << "+= two" << 4;
    // In right-to-left text too, by the text's order: the word is 5-9, the
    // next 10-13.
    QTest::newRow("right-to-left text")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1") << 6 << 11
        << QStringLiteral("\u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1") << 13;
}

// The window's own rule (Qt 6.4's field grows such a drag by characters),
// so its expectations are written out here rather than compared with Qt's
// field by the field oracle.
void SingleLineEditTest::dragAfterADoubleClickGrowsByWords()
{
    QFETCH(QString, text);
    QFETCH(int, clicked);
    QFETCH(int, draggedTo);
    QFETCH(QString, selected);
    QFETCH(int, cursor);
    Host host(text, 300);
    QVERIFY(host.Ready());
    DoubleClickAndHold(host.edit, PointAt(host.edit, clicked));
    const QPoint to = PointAt(host.edit, draggedTo) + QPoint(2, 0);
    Send(host.edit, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(host.edit, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(host.edit->selectedText(), selected);
    QCOMPARE(host.edit->cursorPosition(), cursor);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), selected);
}

void SingleLineEditTest::aRunOfDeletionsIsOneChange_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys"); // b: Backspace, d: Delete, other: typed
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("afterUndo");
    QTest::newRow("three Backspaces") << 6 << "bbb" << "102" << "102345";
    QTest::newRow("three Deletes") << 1 << "ddd" << "145" << "102345";
    QTest::newRow("Delete then Backspace: only the Backspace") << 3 << "db" << "1045" << "10245";
    QTest::newRow("typing then Backspace: only the Backspace") << 6 << "78b" << "1023457" << "10234578";
    QTest::newRow("Backspace then typing: only the typing") << 6 << "bb9" << "10239" << "1023";
}

// As in Qt's field: a run of Backspaces, or of Deletes, is undone at once,
// and a second undo undoes the undo.
void SingleLineEditTest::aRunOfDeletionsIsOneChange()
{
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, edited);
    QFETCH(QString, afterUndo);
    Host host(QStringLiteral("102345"));
    QVERIFY(host.Ready());
    host.edit->setCursorPosition(cursor);
    for (QChar key : keys) {
        if (key == u'b')
            QTest::keyClick(host.edit, Qt::Key_Backspace);
        else if (key == u'd')
            QTest::keyClick(host.edit, Qt::Key_Delete);
        else
            QTest::keyClicks(host.edit, QString(key));
    }
    QCOMPARE(host.edit->text(), edited);
    QTest::keyClick(host.edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(host.edit->text(), afterUndo);
    QTest::keyClick(host.edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(host.edit->text(), edited);
}

// Qt's ibus input context sends such events; they change nothing.
void SingleLineEditTest::anEmptyInputMethodEventKeepsTheSelection()
{
    Host host(QStringLiteral("abc"));
    QVERIFY(host.Ready());
    host.edit->selectAll();
    SendInputMethod(host.edit, {}, {});
    QCOMPARE(host.edit->text(), QStringLiteral("abc"));
    QCOMPARE(host.edit->selectedText(), QStringLiteral("abc"));
    // Composing does replace the selection, as typing does.
    SendInputMethod(host.edit, QStringLiteral("x"), {});
    QCOMPARE(host.edit->text(), QString());
    SendInputMethod(host.edit, {}, QStringLiteral("xy"));
    QCOMPARE(host.edit->text(), QStringLiteral("xy"));
}

void SingleLineEditTest::compositionIsDrawnWithTheInputMethodsFormats()
{
    Host host(QStringLiteral("ab"));
    QVERIFY(host.Ready());
    const QColor mark(255, 0, 0);
    QTextCharFormat segment;
    segment.setBackground(mark);
    segment.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    SendInputMethod(host.edit, QStringLiteral("WWW"), {},
                    {{QInputMethodEvent::TextFormat, 0, 3, QVariant(QTextFormat(segment))}});
    QCOMPARE(host.edit->text(), QStringLiteral("ab"));
    const QImage picture = Picture(host.edit);
    int marked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            marked += picture.pixelColor(x, y) == mark;
    }
    // The segment's background behind the three composed letters.
    QVERIFY2(marked > 3 * 4 * 8, qPrintable(QString::number(marked)));
}

// Qt's field asks the input method to commit, and drops what it has not
// committed; a click in the composed text is the input method's own.
void SingleLineEditTest::aClickDuringCompositionEndsIt()
{
    Host host(QStringLiteral("abcdef"));
    QVERIFY(host.Ready());
    host.edit->setCursorPosition(2);
    SendInputMethod(host.edit, QStringLiteral("XYZ"), {});
    const QImage composing = Picture(host.edit);
    QTest::mouseClick(host.edit, Qt::LeftButton, {}, PointAt(host.edit, 2) + QPoint(4, 0));
    QCOMPARE(host.edit->cursorPosition(), 2);
    QCOMPARE(Picture(host.edit), composing);

    QTest::mouseClick(host.edit, Qt::LeftButton, {}, QPoint(host.edit->width() - 4, host.edit->height() / 2));
    QCOMPARE(host.edit->cursorPosition(), 6);
    const QImage afterClick = Picture(host.edit);
    SendInputMethod(host.edit, {}, {});
    QCOMPARE(afterClick, Picture(host.edit));
    SendInputMethod(host.edit, {}, QStringLiteral("Q"));
    QCOMPARE(host.edit->text(), QStringLiteral("abcdefQ"));
}

// As Qt's field commits what is being composed before a drop: the input
// method is asked to commit, what it leaves goes, and the dropped text goes
// where it was dropped, a change of its own.
void SingleLineEditTest::aDropEndsTheCompositionFirst()
{
    Host host(QStringLiteral("abcdef"));
    QVERIFY(host.Ready());
    host.edit->setCursorPosition(2);
    SendInputMethod(host.edit, QStringLiteral("XYZ"), {});
    QMimeData data;
    data.setText(QStringLiteral("Q\nR"));
    const QPoint at(host.edit->width() - 4, host.edit->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(host.edit, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(host.edit, &drop);
    QCOMPARE(host.edit->text(), QStringLiteral("abcdefQ"));
    QCOMPARE(host.edit->cursorPosition(), 7);
    // Nothing composed is left at the caret, for the input method nor drawn.
    QCOMPARE(host.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), host.edit->CursorRectAt(7).left());
    const QImage afterDrop = Picture(host.edit);
    SendInputMethod(host.edit, {}, {});
    QCOMPARE(Picture(host.edit), afterDrop);
    QTest::keyClick(host.edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(host.edit->text(), QStringLiteral("abcdef"));
}

void SingleLineEditTest::arrowKeysMoveVisuallyInRightToLeftText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("anchor");
    const QString hebrew = QStringLiteral("שלום עולם");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("Left from the start goes on into the text") << hebrew << 0 << int(Qt::Key_Left) << none << 1 << 1;
    QTest::newRow("Right at the start stays") << hebrew << 0 << int(Qt::Key_Right) << none << 0 << 0;
    QTest::newRow("Right goes back in text order") << hebrew << 3 << int(Qt::Key_Right) << none << 2 << 2;
    QTest::newRow("Ctrl+Left goes to the next word") << hebrew << 0 << int(Qt::Key_Left) << ctrl << 5 << 5;
    QTest::newRow("Ctrl+Right goes to the previous word") << hebrew << 7 << int(Qt::Key_Right) << ctrl << 5 << 5;
    QTest::newRow("Shift+Left selects on") << hebrew << 0 << int(Qt::Key_Left) << shift << 1 << 0;
    QTest::newRow("digits before Hebrew: the text is right-to-left")
        << QStringLiteral("12 שלום") << 0 << int(Qt::Key_Right) << none << 0 << 0;
    QTest::newRow("Latin first: left-to-right") << QStringLiteral("abc שלום") << 4 << int(Qt::Key_Right) << none << 5
                                                << 5;
}

void SingleLineEditTest::arrowKeysMoveVisuallyInRightToLeftText()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    QFETCH(int, anchor);
    Host host(text);
    QVERIFY(host.Ready());
    host.edit->setCursorPosition(from);
    QTest::keyClick(host.edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(host.edit->cursorPosition(), to);
    QCOMPARE(AnchorOf(*host.edit), anchor);
}

// Character, word and sentence at, before and after every offset, as Qt's
// QLineEdit gives them to a screen reader.
void SingleLineEditTest::screenReadersReadAroundTheCaretAsQtFieldsGiveIt()
{
    const QStringList texts = {
        QStringLiteral("hello world"),  QStringLiteral("a, b. c"),       QStringLiteral("x"),
        QStringLiteral(""),             QStringLiteral("ab  cd "),       QStringLiteral("e\u0301te \u0301"),
        QStringLiteral("1.5 km, 2 dB"), QStringLiteral("ok \U0001F600 x"), QStringLiteral("שלום עולם"),
        QStringLiteral("One. Two? x"),
    };
    QWidget window;
    auto *ours = new SingleLineEdit(&window);
    auto *qts = new QLineEdit(&window);
    qts->setMaxLength(std::numeric_limits<int>::max());
    QAccessibleTextInterface *ourReader = QAccessible::queryAccessibleInterface(ours)->textInterface();
    QAccessibleTextInterface *qtReader = QAccessible::queryAccessibleInterface(qts)->textInterface();
    QVERIFY(ourReader && qtReader);
    using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;
    const std::pair<const char *, Query> queries[] = {
        {"at", &QAccessibleTextInterface::textAtOffset},
        {"before", &QAccessibleTextInterface::textBeforeOffset},
        {"after", &QAccessibleTextInterface::textAfterOffset},
    };
    for (const QString &text : texts) {
        ours->setText(text);
        qts->setText(text);
        QCOMPARE(ourReader->cursorPosition(), qtReader->cursorPosition());
        for (int offset = -2; offset <= int(text.size()) + 1; ++offset) {
            for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                    QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
                for (const auto &[name, query] : queries) {
                    int ourStart = -3, ourEnd = -3, qtStart = -1, qtEnd = -1;
                    const QString ourText = (ourReader->*query)(offset, type, &ourStart, &ourEnd);
                    QString qtText;
                    // The word or sentence at the end of the text is none,
                    // as the character there: Qt 6.4's answer mostly never
                    // comes there (its search for the end loops), and after
                    // a blank it gives the blank; later Qt gives none.
                    const bool atEnd = offset == -1 || offset == -2 || offset == int(text.size());
                    const bool noneAtEnd = query == &QAccessibleTextInterface::textAtOffset && atEnd &&
                                           (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary);
                    if (!noneAtEnd)
                        qtText = (qtReader->*query)(offset, type, &qtStart, &qtEnd);
                    const QString where = QStringLiteral("\"%1\", %2 offset %3, boundary %4")
                                              .arg(text, QLatin1StringView(name))
                                              .arg(offset)
                                              .arg(int(type));
                    QVERIFY2(ourText == qtText && ourStart == qtStart && ourEnd == qtEnd,
                             qPrintable(where + QStringLiteral(": \"%1\" %2-%3, Qt's \"%4\" %5-%6")
                                                    .arg(ourText)
                                                    .arg(ourStart)
                                                    .arg(ourEnd)
                                                    .arg(qtText)
                                                    .arg(qtStart)
                                                    .arg(qtEnd)));
                }
            }
        }
    }
}

void SingleLineEditTest::marksAndZeroWidthCharactersDoNotShortenWhatIsShown_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("fitting"); // code units that fit from either end
    QString marked = QStringLiteral("a");
    for (char16_t mark = 0x0300; mark < 0x0314; ++mark)
        marked += QChar(mark);
    QTest::newRow("letters with twenty combining marks each") << marked << 12 << 5 * int(marked.size());
    QTest::newRow("zero-width spaces before the letters") << QStringLiteral("\u200B") << 300 << 303;
}

// The field shows as much as fits, however many characters draw nothing.
void SingleLineEditTest::marksAndZeroWidthCharactersDoNotShortenWhatIsShown()
{
    QFETCH(QString, unit);
    QFETCH(int, units);
    QFETCH(int, fitting);
    const QString text = unit.repeated(units) + QStringLiteral("xyz");
    Host host(text, 80);
    QVERIFY(host.Ready());
    host.edit->home(false);
    const QRect caret = host.edit->CursorRectAt(fitting);
    QVERIFY2(!caret.isEmpty(), "a position that fits in the field is not laid out");
    QVERIFY(caret.left() < host.edit->width());
    // From the far end too, when the field scrolls to the end.
    host.edit->end(false);
    QVERIFY(host.edit->FirstVisible() <= int(text.size()) - std::min(fitting, 5 * int(unit.size())));
}

QTEST_MAIN(SingleLineEditTest)

#include "SingleLineEditTest.moc"
