// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownStretch.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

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

void LayOutOneLine(QTextLayout &layout, bool rightToLeft)
{
    QTextOption option = layout.textOption();
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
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
    shown_.reset();
    placed_ = false;
    hasBasis_ = false;
}

void ShownStretch::SetWidth(int width)
{
    width_ = std::max(width, 0);
}

void ShownStretch::SetComposition(Composition composition)
{
    // The window laid out with the old composition still tells where the
    // next one starts.
    if (placed_ && shown_ && !hasBasis_)
        KeepAsBasis();
    composition_ = std::move(composition);
    shown_.reset();
}

void ShownStretch::KeepAsBasis()
{
    Layout();
    basis_ = Basis{std::move(shown_),
                   start_,
                   end_,
                   origin_,
                   compositionShown_ ? model_.Cursor() : -1,
                   compositionShown_ ? int(composition_.text.size()) : 0,
                   rightToLeft_,
                   placedLength_,
                   exact_};
    hasBasis_ = true;
}

void ShownStretch::TextChanged(int from, int to)
{
    // (Laid out now, the window would show the new text.)
    if (placed_ && shown_ && !hasBasis_)
        KeepAsBasis();
    if (hasBasis_) {
        basis_.changedFrom = std::min(basis_.changedFrom, from);
        basis_.changedTo = std::max(basis_.changedTo, to);
    }
    placed_ = false;
    shown_.reset();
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
    // Never between the halves of a surrogate pair.
    if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
        --start;
    return start;
}

// As Qt's layout takes it: from the first strong character of the text
// with the composed text in it.
bool ShownStretch::RightToLeft() const
{
    const int strong = model_.FirstStrongPosition();
    if (IsComposing() && (strong < 0 || strong >= model_.Cursor())) {
        if (const FirstStrongCharacter composed = FirstStrong(composition_.text); composed.index >= 0)
            return composed.rightToLeft;
    }
    return model_.IsRightToLeft();
}

// The window is laid out on its own, so the bidirectional algorithm sees
// only its characters, in the paragraph direction of the whole text. In a
// text of one direction this is what the whole line shows; in mixed text a
// run of the other direction cut at the window's edge is ordered within it.
std::unique_ptr<QTextLayout> ShownStretch::LaidOut(int from, int to, bool withComposition, bool rightToLeft) const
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
    LayOutOneLine(*layout, rightToLeft);
    counted_.laidOut += layout->text().size();
    return layout;
}

int ShownStretch::Start() const
{
    return std::min(start_, model_.Length());
}

int ShownStretch::End() const
{
    return std::clamp(end_, Start(), model_.Length());
}

const QTextLayout &ShownStretch::Layout() const
{
    if (!shown_) {
        const int cursor = model_.Cursor();
        compositionShown_ = IsComposing() && cursor >= Start() && cursor <= End();
        shown_ = LaidOut(Start(), End(), compositionShown_, rightToLeft_);
    }
    return *shown_;
}

qreal ShownStretch::Offset() const
{
    return origin_ - hscroll_;
}

int ShownStretch::LayoutPosition(int position) const
{
    Layout();
    const int at = position - Start();
    return compositionShown_ && position > model_.Cursor() ? at + int(composition_.text.size()) : at;
}

int ShownStretch::TextPosition(int layoutPosition) const
{
    Layout();
    const int start = Start();
    if (!compositionShown_)
        return std::min(start + layoutPosition, End());
    const int at = model_.Cursor() - start;
    const int size = int(composition_.text.size());
    if (layoutPosition <= at)
        return start + layoutPosition;
    return layoutPosition >= at + size ? std::min(start + layoutPosition - size, End()) : model_.Cursor();
}

int ShownStretch::CaretLayoutPosition() const
{
    Layout();
    return LayoutPosition(model_.Cursor()) + (compositionShown_ ? composition_.cursor : 0);
}

std::optional<int> ShownStretch::CompositionAt(int x) const
{
    const QTextLine line = Layout().lineAt(0);
    if (!compositionShown_)
        return std::nullopt;
    const int offset = line.xToCursor(x - Offset(), QTextLine::CursorBetweenCharacters) - (model_.Cursor() - Start());
    if (offset < 0 || offset > composition_.text.size())
        return std::nullopt;
    return offset;
}

