// SPDX-License-Identifier: GPL-3.0-or-later
// The field's model on its own, without a widget: the one undo step and
// which changes it merges, what an edit copies, the steps by character and
// word, the direction.
#include <QTest>

#include <algorithm>
#include <functional>

#include "LineEditModel.h"

using Kind = LineEditModel::Kind;

class LineEditModelTest : public QObject {
    Q_OBJECT

private slots:
    void runsOfOneKindAreOneChange_data();
    void runsOfOneKindAreOneChange();
    void undoRestoresCursorAndSelection();
    void everyEditReturnsTheChangeItMade();
    void anInputMethodsCommitIsUndoneAsQtsField();
    void anEditCopiesWhatItTakesAwayWhateverTheLength_data();
    void anEditCopiesWhatItTakesAwayWhateverTheLength();
    void steps_data();
    void steps();
    void directionFollowsTheFirstStrongCharacter();
};

void LineEditModelTest::runsOfOneKindAreOneChange_data()
{
    // t: type "x" at the cursor, b: Backspace, d: Delete, m: move home and
    // back, s: select from 1 to the cursor and delete that
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("afterUndo");
    // From "abcd" with the cursor at 2.
    QTest::newRow("typing") << "ttt" << "abcd";
    QTest::newRow("Backspaces") << "bb" << "abcd";
    QTest::newRow("Deletes") << "dd" << "abcd";
    QTest::newRow("typing then Backspace") << "ttb" << "abxxcd";
    QTest::newRow("Delete then Backspace") << "db" << "abd";
    QTest::newRow("a move ends the run") << "tmt" << "abxcd";
    // A run grows at either end of what it changed.
    QTest::newRow("a selection deleted, then Backspaces") << "sbb" << "abcd";
    QTest::newRow("a selection deleted, then Deletes") << "sdd" << "abcd";
    QTest::newRow("a selection deleted, then typing") << "stt" << "abcd";
}

void LineEditModelTest::runsOfOneKindAreOneChange()
{
    QFETCH(QString, script);
    QFETCH(QString, afterUndo);
    LineEditModel model;
    model.SetText(QStringLiteral("abcd"));
    model.MoveTo(2, false);
    for (QChar step : script) {
        const int at = model.Cursor();
        if (step == u't') {
            model.Replace(at, at, QStringLiteral("x"), Kind::Typing);
        } else if (step == u'b') {
            model.Replace(at - 1, at, {}, Kind::Backspace);
        } else if (step == u'd') {
            model.Replace(at, at + 1, {}, Kind::Delete);
        } else if (step == u's') {
            model.Select(1, at);
            model.Replace(1, at, {}, Kind::SelectionDeleted);
        } else {
            model.MoveTo(0, false);
            model.MoveTo(at, false);
        }
    }
    const QString edited = model.Text();
    model.Undo();
    QCOMPARE(model.Text(), afterUndo);
    model.Undo();
    QCOMPARE(model.Text(), edited);
}

void LineEditModelTest::undoRestoresCursorAndSelection()
{
    LineEditModel model;
    model.SetText(QStringLiteral("hello"));
    QVERIFY(!model.CanUndo());
    model.Select(1, 4);
    model.Replace(model.SelectionStart(), model.SelectionEnd(), QStringLiteral("i"), Kind::Typing);
    QCOMPARE(model.Text(), QStringLiteral("hio"));
    // Typing over a selection starts a change of its own.
    model.Replace(2, 2, QStringLiteral("!"), Kind::Typing);
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hello"));
    QCOMPARE(std::pair(model.Anchor(), model.Cursor()), std::pair(1, 4));
    model.SetText(QStringLiteral("new"));
    QVERIFY(!model.CanUndo());
}

namespace {

// A change as a list: where, what went, how much came, cursor and anchor
// after, and before.
QVariantList Seen(const LineEditModel::Change &change)
{
    return {change.at,     change.removed,      change.inserted,    change.cursor,
            change.anchor, change.cursorBefore, change.anchorBefore};
}

} // namespace

