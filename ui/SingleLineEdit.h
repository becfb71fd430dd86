// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QKeySequence>
#include <QStyleOptionFrame>
#include <QString>
#include <QWidget>

#include <memory>

class QMenu;
class QTextLayout;

// The window's single-line field, with the edit rules of the classic
// platform's field. Its cost follows the part of the text that is shown,
// not the length of the text: it lays out and paints only the characters
// from the first visible one to the field's right edge, and it scrolls by
// characters. (Qt's QLineEdit lays out and measures its whole text on every
// change and every paint, which takes seconds for a few million characters.)
//  - A paste or a drop keeps the text up to its first line break (CR or
//    LF); typing inserts what the keyboard gives.
//  - One undo step: Ctrl+Z (or Undo in the context menu) undoes the last
//    change, a second one undoes the undo; consecutive typing is one change.
//    A text the program sets clears it.
//  - The selection shows only while the field has the focus.
// The method names are QLineEdit's, for the calls the window makes.
class SingleLineEdit : public QWidget {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget *parent = nullptr);
    ~SingleLineEdit() override;

    const QString &text() const { return text_; }
    // A text the program sets: the cursor goes to its end, nothing is
    // selected and the undo step is cleared.
    void setText(const QString &text);
    void clear() { setText(QString()); }

    int cursorPosition() const { return cursor_; }
    void setCursorPosition(int position);
    void home(bool mark) { MoveTo(0, mark); }
    void end(bool mark) { MoveTo(Length(), mark); }

    bool hasSelectedText() const { return cursor_ != anchor_; }
    QString selectedText() const;
    // -1 when nothing is selected, as QLineEdit gives it.
    int selectionStart() const { return hasSelectedText() ? std::min(cursor_, anchor_) : -1; }
    int selectionLength() const { return std::abs(cursor_ - anchor_); }
    // A negative length selects leftwards: the cursor ends at `start + length`.
    void setSelection(int start, int length);
    void selectAll();
    void deselect();

    bool CanUndo() const { return hasUndo_; }
    void Undo();
    void Cut();
    void Copy(QClipboard::Mode mode = QClipboard::Clipboard) const;
    void Paste(QClipboard::Mode mode = QClipboard::Clipboard);
    void DeleteSelection();

    // Qt's context menu of a field, its texts in the user's language.
    QMenu *createStandardContextMenu();

    // Inside a combo box the box keeps the focus and hands its keys and
    // focus changes on; the field then has no frame of its own.
    void SetEmbedded(bool embedded);
    bool HasEditFocus() const;

    // The first character shown at the field's left edge.
    int FirstVisible() const { return first_; }
    // The character position nearest to a point in the field.
    int cursorPositionAt(QPoint point) const;
    // The cursor's rectangle for a position, in the field's coordinates; an
    // empty rectangle when the position is not shown.
    QRect CursorRectAt(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged(const QString &text);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct State {
        QString text;
        int cursor = 0;
        int anchor = 0;
    };

    struct Move {
        QKeySequence::StandardKey key;
        int (SingleLineEdit::*to)(int) const;
        bool mark;
    };
    static const Move *MoveFor(const QKeyEvent &event);

    int Length() const { return int(text_.size()); }
    int Start(int) const { return 0; }
    int End(int) const { return Length(); }
    QStyleOptionFrame FrameOption() const;
    QRect TextArea() const;
    static int ShownCapacity(const QRect &area);
    // The shown characters, from first_, laid out on one line; made when
    // first needed after a change.
    const QTextLayout &Shown() const;
    void Invalidate();
    void ScrollToCursor();

    void MoveTo(int position, bool mark);
    // Replaces [from, to) by `insert`, with the cursor after it; one change.
    void Replace(int from, int to, const QString &insert, bool typing = false);
    // After the text was set as a whole: what changed against `old`.
    void AfterChange(const QString &old);
    // After [position, position + removed) became `inserted`; the two are
    // given only while a screen reader may listen.
    void Changed(int position, const QString &removed, const QString &inserted);
    void AfterMove(int oldCursor, int oldAnchor);
    void InsertTyped(const QString &typed);

    int NextCharacter(int position) const;
    int PreviousCharacter(int position) const;
    int NextWord(int position) const;
    int PreviousWord(int position) const;
    std::pair<int, int> WordAt(int position) const;

    void RestartBlink();

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    int first_ = 0;
    int dropCursor_ = -1;
    QString preedit_; // an input method's text being composed, at the cursor
    int preeditCursor_ = 0;
    bool embedded_ = false;
    bool caretOn_ = false;
    bool selecting_ = false;
    QBasicTimer blink_;

    State undo_;
    bool hasUndo_ = false;
    bool typing_ = false; // the last change was typing, which ended at the cursor

    mutable std::unique_ptr<QTextLayout> shown_;
    mutable int shownFirst_ = -1;
};

// The text field of an edit field or of a combo box; nullptr for any other
// control.
SingleLineEdit *TextFieldOf(QWidget *control);
