// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <climits>
#include <memory>
#include <optional>

class LineEditModel;
class QPainter;

// What a field shows of its text. The field scrolls by pixels as Qt's
// QLineEdit does: `hscroll` is the x, in the line of the whole text, at the
// left edge of the text area, and it moves only as far as the caret needs.
// Only a window of the text around the caret is laid out: about a field's
// width of characters on either side, with the composed text at the cursor,
// so the cost of a keystroke or a paint follows the field's width and not
// the text's length. (Qt's QLineEdit lays out its whole text on every change
// and every paint.) Where that window's left edge lies in the whole line
// (its origin) is laid out exactly near the text's beginning (its end, in
// right-to-left text). Elsewhere it is carried over from the window before
// through a text position both hold, between two letters of the line's
// direction whose x in the whole line has not changed since: there the x is
// the width of the text before (after, right to left), however a window's
// edge cuts a run of the other direction. So stepping, scrolling, clicking
// and typing through a text of any length, either way, the caret is where
// the whole line has it, within a pixel (tests/ui/ShownStretchTest.cpp).
// Only a jump far into a long text, with no such position shared, estimates
// the origin from the window's average width; the field scrolls to the caret
// as the whole line does, and once the text's beginning (end) comes near, the
// estimate gives way to the exact origin and the scroll moves with it, so
// the text does not jump. What still differs from the whole line: a run of
// the other direction that a window's edge cuts is ordered within the
// window, so where such a run reaches into the field its letters, and a
// caret among them, are not where the whole line has them; explicit
// embeddings and isolates are not looked at; and a text with no two
// neighbouring letters of its own direction (only digits or signs, say)
// has nothing to carry its origin through, and it is estimated.
class ShownStretch {
public:
    explicit ShownStretch(const LineEditModel &model) : model_(model) {}

    // Text being composed by an input method, shown at the cursor; its
    // formats start at its first character.
    struct Composition {
        QString text;
        int cursor = 0;
        QList<QTextLayout::FormatRange> formats;
    };

    void SetFont(const QFont &font);
    // The width of the text area, in pixels.
    void SetWidth(int width);
    void SetComposition(Composition composition);
    const Composition &Composing() const { return composition_; }
    bool IsComposing() const { return !composition_.text.isEmpty(); }
    // After a change of the text: from `from` up to `to` (in the new text)
    // it changed, and what follows `to` is what followed before.
    void TextChanged(int from, int to);

    // Moves the text as Qt's field does before it paints: not at all while
    // the caret is shown, just far enough when it is not, and back to the
    // left edge when the whole text fits.
    void ScrollToCursor();

    // The first character shown at the text area's left edge.
    int First() const;
    // The laid-out window of the text, [Start(), End()).
    int Start() const;
    int End() const;
    // The window's characters with the composed text, on one line.
    const QTextLayout &Layout() const;
    // Where the layout's left edge is, from the text area's left.
    qreal Offset() const;
    // The layout's position of a text position in the window, and the other
    // way round; a layout position inside the composed text gives the cursor.
    int LayoutPosition(int position) const;
    int TextPosition(int layoutPosition) const;
    // The layout position of the caret: the cursor's, within the composed text.
    int CaretLayoutPosition() const;
    // Where in the composed text a point at `x` lies; nullopt when outside it.
    std::optional<int> CompositionAt(int x) const;
    // The x of a text position, from the text area's left; nullopt when the
    // position is outside the window.
    std::optional<qreal> XOf(int position) const;
    // The x of the caret, in whole pixels as Qt's field has it: its place
    // in the whole line rounded, less the scroll.
    int CaretX() const;
    // The nearest text position to `x`, from the text area's left.
    int PositionAt(int x) const;
    // Draws the window's characters, counted as painted; `topLeft` is the
    // text area's.
    void Draw(QPainter &painter, QPointF topLeft, const QList<QTextLayout::FormatRange> &selections,
              const QRectF &clip) const;

    // Characters laid out and painted by every field since the start: what a
    // test reads to see that an action's cost does not grow with the text.
    struct Cost {
        qint64 laidOut = 0;
        qint64 painted = 0;
    };
    static Cost Counted() { return counted_; }

private:
    // A window laid out before, from which the next one's origin is read.
    struct Basis {
        std::unique_ptr<QTextLayout> layout;
        int start = 0;
        int end = 0;
        qreal origin = 0;
        int compositionAt = -1;
        int compositionSize = 0;
        bool rightToLeft = false;
        int length = 0; // the text's length then
        bool exact = false; // whether its origin was known, not estimated
        // What changed since, in the text of now.
        int changedFrom = INT_MAX;
        int changedTo = INT_MIN;
    };

    // The end of the stretch that starts at `from` and reaches a field's
    // width further, and the start of the one that ends at `upTo`.
    int StretchEnd(int from) const;
    int StretchStart(int upTo) const;
    bool RightToLeft() const;
    std::unique_ptr<QTextLayout> LaidOut(int from, int to, bool withComposition, bool rightToLeft) const;
    // Places the window about the cursor when the one there is does not
    // reach a field's width beyond the caret on either side.
    void Place();
    bool Covers() const;
    bool IsAnchor(int position) const;
    std::optional<qreal> OriginFrom(const Basis &basis) const;
    std::optional<qreal> ExactOrigin(int boundary) const;
    void KeepAsBasis();

    const LineEditModel &model_;
    QFont font_;
    int width_ = 0;
    Composition composition_;
    bool placed_ = false;
    int start_ = 0;
    int end_ = 0;
    bool rightToLeft_ = false;
    qreal origin_ = 0;
    bool exact_ = false; // whether origin_ is known, not estimated
    int hscroll_ = 0;
    int placedLength_ = 0; // the text's length when the window was placed
    Basis basis_;
    bool hasBasis_ = false;
    mutable std::unique_ptr<QTextLayout> shown_;
    mutable bool compositionShown_ = false;
    static Cost counted_;
};
