// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownStretch.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>

#include "LineEditModel.h"

namespace {

// Characters that draw nothing of their own width: combining marks, format
// characters (the zero-width space and joiners among them) and the second
// half of a surrogate pair. Every other character is at least a pixel wide.
bool DrawsNoWidth(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return c.isLowSurrogate();
    }
}

// However many characters draw nothing, a stretch stops at this many times
// the field's width, so that a text of nothing but marks still costs a
// bounded layout; the field then shows what that part holds.
constexpr int kMostPerPixel = 32;

// The characters as the field shows them: control characters but the tab
// as blanks, as Qt's fields draw them.
QString Displayed(QStringView text)
{
    QString shown = text.toString();
    for (QChar &c : shown) {
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c == QChar::ObjectReplacementCharacter)
            c = u' ';
    }
    return shown;
}

void LayOutOneLine(QTextLayout &layout)
{
    QTextOption option = layout.textOption();
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace

ShownStretch::Cost ShownStretch::counted_;

void ShownStretch::SetFont(const QFont &font)
{
    font_ = font;
    Invalidate();
}

void ShownStretch::SetWidth(int width)
{
    width_ = std::max(width, 0);
    Invalidate();
}

void ShownStretch::SetComposition(Composition composition)
{
    composition_ = std::move(composition);
    Invalidate();
}

void ShownStretch::Invalidate()
{
    shown_.reset();
    shownFirst_ = -1;
}

int ShownStretch::StretchEnd(int from) const
{
    const QString &text = model_.Text();
    const int capacity = width_ + 8;
    const int most = std::min<qint64>(model_.Length(), qint64(from) + qint64(capacity) * kMostPerPixel);
    int counted = 0;
    int end = from;
    while (end < most && counted < capacity)
        counted += !DrawsNoWidth(text[end++]);
    // Marks that follow stay with their letter.
    while (end < most && DrawsNoWidth(text[end]))
        ++end;
    return end;
}

int ShownStretch::StretchStart(int upTo) const
{
    const QString &text = model_.Text();
    const int capacity = width_ + 8;
    const int least = int(std::max<qint64>(0, qint64(upTo) - qint64(capacity) * kMostPerPixel));
    int counted = 0;
    int start = upTo;
    while (start > least && counted < capacity)
        counted += !DrawsNoWidth(text[--start]);
    return start;
}

// The stretch is laid out on its own, so the bidirectional algorithm sees
// only the shown characters: its direction is that of their first strong
// character, and a run of the other direction cut at the left edge is
// ordered within what is shown. In a text of one direction this is what the
// whole line would show; in mixed text the shown order may differ from a
// layout of the whole line where a run of the other direction is cut.
std::unique_ptr<QTextLayout> ShownStretch::LaidOut(int from, int to, bool withComposition) const
{
    auto layout = std::make_unique<QTextLayout>(Displayed(QStringView(model_.Text()).mid(from, to - from)), font_);
    if (withComposition) {
        const int at = model_.Cursor() - from;
        layout->setPreeditArea(at, composition_.text);
        QList<QTextLayout::FormatRange> formats = composition_.formats;
        for (QTextLayout::FormatRange &range : formats)
            range.start += at;
        layout->setFormats(formats);
    }
    LayOutOneLine(*layout);
    counted_.laidOut += layout->text().size();
    return layout;
}

const QTextLayout &ShownStretch::Layout() const
{
    if (!shown_ || shownFirst_ != first_) {
        const int end = StretchEnd(first_);
        compositionShown_ = IsComposing() && model_.Cursor() >= first_ && model_.Cursor() <= end;
        shown_ = LaidOut(first_, end, compositionShown_);
        shownFirst_ = first_;
        shownLength_ = end - first_;
    }
    return *shown_;
}

int ShownStretch::ShownLength() const
{
    Layout();
    return shownLength_;
}

int ShownStretch::LayoutPosition(int position) const
{
    Layout();
    const int at = position - first_;
    return compositionShown_ && position > model_.Cursor() ? at + int(composition_.text.size()) : at;
}

int ShownStretch::TextPosition(int layoutPosition) const
{
    Layout();
    if (!compositionShown_)
        return first_ + layoutPosition;
    const int at = model_.Cursor() - first_;
    const int size = int(composition_.text.size());
    if (layoutPosition <= at)
        return first_ + layoutPosition;
    return layoutPosition >= at + size ? first_ + layoutPosition - size : model_.Cursor();
}

std::optional<int> ShownStretch::CompositionAt(int x) const
{
    const QTextLine line = Layout().lineAt(0);
    if (!compositionShown_)
        return std::nullopt;
    const int offset = line.xToCursor(x, QTextLine::CursorBetweenCharacters) - (model_.Cursor() - first_);
    if (offset < 0 || offset > composition_.text.size())
        return std::nullopt;
    return offset;
}

std::optional<qreal> ShownStretch::XOf(int position) const
{
    if (position < first_ || position > model_.Length() || position > first_ + ShownLength())
        return std::nullopt;
    return Layout().lineAt(0).cursorToX(LayoutPosition(position));
}

std::optional<qreal> ShownStretch::CaretX() const
{
    const int cursor = model_.Cursor();
    if (!XOf(cursor))
        return std::nullopt;
    return Layout().lineAt(0).cursorToX(LayoutPosition(cursor) + (compositionShown_ ? composition_.cursor : 0));
}

int ShownStretch::PositionAt(int x) const
{
    return TextPosition(Layout().lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

int ShownStretch::StartShowing(int upTo) const
{
    const int width = width_ - 1; // room for the caret at the right edge
    const int from = StretchStart(upTo);
    const auto before = LaidOut(from, upTo, false);
    const QTextLine line = before->lineAt(0);
    const qreal total = line.cursorToX(upTo - from);
    int start = std::max(0, line.xToCursor(total - width, QTextLine::CursorOnCharacter));
    while (start < upTo - from && total - line.cursorToX(start) > width)
        ++start;
    return from + start;
}

void ShownStretch::ScrollToCursor()
{
    const int oldFirst = first_;
    const int width = width_ - 1;
    const int cursor = model_.Cursor();
    const int length = model_.Length();
    first_ = std::min(first_, length);
    if (cursor < first_) {
        first_ = cursor;
    } else {
        bool shown = cursor <= StretchEnd(first_);
        if (shown) {
            const int caret = LayoutPosition(cursor) + (compositionShown_ ? composition_.cursor : 0);
            shown = Layout().lineAt(0).cursorToX(caret) <= width;
        }
        if (!shown)
            first_ = StartShowing(cursor);
    }
    // After a deletion near the end, the field fills up from the left again.
    if (first_ > 0 && StretchEnd(first_) >= length && Layout().lineAt(0).naturalTextWidth() < width)
        first_ = std::min(first_, StartShowing(length));
    // Never between the halves of a surrogate pair.
    const QString &text = model_.Text();
    if (first_ > 0 && first_ < length && text[first_].isLowSurrogate() && text[first_ - 1].isHighSurrogate())
        --first_;
    if (first_ != oldFirst)
        Invalidate();
}

void ShownStretch::Draw(QPainter &painter, QPointF origin, const QList<QTextLayout::FormatRange> &selections,
                        const QRectF &clip) const
{
    const QTextLayout &layout = Layout();
    layout.draw(&painter, origin, selections, clip);
    counted_.painted += layout.text().size();
}