std::optional<qreal> ShownStretch::XOf(int position) const
{
    if (position < Start() || position > End())
        return std::nullopt;
    return Offset() + Layout().lineAt(0).cursorToX(LayoutPosition(position));
}

int ShownStretch::CaretX() const
{
    return qRound(origin_ + Layout().lineAt(0).cursorToX(CaretLayoutPosition())) - hscroll_;
}

int ShownStretch::PositionAt(int x) const
{
    return TextPosition(Layout().lineAt(0).xToCursor(x - Offset(), QTextLine::CursorBetweenCharacters));
}

int ShownStretch::First() const
{
    return TextPosition(Layout().lineAt(0).xToCursor(-Offset(), QTextLine::CursorOnCharacter));
}

// Whether the window holds a field's width on either side of the caret,
// or reaches the text's end there.
bool ShownStretch::Covers() const
{
    const int cursor = model_.Cursor();
    const int length = model_.Length();
    if (cursor < start_ || cursor > end_ || end_ > length)
        return false;
    const QTextLine line = Layout().lineAt(0);
    const qreal x = line.cursorToX(CaretLayoutPosition());
    const bool leftIsTheEnd = rightToLeft_ ? end_ == length : start_ == 0;
    const bool rightIsTheEnd = rightToLeft_ ? start_ == 0 : end_ == length;
    const int margin = width_ + 2;
    return (leftIsTheEnd || x >= margin) && (rightIsTheEnd || x + margin <= line.naturalTextWidth());
}

// Whether the x of `position` in a layout of the text about it is the width
// of the text before it (after it, right to left), wherever the layout
// begins and ends: between two letters of the line's direction, which the
// bidirectional algorithm leaves at the line's own level however a run of
// the other direction is cut at a window's edge.
bool ShownStretch::IsAnchor(int position) const
{
    const QString &text = model_.Text();
    if (position < 1 || position >= text.size())
        return false;
    const auto ours = [&](QChar c) {
        if (c.isSurrogate())
            return false;
        const QChar::Direction direction = c.direction();
        return rightToLeft_ ? direction == QChar::DirR || direction == QChar::DirAL : direction == QChar::DirL;
    };
    return ours(text[position - 1]) && ours(text[position]);
}

// The x in the whole line of the window's left edge, carried over from an
// earlier window through a text position both hold and whose x in the whole
// line has not changed since: a place where the text before it (after it,
// right to left) is as it was, and so is what is composed. The nearest such
// place to the caret is taken; none, and there is nothing to carry.
std::optional<qreal> ShownStretch::OriginFrom(const Basis &basis) const
{
    if (!basis.layout || basis.rightToLeft != rightToLeft_)
        return std::nullopt;
    Layout();
    const int cursor = model_.Cursor();
    // Positions after the change moved by this much; those before it did not.
    const int shift = model_.Length() - basis.length;
    const auto then = [&](int position) { return rightToLeft_ ? position - shift : position; };
    const auto usable = [&](int position) {
        if (position <= start_ || position >= end_)
            return false;
        if (rightToLeft_ ? position - 1 < basis.changedTo : position >= basis.changedFrom)
            return false;
        const int old = then(position);
        if (old <= basis.start || old >= basis.end)
            return false;
        // What is composed lies after it (before it, right to left), then and now.
        if (compositionShown_ && (rightToLeft_ ? cursor >= position : cursor <= position))
            return false;
        if (basis.compositionAt >= 0 && (rightToLeft_ ? basis.compositionAt >= old : basis.compositionAt <= old))
            return false;
        return IsAnchor(position);
    };
    const int reach = std::max(cursor - start_, end_ - cursor);
    for (int distance = 0; distance <= reach; ++distance) {
        for (const int position : {cursor - distance, cursor + distance}) {
            if (!usable(position))
                continue;
            const int old = then(position);
            const int at = old - basis.start +
                           (basis.compositionAt >= 0 && old > basis.compositionAt ? basis.compositionSize : 0);
            const qreal x = basis.origin + basis.layout->lineAt(0).cursorToX(at);
            return x - Layout().lineAt(0).cursorToX(LayoutPosition(position));
        }
    }
    return std::nullopt;
}

