// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QClipboard>
#include <QLineEdit>

// The window's single-line field: QLineEdit with the edit rules of the
// classic platform's field where Qt's differ.
//  - A paste or a drop keeps the text up to its first line break (CR or
//    LF); typing is Qt's.
//  - One undo step: Ctrl+Z (or Undo in the context menu) undoes the last
//    change, a second one undoes the undo; consecutive typing is one change.
//    A text the program sets clears it. Qt's own history, which keeps every
//    pasted character as a command of its own, is dropped after each change,
//    so a field holds a small multiple of its text however it is edited.
// No Q_OBJECT: it adds no signal or property, and it stays a QLineEdit to
// the meta-object system and to screen readers.
class SingleLineEdit : public QLineEdit {
public:
    explicit SingleLineEdit(QWidget *parent = nullptr);

    bool CanUndo() const { return hasUndo_; }
    void Undo();
    void Paste(QClipboard::Mode mode = QClipboard::Clipboard);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct State {
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    State Current() const;
    void Restore(const State &state);
    // Runs an edit of Qt's; if it changed the text, the text before becomes
    // the undo step (unless it continues a run of typing).
    template <typename Edit>
    void Change(Edit &&edit, bool typing = false);
    void DropQtHistory();

    State undo_;
    bool hasUndo_ = false;
    bool typing_ = false; // the last change was typing, which ended at typedTo_
    int typedTo_ = 0;
    bool ownChange_ = false;
};
