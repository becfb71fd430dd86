// SPDX-License-Identifier: GPL-3.0-or-later
// What a field shows of a long text (ShownStretch, a window of the text laid
// out about the caret, placed in the whole line by Place, OriginFrom and the
// average width) against the truth: the whole line laid out at once, as Qt's
// QLineEdit lays it out, scrolled by the rules its field paints with. Left to
// right, right to left, mixed and composed texts of three thousand
// characters, far more than a window holds; jumps by Home, End and clicks,
// and the steps by word between them. After every step the caret's x in the
// field must be the truth's within a pixel, and a click must land where it
// lands in the truth.
//
// Stepping by word towards the text's start (its end, right to left) lays
// out each window before the one it follows, which is where the place in
// the line must be carried over rather than estimated; and in mixed text a
// window's edge cuts runs of the other direction, whose characters' x is not
// the window's place.
#include <QTest>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <vector>

#include "LineEditModel.h"
#include "ShownStretch.h"

namespace {

// The width of the text area, in pixels: a short field, so that a text of a
// few thousand characters is many windows long.
constexpr int kWidth = 120;

// The whole line, with what is composed at the cursor, laid out anew for
// each look as Qt's field lays it out (QWidgetLineControl: the direction the
// text's own, trailing blanks counted, one line), and scrolled as the field
// scrolls it when it paints: not at all while the caret is shown, just far
// enough when it is not, to the left edge when the text fits; until the
// rules no longer move it.
class WholeLine {
public:
    explicit WholeLine(const QFont &font) : font_(font) {}

    void Look(const LineEditModel &model, const ShownStretch::Composition &composition)
    {
        const int cursor = model.Cursor();
        layout_ = std::make_unique<QTextLayout>(model.Text(), font_);
        layout_->setPreeditArea(cursor, composition.text);
        QTextOption option = layout_->textOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_->setTextOption(option);
        layout_->beginLayout();
        layout_->createLine();
        layout_->endLayout();
        caretAt_ = cursor + (composition.text.isEmpty() ? 0 : composition.cursor);
        const QTextLine line = layout_->lineAt(0);
        const int caret = qRound(line.cursorToX(caretAt_));
        const int widthUsed = qRound(line.naturalTextWidth()) + 1;
        const auto round = [&](int hscroll) {
            if (widthUsed <= kWidth)
                return 0;
            if (caret - hscroll >= kWidth)
                return caret - kWidth + 1;
            if (caret - hscroll < 0 && hscroll < widthUsed)
                return caret;
            if (widthUsed - hscroll < kWidth)
                return widthUsed - kWidth + 1;
            return std::max(0, hscroll);
        };
        for (int rounds = 0; rounds < 3; ++rounds) {
            const int next = round(hscroll_);
            if (next == hscroll_)
                break;
            hscroll_ = next;
        }
    }

    // The caret's x from the text area's left, in whole pixels.
    int CaretX() const { return qRound(layout_->lineAt(0).cursorToX(caretAt_)) - hscroll_; }
    // The text position nearest to x, from the text area's left, with
    // nothing composed.
    int PositionAt(int x) const
    {
        return layout_->lineAt(0).xToCursor(x + hscroll_, QTextLine::CursorBetweenCharacters);
    }
    qreal XOf(int position) const { return layout_->lineAt(0).cursorToX(position) - hscroll_; }

private:
    QFont font_;
    std::unique_ptr<QTextLayout> layout_;
    int caretAt_ = 0;
    int hscroll_ = 0;
};

struct Step {
    enum Op {
        Home,
        End,
        Jump,           // the caret to `n`, as a program or a screen reader puts it
        Click,          // at x `n` of the text area
        WordsBack,      // by word to the text's start, one step at a time
        WordsOn,        // ... and to its end
        Compose,        // `text` composed at the cursor, the input method's caret at its end
        EndComposition, // what was composed goes
        Commit,         // ... into the text, as an input method commits it
    } op;
    int n = 0;
    QString text = {};
};

// Words of letters of unlike widths, so that the average width of a window
// tells little of the text before it.
QString Words(const QStringList &words, int length)
{
    QString text;
    quint32 state = 7;
    while (text.size() < length) {
        state = state * 1664525U + 1013904223U;
        text += words[int((state >> 16) % quint32(words.size()))] + u' ';
    }
    return text;
}

} // namespace

class ShownStretchTest : public QObject {
    Q_OBJECT

private slots:
    void caretAsInTheWholeLine_data();
    void caretAsInTheWholeLine();
};