// The same, laid out from the text's beginning (its end, right to left),
// when that is near.
std::optional<qreal> ShownStretch::ExactOrigin(int boundary) const
{
    const int reach = 2 * (width_ + 8);
    const int length = model_.Length();
    if (!rightToLeft_) {
        if (boundary > reach)
            return std::nullopt;
        // With the character after it, which may kern with the one before.
        const auto before = LaidOut(0, model_.NextCharacter(boundary), false, false);
        return before->lineAt(0).cursorToX(boundary);
    }
    if (length - boundary > reach)
        return std::nullopt;
    const int from = model_.PreviousCharacter(boundary);
    const auto after = LaidOut(from, length, false, true);
    return after->lineAt(0).cursorToX(boundary - from);
}

void ShownStretch::Place()
{
    const bool rightToLeft = RightToLeft();
    if (placed_ && rightToLeft == rightToLeft_ && Covers()) {
        hasBasis_ = false;
        basis_ = {};
        return;
    }
    if (placed_ && !hasBasis_)
        KeepAsBasis();
    const int cursor = model_.Cursor();
    const int length = model_.Length();
    rightToLeft_ = rightToLeft;
    start_ = StretchStart(cursor);
    end_ = StretchEnd(cursor);
    shown_.reset();
    placed_ = true;
    placedLength_ = length;
    const int boundary = rightToLeft_ ? end_ : start_;
    const std::optional<qreal> carried = hasBasis_ ? OriginFrom(basis_) : std::nullopt;
    std::optional<qreal> origin;
    if (carried && basis_.exact)
        origin = carried;
    else if (boundary == (rightToLeft_ ? length : 0))
        origin = 0;
    else
        origin = ExactOrigin(boundary);
    exact_ = origin.has_value();
    if (origin && carried && !basis_.exact) {
        // The line's place was estimated before and is known now: the
        // scroll moves with it, so that the text stays where it is shown.
        hscroll_ += qRound(*origin - *carried);
    }
    if (!origin)
        origin = carried;
    if (!origin) {
        // Far into a long text, with nothing to carry over: as if every
        // character before were as wide as those of the window on average.
        const qreal average = Layout().lineAt(0).naturalTextWidth() / std::max(1, end_ - start_);
        origin = std::round(average * (rightToLeft_ ? length - end_ : start_));
    }
    origin_ = *origin;
    hasBasis_ = false;
    basis_ = {};
}

// Qt's rules, in the whole line's x: the text fits, or the caret went past
// the right edge, or past the left one, or the text's end came inside the
// field. Qt's field applies them at every paint and repaints at every blink
// of its caret, so it comes to rest where they no longer move it: after a
// jump to the caret on the left, the next round may bring the text's end to
// the right edge, and the one after that leaves it.
void ShownStretch::ScrollToCursor()
{
    Place();
    const int length = model_.Length();
    const QTextLine line = Layout().lineAt(0);
    const int caret = qRound(origin_ + line.cursorToX(CaretLayoutPosition()));
    const bool whole = start_ == 0 && end_ == length;
    const bool rightIsTheEnd = rightToLeft_ ? start_ == 0 : end_ == length;
    const int widthUsed = qRound(origin_ + line.naturalTextWidth()) + 1;
    const auto round = [&](int hscroll) {
        if (whole && widthUsed <= width_)
            return 0;
        if (caret - hscroll >= width_)
            return caret - width_ + 1;
        if (caret - hscroll < 0 && (!rightIsTheEnd || hscroll < widthUsed))
            return caret;
        if (rightIsTheEnd && widthUsed - hscroll < width_)
            return widthUsed - width_ + 1;
        return std::max(0, hscroll);
    };
    for (int rounds = 0; rounds < 3; ++rounds) {
        const int next = round(hscroll_);
        if (next == hscroll_)
            break;
        hscroll_ = next;
    }
}

void ShownStretch::Draw(QPainter &painter, QPointF topLeft, const QList<QTextLayout::FormatRange> &selections,
                        const QRectF &clip) const
{
    const QTextLayout &layout = Layout();
    layout.draw(&painter, topLeft + QPointF(Offset(), 0), selections, clip);
    counted_.painted += layout.text().size();
}
