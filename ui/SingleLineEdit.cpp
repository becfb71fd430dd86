// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleLineEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace {

QString FirstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    }
    return text;
}

// Qt's entries of a field's context menu, in the order Qt makes them;
// separators aside.
enum class MenuEntry { Undo, Redo, Cut, Copy, Paste, Delete };

QAction *EntryOf(const QMenu &menu, MenuEntry entry)
{
    // Named by later Qt versions; Qt 6.4 leaves them unnamed.
    static const char *const names[] = {"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "edit-delete"};
    QList<QAction *> entries;
    for (QAction *action : menu.actions()) {
        if (action->objectName() == QLatin1StringView(names[int(entry)]))
            return action;
        if (!action->isSeparator())
            entries << action;
    }
    return int(entry) < entries.size() ? entries[int(entry)] : nullptr;
}

bool IsTyping(const QKeyEvent &key)
{
    const QString text = key.text();
    return !text.isEmpty() && text[0].isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // A text the program sets is no change the user could undo.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!ownChange_) {
            hasUndo_ = false;
            undo_ = State();
            typing_ = false;
        }
    });
}

SingleLineEdit::State SingleLineEdit::Current() const
{
    return {text(), cursorPosition(), selectionStart(), selectionLength()};
}

void SingleLineEdit::Restore(const State &state)
{
    if (text() != state.text)
        setText(state.text);
    if (state.selectionLength > 0) {
        // The cursor at the selection's start means it was made leftwards.
        if (state.cursor == state.selectionStart)
            setSelection(state.selectionStart + state.selectionLength, -state.selectionLength);
        else
            setSelection(state.selectionStart, state.selectionLength);
    } else {
        setCursorPosition(state.cursor);
    }
}

template <typename Edit>
void SingleLineEdit::Change(Edit &&edit, bool typing)
{
    State before = Current();
    ownChange_ = true;
    edit();
    ownChange_ = false;
    const QString after = text();
    if (after.constData() == before.text.constData() || after == before.text) {
        if (cursorPosition() != typedTo_)
            typing_ = false;
        return;
    }
    const bool continuesTyping = typing && typing_ && before.cursor == typedTo_ && before.selectionLength == 0;
    if (!continuesTyping) {
        undo_ = std::move(before);
        hasUndo_ = true;
    }
    typing_ = typing;
    typedTo_ = cursorPosition();
    DropQtHistory();
}

void SingleLineEdit::DropQtHistory()
{
    if (!isUndoAvailable() && !isRedoAvailable())
        return;
    // Setting the same text clears Qt's history without a change: no
    // notification and no new layout of the text.
    const State state = Current();
    ownChange_ = true;
    setText(state.text);
    Restore(state);
    ownChange_ = false;
}

void SingleLineEdit::Undo()
{
    if (!hasUndo_ || isReadOnly())
        return;
    State redo = Current();
    ownChange_ = true;
    Restore(undo_);
    ownChange_ = false;
    undo_ = std::move(redo);
    typing_ = false;
    DropQtHistory();
}

void SingleLineEdit::Paste(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const QString line = FirstLine(QGuiApplication::clipboard()->text(mode));
    if (line.isEmpty() && !hasSelectedText())
        return;
    // Spliced in whole rather than inserted, which Qt records character by character.
    Change([&] {
        const QString old = text();
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int end = hasSelectedText() ? start + selectionLength() : start;
        setText(old.left(start) + line + old.mid(end));
        setCursorPosition(start + int(line.size()));
    });
}

void SingleLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        Undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        // No redo: a second undo is the redo.
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        event->accept();
        return;
    }
    Change([&] { QLineEdit::keyPressEvent(event); }, IsTyping(*event));
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    Change([&] { QLineEdit::inputMethodEvent(event); }, true);
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 selection, pasted with the middle button.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !isReadOnly() && rect().contains(event->position().toPoint())) {
        deselect();
        Paste(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SingleLineEdit::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData firstLine;
    firstLine.setText(FirstLine(data->text()));
    QDropEvent drop(event->position(), event->possibleActions(), &firstLine, event->buttons(), event->modifiers(),
                    event->type());
    drop.setDropAction(event->dropAction());
    Change([&] { QLineEdit::dropEvent(&drop); });
    event->setDropAction(drop.dropAction());
    event->setAccepted(drop.isAccepted());
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // Qt's own entries, with the edits that change the text routed through
    // the rules above; the classic menu has no Redo.
    QAction *undo = EntryOf(*menu, MenuEntry::Undo);
    QAction *redo = EntryOf(*menu, MenuEntry::Redo);
    QAction *cut = EntryOf(*menu, MenuEntry::Cut);
    QAction *paste = EntryOf(*menu, MenuEntry::Paste);
    QAction *del = EntryOf(*menu, MenuEntry::Delete);
    const auto reroute = [this, menu](QAction *action, auto handler) {
        if (action) {
            action->disconnect(this);
            QObject::connect(action, &QAction::triggered, menu, handler);
        }
    };
    reroute(undo, [this] { Undo(); });
    if (undo)
        undo->setEnabled(hasUndo_ && !isReadOnly());
    if (redo) {
        menu->removeAction(redo);
        delete redo;
    }
    reroute(cut, [this] { Change([this] { QLineEdit::cut(); }); });
    reroute(paste, [this] { Paste(); });
    reroute(del, [this] { Change([this] { QLineEdit::del(); }); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