void LineEditModelTest::everyEditReturnsTheChangeItMade()
{
    LineEditModel model;
    QCOMPARE(Seen(model.SetText(QStringLiteral("hello world"))), (QVariantList{0, QString(), 11, 11, 11, 0, 0}));
    // A text set whole: the stretch in which it differs, and none where it
    // does not.
    QCOMPARE(Seen(model.SetText(QStringLiteral("hello, world"))), (QVariantList{5, QString(), 1, 12, 12, 11, 11}));
    QCOMPARE(Seen(model.SetText(QStringLiteral("hello, world"))), (QVariantList{12, QString(), 0, 12, 12, 12, 12}));
    QCOMPARE(Seen(model.SetText(QStringLiteral("help, world"))), (QVariantList{3, QStringLiteral("lo"), 1, 11, 11, 12, 12}));
    QCOMPARE(Seen(model.SetText(QStringLiteral("x"))), (QVariantList{0, QStringLiteral("help, world"), 1, 1, 1, 11, 11}));
    model.SetText(QStringLiteral("one two"));
    QCOMPARE(Seen(model.Select(1, 3)), (QVariantList{3, QString(), 0, 3, 1, 7, 7}));
    QCOMPARE(Seen(model.Replace(1, 3, QStringLiteral("NE"), Kind::Typing)),
             (QVariantList{1, QStringLiteral("ne"), 2, 3, 3, 3, 1}));
    QCOMPARE(Seen(model.MoveTo(7, false)), (QVariantList{7, QString(), 0, 7, 7, 3, 3}));
    QCOMPARE(Seen(model.Replace(6, 7, {}, Kind::Backspace)), (QVariantList{6, QStringLiteral("o"), 0, 6, 6, 7, 7}));
    QCOMPARE(Seen(model.Replace(5, 6, {}, Kind::Backspace)), (QVariantList{5, QStringLiteral("w"), 0, 5, 5, 6, 6}));
    // An undo is a change too: of the whole run, back where it began.
    QCOMPARE(Seen(model.Undo()), (QVariantList{5, QString(), 2, 7, 7, 5, 5}));
    QCOMPARE(model.Text(), QStringLiteral("oNE two"));
    QCOMPARE(Seen(model.Undo()), (QVariantList{5, QStringLiteral("wo"), 0, 5, 5, 7, 7}));
    // Nothing replaced by nothing is no change.
    QCOMPARE(Seen(model.Replace(2, 2, {})), (QVariantList{5, QString(), 0, 5, 5, 5, 5}));
    QVERIFY(!model.Replace(2, 2, {}).TextChanged());
}

// As Qt's field: a commit that replaces text is a change of its own, whose
// undo selects the text again, the cursor at its start; typing goes on
// through an input method's move of the cursor, and its undo takes back
// both sides of the move at once.
void LineEditModelTest::anInputMethodsCommitIsUndoneAsQtsField()
{
    LineEditModel model;
    model.SetText(QStringLiteral("hello world"));
    model.Replace(11, 11, QStringLiteral("!"), Kind::Typing);
    model.Commit(6, 11, QStringLiteral("there"));
    QCOMPARE(model.Text(), QStringLiteral("hello there!"));
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hello world!"));
    QCOMPARE(std::pair(model.Anchor(), model.Cursor()), std::pair(11, 6));
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hello there!"));

    model.SetText(QStringLiteral("abcdef"));
    model.Commit(6, 6, QStringLiteral("x"));
    model.Select(2, 2, true);
    model.Commit(2, 2, QStringLiteral("y"));
    model.Replace(3, 3, QStringLiteral("z"), Kind::Typing);
    QCOMPARE(model.Text(), QStringLiteral("abyzcdefx"));
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("abcdef"));
    QCOMPARE(model.Cursor(), 6);
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("abyzcdefx"));
}