void ShownStretchTest::caretAsInTheWholeLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<Step>>("steps");
    const QStringList latin = {QStringLiteral("ill"), QStringLiteral("WWMW"), QStringLiteral("lift"),
                               QStringLiteral("mammoth"), QStringLiteral("i"), QStringLiteral("Wm")};
    const QStringList hebrew = {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral("\u05D5"),
                                QStringLiteral("\u05DE\u05E9\u05DE\u05E2"), QStringLiteral("\u05D9\u05D5"),
                                QStringLiteral("\u05E9\u05DE\u05E9")};
    const QStringList mixed = {QStringLiteral("ill"), QStringLiteral("WWMW"),
                               QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral("mammoth"),
                               QStringLiteral("\u05D9\u05D5 12")};
    const struct {
        const char *name;
        QString text;
    } texts[] = {
        {"left to right", Words(latin, 3000)},
        {"right to left", Words(hebrew, 3000)},
        {"mixed, left to right", Words(mixed, 3000)},
        {"mixed, right to left", QStringLiteral("\u05D0 ") + Words(mixed, 3000)},
    };
    using S = Step;
    const struct {
        const char *name;
        std::vector<Step> steps;
    } scripts[] = {
        {"Home, End and Home", {{S::End}, {S::Home}, {S::End}, {S::Home}}},
        {"End, then by word to the start", {{S::End}, {S::WordsBack}}},
        {"Home, then by word to the end", {{S::Home}, {S::WordsOn}}},
        {"a jump into the middle, then by word to the start", {{S::Jump, 1500}, {S::WordsBack}}},
        {"a jump into the middle, then by word to the end", {{S::Jump, 1500}, {S::WordsOn}}},
        {"clicks at either edge", {{S::Jump, 1500}, {S::Click, 2}, {S::Click, 2}, {S::Click, kWidth - 2},
                                  {S::Click, kWidth - 2}, {S::Click, kWidth / 2}, {S::End}, {S::Click, 1},
                                  {S::Click, 1}, {S::Home}, {S::Click, kWidth - 1}, {S::Click, kWidth - 1}}},
        {"composing in the middle",
         {{S::Jump, 1500},
          {S::Compose, 0, QStringLiteral("x")},
          {S::Compose, 0, QStringLiteral("xyzzy")},
          {S::Compose, 0, QStringLiteral("xyzzy plugh and then some more")},
          {S::EndComposition},
          {S::Compose, 0, QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
          {S::EndComposition}}},
        {"composing and committing in the middle",
         {{S::Jump, 1500},
          {S::Compose, 0, QStringLiteral("xyzzy plugh")},
          {S::Commit},
          {S::Click, kWidth / 2},
          {S::Compose, 0, QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05D5")},
          {S::Commit},
          {S::Click, kWidth / 2},
          {S::Click, kWidth / 3}}},
        {"composing at the end", {{S::End}, {S::Compose, 0, QStringLiteral("xyzzy plugh")}, {S::EndComposition},
                                  {S::Home}, {S::Compose, 0, QStringLiteral("xyzzy plugh")}, {S::EndComposition}}},
    };
    for (const auto &text : texts) {
        for (const auto &script : scripts) {
            QTest::addRow("%s: %s", text.name, script.name) << text.text << script.steps;
        }
    }
}

void ShownStretchTest::caretAsInTheWholeLine()
{
    QFETCH(QString, text);
    QFETCH(std::vector<Step>, steps);
    const QFont font = QGuiApplication::font();
    LineEditModel model;
    ShownStretch shown(model);
    shown.SetFont(font);
    shown.SetWidth(kWidth);
    WholeLine truth(font);
    const auto apply = [&](const LineEditModel::Change &change) {
        if (change.TextChanged())
            shown.TextChanged(change.at, change.at + change.inserted);
        shown.ScrollToCursor();
    };
    int looked = 0;
    const auto compare = [&](const QString &where) {
        ++looked;
        truth.Look(model, shown.Composing());
        const int ours = shown.CaretX();
        const int theirs = truth.CaretX();
        if (std::abs(ours - theirs) > 1)
            QTest::qFail(qPrintable(QStringLiteral("%1, cursor %2: the caret at x %3, in the whole line at %4")
                                        .arg(where)
                                        .arg(model.Cursor())
                                        .arg(ours)
                                        .arg(theirs)),
                         __FILE__, __LINE__);
        return std::abs(ours - theirs) <= 1;
    };
    apply(model.SetText(text));
    if (!compare(QStringLiteral("the text set")))
        return;
    for (const Step &step : steps) {
        switch (step.op) {
        case Step::Home:
            apply(model.MoveTo(0, false));
            break;
        case Step::End:
            apply(model.MoveTo(model.Length(), false));
            break;
        case Step::Jump:
            apply(model.MoveTo(step.n, false));
            break;
        case Step::Click: {
            const int position = shown.PositionAt(step.n);
            const int expected = truth.PositionAt(step.n);
            // Where the two lie within a pixel of each other, either is right;
            // and as the caret may lie a pixel off (a place estimated after a
            // jump is off by part of a pixel), so may the click.
            const auto near = [&](int at) {
                return at == position || std::abs(truth.XOf(position) - truth.XOf(at)) <= 1;
            };
            if (!near(expected) && !near(truth.PositionAt(step.n - 1)) && !near(truth.PositionAt(step.n + 1)))
                QFAIL(qPrintable(QStringLiteral("a click at x %1 lands at %2, in the whole line at %3")
                                     .arg(step.n)
                                     .arg(position)
                                     .arg(expected)));
            apply(model.MoveTo(position, false));
            break;
        }
        case Step::WordsBack:
        case Step::WordsOn:
            for (;;) {
                const int cursor = model.Cursor();
                const int next = step.op == Step::WordsBack ? model.PreviousWord(cursor) : model.NextWord(cursor);
                if (next == cursor)
                    break;
                apply(model.MoveTo(next, false));
                if (!compare(QStringLiteral("a step by word")))
                    return;
            }
            break;
        case Step::Compose: {
            ShownStretch::Composition composition;
            composition.text = step.text;
            composition.cursor = int(step.text.size());
            shown.SetComposition(std::move(composition));
            shown.ScrollToCursor();
            break;
        }
        case Step::EndComposition:
            shown.SetComposition({});
            shown.ScrollToCursor();
            break;
        case Step::Commit: {
            const QString composed = shown.Composing().text;
            shown.SetComposition({});
            apply(model.Commit(model.Cursor(), model.Cursor(), composed));
            break;
        }
        }
        if (!compare(QStringLiteral("after step %1").arg(int(&step - steps.data()) + 1)))
            return;
    }
    QVERIFY(looked > int(steps.size()));
}

QTEST_MAIN(ShownStretchTest)

#include "ShownStretchTest.moc"
