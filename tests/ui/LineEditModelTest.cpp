// SPDX-License-Identifier: GPL-3.0-or-later
// The field's model on its own, without a widget: the one undo step and
// which changes it merges, the steps by character and word, the direction.
#include <QTest>

#include "LineEditModel.h"

using Kind = LineEditModel::Kind;

class LineEditModelTest : public QObject {
    Q_OBJECT

private slots:
    void runsOfOneKindAreOneChange_data();
    void runsOfOneKindAreOneChange();
    void undoRestoresCursorAndSelection();
    void steps_data();
    void steps();
    void directionFollowsTheFirstStrongCharacter();
};

void LineEditModelTest::runsOfOneKindAreOneChange_data()
{
    QTest::addColumn<QString>("script"); // t: type "x" at the cursor, b: Backspace, d: Delete, m: move home and back
    QTest::addColumn<QString>("afterUndo");
    // From "abcd" with the cursor at 2.
    QTest::newRow("typing") << "ttt" << "abcd";
    QTest::newRow("Backspaces") << "bb" << "abcd";
    QTest::newRow("Deletes") << "dd" << "abcd";
    QTest::newRow("typing then Backspace") << "ttb" << "abxxcd";
    QTest::newRow("Delete then Backspace") << "db" << "abd";
    QTest::newRow("a move ends the run") << "tmt" << "abxcd";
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