void LineEditModelTest::anEditCopiesWhatItTakesAwayWhateverTheLength_data()
{
    QTest::addColumn<int>("length");
    for (const int length : {10, 10'000, 1'000'000, 10'000'000})
        QTest::addRow("%d characters", length) << length;
}

// The undo step keeps what a change took away and where, not the text: the
// first change of a run, the changes that go on with it and an undo each
// copy a character or two, in ten characters as in ten million.
void LineEditModelTest::anEditCopiesWhatItTakesAwayWhateverTheLength()
{
    QFETCH(int, length);
    const QString text(length, u'7');
    LineEditModel model;
    model.SetText(QString(length, u'7'));
    const int middle = length / 2;
    qint64 most = 0;
    const auto copies = [&](const char *what, const std::function<void()> &edit) {
        const qint64 before = LineEditModel::Copied();
        edit();
        const qint64 copied = LineEditModel::Copied() - before;
        most = std::max(most, copied);
        if (copied > 2)
            qWarning("%s copied %lld characters", what, static_cast<long long>(copied));
    };
    model.MoveTo(middle, false);
    copies("the first keystroke of a run", [&] { model.Replace(middle, middle, QStringLiteral("8"), Kind::Typing); });
    copies("the next", [&] { model.Replace(middle + 1, middle + 1, QStringLiteral("9"), Kind::Typing); });
    copies("a Backspace after typing", [&] { model.Replace(middle + 1, middle + 2, {}, Kind::Backspace); });
    copies("another", [&] { model.Replace(middle, middle + 1, {}, Kind::Backspace); });
    copies("a Delete after Backspaces", [&] { model.Replace(middle, middle + 1, {}, Kind::Delete); });
    QCOMPARE(model.Text().size(), length - 1);
    copies("an undo", [&] { model.Undo(); });
    QCOMPARE(model.Text(), text);
    QCOMPARE(model.Cursor(), middle);
    copies("the undo of the undo", [&] { model.Undo(); });
    QCOMPARE(model.Text().size(), length - 1);
    copies("a second undo of the undo", [&] { model.Undo(); });
    QCOMPARE(model.Text(), text);
    QVERIFY2(most <= 2, qPrintable(QString::number(most)));
}

void LineEditModelTest::steps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("nextPreviousCharacterNextPreviousWord");
    QTest::newRow("words and blanks") << "one two  three" << 5 << QList<int>{6, 4, 9, 4};
    QTest::newRow("signs are words of their own") << "a+=b" << 1 << QList<int>{2, 0, 3, 0};
    QTest::newRow("only Qt's signs part words") << "a\u00A7b.c" << 3 << QList<int>{4, 2, 4, 0};
    QTest::newRow("a combining mark stays with its letter") << "e\u0301x" << 0 << QList<int>{2, 0, 3, 0};
    QTest::newRow("a surrogate pair is one character") << "a\U0001F600b" << 1 << QList<int>{3, 0, 4, 0};
    QTest::newRow("at the ends") << "ab" << 2 << QList<int>{2, 1, 2, 0};
}

void LineEditModelTest::steps()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(QList<int>, nextPreviousCharacterNextPreviousWord);
    LineEditModel model;
    model.SetText(text);
    const QList<int> got = {model.NextCharacter(from), model.PreviousCharacter(from), model.NextWord(from),
                            model.PreviousWord(from)};
    QCOMPARE(got, nextPreviousCharacterNextPreviousWord);
}

void LineEditModelTest::directionFollowsTheFirstStrongCharacter()
{
    LineEditModel model;
    model.SetText(QStringLiteral("12 "));
    QVERIFY(!model.IsRightToLeft());
    model.Replace(3, 3, QStringLiteral("שלום"));
    QVERIFY(model.IsRightToLeft());
    model.Replace(0, 0, QStringLiteral("a"));
    QVERIFY(!model.IsRightToLeft());
    // Taking away the first strong character finds the next one.
    model.Replace(0, 1, {});
    QVERIFY(model.IsRightToLeft());
    model.Undo();
    QVERIFY(!model.IsRightToLeft());
    model.Undo();
    QVERIFY(model.IsRightToLeft());
    model.Replace(3, 7, QStringLiteral("5"));
    QVERIFY(!model.IsRightToLeft());
    // A character beyond the first plane is one character, neutral here.
    model.SetText(QStringLiteral("\U0001F600\u0628"));
    QVERIFY(model.IsRightToLeft());
    QCOMPARE(model.FirstStrongPosition(), 2);
    // ... and a strong one there is found where it begins (Adlam).
    model.SetText(QStringLiteral("1\U0001E900"));
    QVERIFY(model.IsRightToLeft());
    QCOMPARE(model.FirstStrongPosition(), 1);
}

QTEST_APPLESS_MAIN(LineEditModelTest)

#include "LineEditModelTest.moc"
