// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEditModel.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// How far a step by character reads about its position: farther than any
// real grapheme cluster, short enough that a step never reads a long text.
constexpr int kClusterReach = 256;
// How far a step by word reads: a longer word is stepped over a stretch at
// a time.
constexpr int kWordReach = 256;

} // namespace

FirstStrongCharacter FirstStrong(QStringView text, int offset)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int at = offset + int(i);
        char32_t c = text[i].unicode();
        // A pair is one character; its second half is not looked at alone.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return {at, false};
        case QChar::DirR:
        case QChar::DirAL:
            return {at, true};
        default:
            break;
        }
    }
    return {};
}

QString LineEditModel::SelectedText() const
{
    return HasSelection() ? text_.mid(SelectionStart(), SelectionEnd() - SelectionStart()) : QString();
}

void LineEditModel::SetText(const QString &text)
{
    text_ = text;
    cursor_ = anchor_ = Length();
    undo_ = State();
    hasUndo_ = false;
    last_ = Kind::Other;
    const FirstStrongCharacter strong = FirstStrong(text_, 0);
    firstStrong_ = strong.index;
    rightToLeft_ = strong.rightToLeft;
}

void LineEditModel::MoveTo(int position, bool mark)
{
    const int to = std::clamp(position, 0, Length());
    if (to != cursor_)
        last_ = Kind::Other;
    cursor_ = to;
    if (!mark)
        anchor_ = cursor_;
}

void LineEditModel::Select(int anchor, int cursor, bool keepsRun)
{
    const int to = std::clamp(cursor, 0, Length());
    if (to != cursor_ && !keepsRun)
        last_ = Kind::Other;
    anchor_ = std::clamp(anchor, 0, Length());
    cursor_ = to;
}

void LineEditModel::Replace(int from, int to, const QString &insert, Kind kind, int undoCursor)
{
    from = std::clamp(from, 0, Length());
    to = std::clamp(to, from, Length());
    if (from == to && insert.isEmpty())
        return;
    // A change of the kind of the last one, where that one left the cursor
    // and with nothing selected, continues it.
    const bool continues = kind != Kind::Other && (kind == last_ || last_ == Kind::SelectionDeleted) && !HasSelection();
    if (!continues) {
        const int cursor = undoCursor >= 0 ? std::min(undoCursor, Length()) : cursor_;
        undo_ = State{text_, cursor, undoCursor >= 0 ? cursor : anchor_, firstStrong_, rightToLeft_};
        hasUndo_ = true;
    }
    text_.replace(from, to - from, insert);
    cursor_ = anchor_ = from + int(insert.size());
    last_ = kind;
    UpdateDirection(from, to, insert.size());
}

void LineEditModel::Undo()
{
    if (!hasUndo_)
        return;
    State redo{text_, cursor_, anchor_, firstStrong_, rightToLeft_};
    text_ = std::move(undo_.text);
    cursor_ = std::clamp(undo_.cursor, 0, Length());
    anchor_ = std::clamp(undo_.anchor, 0, Length());
    firstStrong_ = undo_.firstStrong;
    rightToLeft_ = undo_.rightToLeft;
    undo_ = std::move(redo);
    last_ = Kind::Other;
}

// Only what the change touched is read: the inserted text, and the rest of
// the text only when the change took away the first strong character.
void LineEditModel::UpdateDirection(int from, int to, qsizetype inserted)
{
    if (firstStrong_ >= 0 && firstStrong_ < from)
        return;
    const FirstStrongCharacter inInsert = FirstStrong(QStringView(text_).mid(from, inserted), from);
    if (inInsert.index >= 0) {
        firstStrong_ = inInsert.index;
        rightToLeft_ = inInsert.rightToLeft;
    } else if (firstStrong_ >= to) {
        firstStrong_ += int(inserted) - (to - from);
    } else if (firstStrong_ >= 0) {
        const int after = from + int(inserted);
        const FirstStrongCharacter rest = FirstStrong(QStringView(text_).mid(after), after);
        firstStrong_ = rest.index;
        rightToLeft_ = rest.rightToLeft;
    }
    if (firstStrong_ < 0)
        rightToLeft_ = false;
}

int LineEditModel::NextCharacter(int position) const
{
    if (position >= Length())
        return Length();
    const int count = std::min(Length() - position, kClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(position, count));
    const qsizetype next = finder.toNextBoundary();
    return next <= 0 ? position + count : position + int(next);
}

int LineEditModel::PreviousCharacter(int position) const
{
    if (position <= 0)
        return 0;
    position = std::min(position, Length());
    const int from = std::max(0, position - kClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(from, position - from));
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? from : from + int(previous);
}

// The word steps are Qt's text layout's, as its field takes them: a run of
// signs such as . , - ( is a word of its own, blanks go with the word
// before them. They run on the stretch about the position only.
int LineEditModel::NextWord(int position) const
{
    const int from = std::clamp(position, 0, Length());
    const int count = std::min(Length() - from, kWordReach);
    const QTextLayout layout(text_.mid(from, count));
    return from + layout.nextCursorPosition(0, QTextLayout::SkipWords);
}

int LineEditModel::PreviousWord(int position) const
{
    const int to = std::clamp(position, 0, Length());
    const int from = std::max(0, to - kWordReach);
    const QTextLayout layout(text_.mid(from, to - from));
    return from + layout.previousCursorPosition(to - from, QTextLayout::SkipWords);
}

// As Qt's field selects a word: back to the start of the word the
// character at the position belongs to, on to the next word's start, less
// the blanks after the position.
std::pair<int, int> LineEditModel::WordAt(int position) const
{
    const int at = std::clamp(position, 0, Length());
    const int start = PreviousWord(std::min(at + 1, Length()));
    int end = NextWord(start);
    while (end > at && text_[end - 1].isSpace())
        --end;
    return {start, end};
}
