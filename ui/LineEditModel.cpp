// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEditModel.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

namespace {

// How far a step by character reads about its position: farther than any
// real grapheme cluster, short enough that a step never reads a long text.
constexpr int kClusterReach = 256;
// How far a step by word reads: a longer word is stepped over a stretch at
// a time.
constexpr int kWordReach = 256;

// How many characters two texts have in common at their start, and at their
// end (at most `most`), compared this many at a time.
constexpr qsizetype kCompareBlock = 512;

qsizetype CommonStart(const QChar *a, const QChar *b, qsizetype most)
{
    qsizetype same = 0;
    while (most - same >= kCompareBlock && std::memcmp(a + same, b + same, kCompareBlock * sizeof(QChar)) == 0)
        same += kCompareBlock;
    while (same < most && a[same] == b[same])
        ++same;
    return same;
}

qsizetype CommonEnd(const QChar *aEnd, const QChar *bEnd, qsizetype most)
{
    qsizetype same = 0;
    while (most - same >= kCompareBlock &&
           std::memcmp(aEnd - same - kCompareBlock, bEnd - same - kCompareBlock, kCompareBlock * sizeof(QChar)) == 0)
        same += kCompareBlock;
    while (same < most && aEnd[-same - 1] == bEnd[-same - 1])
        ++same;
    return same;
}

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

qint64 LineEditModel::copied_ = 0;

QString LineEditModel::SelectedText() const
{
    return HasSelection() ? text_.mid(SelectionStart(), SelectionEnd() - SelectionStart()) : QString();
}

QString LineEditModel::CopyOut(int from, int count) const
{
    if (count <= 0)
        return {};
    copied_ += count;
    return QStringView(text_).mid(from, count).toString();
}

// Before an edit in place: a text held elsewhere too is copied whole first.
void LineEditModel::Detach()
{
    if (!text_.isDetached())
        copied_ += text_.size();
    text_.detach();
}

LineEditModel::Change LineEditModel::Unchanged() const
{
    Change change;
    change.at = cursor_;
    change.cursor = change.cursorBefore = cursor_;
    change.anchor = change.anchorBefore = anchor_;
    return change;
}

LineEditModel::Change LineEditModel::SetText(const QString &text)
{
    Change change = Unchanged();
    const qsizetype oldSize = text_.size();
    const qsizetype most = std::min(oldSize, text.size());
    qsizetype start = 0;
    qsizetype end = 0;
    if (text_.constData() != text.constData()) {
        start = CommonStart(text_.constData(), text.constData(), most);
        end = CommonEnd(text_.constData() + oldSize, text.constData() + text.size(), most - start);
    } else {
        start = most;
    }
    change.at = int(start);
    change.inserted = int(text.size() - start - end);
    // All of it replaced: the old text itself is what went.
    if (start == 0 && end == 0)
        change.removed = std::move(text_);
    else
        change.removed = CopyOut(int(start), int(oldSize - start - end));
    text_ = text;
    cursor_ = anchor_ = Length();
    undo_ = Step();
    hasUndo_ = false;
    last_ = Kind::Other;
    // The first strong character stays where it was before the change; else
    // it is the first from there on.
    if (firstStrong_ < 0 || firstStrong_ >= start) {
        const FirstStrongCharacter strong = FirstStrong(QStringView(text_).mid(start), int(start));
        firstStrong_ = strong.index;
        rightToLeft_ = strong.rightToLeft;
    }
    change.cursor = cursor_;
    change.anchor = anchor_;
    return change;
}

LineEditModel::Change LineEditModel::MoveTo(int position, bool mark)
{
    return Select(mark ? anchor_ : position, position);
}

LineEditModel::Change LineEditModel::Select(int anchor, int cursor, bool keepsRun)
{
    Change change = Unchanged();
    const int to = std::clamp(cursor, 0, Length());
    if (to != cursor_ && !keepsRun)
        last_ = Kind::Other;
    anchor_ = std::clamp(anchor, 0, Length());
    cursor_ = to;
    change.at = cursor_;
    change.cursor = cursor_;
    change.anchor = anchor_;
    return change;
}

LineEditModel::Change LineEditModel::Replace(int from, int to, const QString &insert, Kind kind)
{
    return Edit(from, to, insert, kind, false, anchor_, cursor_);
}

LineEditModel::Change LineEditModel::Commit(int from, int to, const QString &text)
{
    from = std::clamp(from, 0, Length());
    to = std::clamp(to, from, Length());
    if (to > from)
        return Edit(from, to, text, Kind::Typing, true, to, from);
    return Edit(from, from, text, Kind::Typing, false, from, from);
}

LineEditModel::Change LineEditModel::Edit(int from, int to, const QString &insert, Kind kind, bool ownStep,
                                          int undoAnchor, int undoCursor)
{
    Change change = Unchanged();
    const int length = Length();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    if (from == to && insert.isEmpty())
        return change;
    // A change of the kind of the last one, where that one left the cursor
    // and with nothing selected, continues it.
    const bool continues = !ownStep && hasUndo_ && kind != Kind::Other &&
                           (kind == last_ || last_ == Kind::SelectionDeleted) && !HasSelection();
    if (continues)
        Extend(from, to, insert.size());
    change.removed = Splice(from, to, insert);
    if (!continues) {
        undo_ = Step{from,
                     change.removed,
                     int(insert.size()),
                     std::clamp(undoAnchor, 0, length),
                     std::clamp(undoCursor, 0, length),
                     firstStrong_,
                     rightToLeft_};
        hasUndo_ = true;
    }
    cursor_ = anchor_ = from + int(insert.size());
    last_ = kind;
    UpdateDirection(from, to, insert.size());
    change.at = from;
    change.inserted = int(insert.size());
    change.cursor = cursor_;
    change.anchor = anchor_;
    return change;
}

QString LineEditModel::Splice(int from, int to, const QString &insert)
{
    if (from == 0 && to == Length()) {
        // All of it: the old text itself is what went, and the new one a
        // text of the model's own.
        QString removed = std::move(text_);
        text_ = QStringView(insert).toString();
        return removed;
    }
    QString removed = CopyOut(from, to - from);
    Detach();
    text_.replace(from, to - from, insert);
    return removed;
}

// The run goes on with [from, to) of the text now replaced by `inserted`
// characters: the step grows to hold both. What lies outside its stretch is
// still as it was when the run began, so that is what the step takes on
// from the text: the characters the change takes away beside the stretch,
// and any between the two where the change does not touch it (after an
// input method moved the cursor).
void LineEditModel::Extend(int from, int to, qsizetype inserted)
{
    Step &step = undo_;
    const int end = step.at + step.inserted;
    if (from < step.at) {
        copied_ += step.at - from;
        step.removed.prepend(QStringView(text_).mid(from, step.at - from));
    }
    if (to > end) {
        copied_ += to - end;
        step.removed.append(QStringView(text_).mid(end, to - end));
    }
    const int start = std::min(from, step.at);
    step.inserted = std::max(to, end) - start - (to - from) + int(inserted);
    step.at = start;
}

LineEditModel::Change LineEditModel::Undo()
{
    Change change = Unchanged();
    if (!hasUndo_)
        return change;
    Step redo{undo_.at, {}, int(undo_.removed.size()), anchor_, cursor_, firstStrong_, rightToLeft_};
    redo.removed = Splice(undo_.at, undo_.at + undo_.inserted, undo_.removed);
    cursor_ = std::clamp(undo_.cursor, 0, Length());
    anchor_ = std::clamp(undo_.anchor, 0, Length());
    firstStrong_ = undo_.firstStrong;
    rightToLeft_ = undo_.rightToLeft;
    change.at = undo_.at;
    change.removed = redo.removed;
    change.inserted = redo.inserted;
    change.cursor = cursor_;
    change.anchor = anchor_;
    undo_ = std::move(redo);
    last_ = Kind::Other;
    return change;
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
