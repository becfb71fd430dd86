// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class LineEditModel;
class QPainter;

// The part of a field's text that is shown: from the first shown character
// to just past the field's right edge, laid out on one line, and the
// mapping between text positions and x. Nothing beyond that part is laid
// out or painted, so the cost of a keystroke or a paint follows the field's
// width and not the text's length. (Qt's QLineEdit lays out its whole text
// on every change and every paint.)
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
    // After any change of the text: the layout is made again when needed.
    void Invalidate();

    int First() const { return first_; }
    // Scrolls by characters so that the cursor (in the composed text, while
    // composing) is shown, and fills the field from the left again when the
    // end of the text has come inside it.
    void ScrollToCursor();

    // The shown characters with the composed text, on one line.
    const QTextLayout &Layout() const;
    // How many characters of the text the layout shows.
    int ShownLength() const;
    // The layout's position of a text position, and the other way round;
    // a layout position inside the composed text gives the cursor.
    int LayoutPosition(int position) const;
    int TextPosition(int layoutPosition) const;
    // Where in the composed text a point at `x` lies; nullopt when outside it.
    std::optional<int> CompositionAt(int x) const;
    // The x of a text position, from the text area's left; nullopt when the
    // position is not shown.
    std::optional<qreal> XOf(int position) const;
    // The x of the caret: the cursor's, within the composed text.
    std::optional<qreal> CaretX() const;
    // The nearest text position to `x`, which the layout shows.
    int PositionAt(int x) const;
    // Draws the shown characters, counted as painted.
    void Draw(QPainter &painter, QPointF origin, const QList<QTextLayout::FormatRange> &selections,
              const QRectF &clip) const;

    // Characters laid out and painted by every field since the start: what a
    // test reads to see that an action's cost does not grow with the text.
    struct Cost {
        qint64 laidOut = 0;
        qint64 painted = 0;
    };
    static Cost Counted() { return counted_; }

private:
    // The end of the stretch that starts at `from` and reaches past the
    // right edge, and the start of the one that ends at `upTo`.
    int StretchEnd(int from) const;
    int StretchStart(int upTo) const;
    // The first character from which the text up to `upTo` fits.
    int StartShowing(int upTo) const;
    std::unique_ptr<QTextLayout> LaidOut(int from, int to, bool withComposition) const;

    const LineEditModel &model_;
    QFont font_;
    int width_ = 0;
    int first_ = 0;
    Composition composition_;
    mutable std::unique_ptr<QTextLayout> shown_;
    mutable int shownFirst_ = -1;
    mutable int shownLength_ = 0;
    mutable bool compositionShown_ = false;
    static Cost counted_;
};
