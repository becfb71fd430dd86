// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPoint>
#include <QStyleOptionFrame>
#include <QString>
#include <QWidget>

#include "LineEditModel.h"
#include "ShownStretch.h"

class QMenu;

// The window's single-line field, with the edit rules of the classic
// platform's field and otherwise the ways of Qt's QLineEdit on X11 (the
// primary selection, triple clicks, input methods). What it edits is a
// LineEditModel; what it shows, a ShownStretch, so that its cost follows
// the field's width and not the text's length.
//  - A paste or a drop keeps the text up to its first line break (CR or
//    LF); typing inserts what the keyboard gives.
//  - One undo step: Ctrl+Z (or Undo in the context menu) undoes the last
//    change, a second one undoes the undo; a run of typing, of Backspaces or
//    of Deletes is one change, and so is a selection deleted with the change
//    after it. An undo brings back a deleted selection selected. A text the
//    program sets clears it.
//  - The selection shows only while the field has the focus.
// The method names are QLineEdit's, for the calls the window makes.
class SingleLineEdit : public QWidget {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget *parent = nullptr);
    ~SingleLineEdit() override;

    const QString &text() const { return model_.Text(); }
    // A text the program sets: the cursor goes to its end, nothing is
    // selected and the undo step is cleared.
    void setText(const QString &text);
    void clear() { setText(QString()); }

    int cursorPosition() const { return model_.Cursor(); }
    void setCursorPosition(int position);
    void home(bool mark) { MoveTo(0, mark); }
    void end(bool mark) { MoveTo(model_.Length(), mark); }

    bool hasSelectedText() const { return model_.HasSelection(); }
    QString selectedText() const { return model_.SelectedText(); }
    // -1 when nothing is selected, as QLineEdit gives it.
    int selectionStart() const { return hasSelectedText() ? model_.SelectionStart() : -1; }
    int selectionLength() const { return model_.SelectionEnd() - model_.SelectionStart(); }
    // A negative length selects leftwards: the cursor ends at `start + length`.
    void setSelection(int start, int length);
    void selectAll();
    void deselect();

    bool CanUndo() const { return model_.CanUndo(); }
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
    int FirstVisible() const { return shown_.First(); }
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
    enum class Step { Start, End, NextCharacter, PreviousCharacter, NextWord, PreviousWord };
    struct Move {
        QKeySequence::StandardKey key;
        Step step;
        bool mark;
    };
    static const Move *MoveFor(const QKeyEvent &event);
    int Stepped(Step step) const;

    QStyleOptionFrame FrameOption() const;
    // Inside the frame; the text area is that without its margins.
    QRect Contents() const;
    QRect TextArea() const;
    void Relayout();

    void MoveTo(int position, bool mark);
    void Select(int anchor, int cursor);
    // Replaces [from, to) by `insert`, with the cursor after it; one change,
    // or part of the run of changes of its kind.
    void Replace(int from, int to, const QString &insert, LineEditModel::Kind kind = LineEditModel::Kind::Other);
    // Every edit of the model comes through here with the change it made,
    // and the field follows it: the shown stretch is told what changed and
    // scrolls to the caret, the caret blinks anew, the field is painted
    // again, and the input method, a screen reader and textChanged are told.
    void Apply(const LineEditModel::Change &change);
    // While an event makes several changes: the field scrolls to the caret
    // once, when the guard this returns goes, as Qt's scrolls when it paints.
    [[nodiscard]] auto ScrollOnceAtTheEnd();
    // Asks the input method to commit what it composes, and drops what it
    // leaves, as Qt's field does before the cursor moves.
    void EndComposition();
    void CopyToSelection() const;

    void RestartBlink();

    LineEditModel model_;
    ShownStretch shown_{model_};
    int dropCursor_ = -1;
    bool caretHidden_ = false; // the input method hides the caret
    bool embedded_ = false;
    bool caretOn_ = false;
    bool selecting_ = false;
    bool scrollOnce_ = false; // while an event makes several changes
    // After a double click, the word it selected; a drag then grows by words.
    int wordFrom_ = -1;
    int wordTo_ = -1;
    // A press soon after a double click, near it, selects all.
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
    QBasicTimer blink_;
};
