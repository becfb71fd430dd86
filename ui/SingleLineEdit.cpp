// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleLineEdit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace {

using Kind = LineEditModel::Kind;

// Space between the text and the field's inner edge, as Qt's fields keep.
constexpr int kHorizontalMargin = 2;
// How much text an input method is given on either side of the cursor.
constexpr int kInputMethodContext = 256;

QString FirstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    }
    return text;
}

// What a key's text may insert: printable characters, formatting and
// private-use ones, a surrogate pair; nothing typed with Ctrl alone (Ctrl
// with Alt is AltGr on some keyboards).
bool InsertsText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar c = text[0];
    if (c.category() == QChar::Other_Format)
        return true;
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier) ||
        (modifiers & Qt::MetaModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// Tells a screen reader what changed, and nothing more: the changed
// stretch of the text, not the whole of it; or where the cursor and the
// selection went.
void TellScreenReader(SingleLineEdit *edit, const LineEditModel::Change &change)
{
    if (change.TextChanged()) {
        const QString inserted = edit->text().mid(change.at, change.inserted);
        if (change.removed.isEmpty()) {
            QAccessibleTextInsertEvent event(edit, change.at, inserted);
            QAccessible::updateAccessibility(&event);
        } else if (inserted.isEmpty()) {
            QAccessibleTextRemoveEvent event(edit, change.at, change.removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(edit, change.at, change.removed, inserted);
            QAccessible::updateAccessibility(&event);
        }
        QAccessibleTextCursorEvent cursorEvent(edit, change.cursor);
        QAccessible::updateAccessibility(&cursorEvent);
        return;
    }
    if (change.cursor != change.cursorBefore) {
        QAccessibleTextCursorEvent event(edit, change.cursor);
        QAccessible::updateAccessibility(&event);
    }
    if (change.cursor != change.cursorBefore || change.anchor != change.anchorBefore) {
        QAccessibleTextSelectionEvent event(edit, std::min(change.cursor, change.anchor),
                                            std::max(change.cursor, change.anchor));
        event.setCursorPosition(change.cursor);
        QAccessible::updateAccessibility(&event);
    }
}

// The platform's keyboard scheme, as far as Qt's field heeds it: only the
// Windows scheme binds no key to Quit.
bool WindowsKeyboardScheme()
{
    static const bool windows = QKeySequence::keyBindings(QKeySequence::Quit).isEmpty();
    return windows;
}

bool PrimarySelectionExists()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Relayout();
}

SingleLineEdit::~SingleLineEdit() = default;

void SingleLineEdit::SetEmbedded(bool embedded)
{
    embedded_ = embedded;
    // The combo box takes the focus of a click on the field.
    setFocusPolicy(embedded ? Qt::NoFocus : Qt::StrongFocus);
    Relayout();
    update();
}

bool SingleLineEdit::HasEditFocus() const
{
    if (embedded_)
        return parentWidget() && parentWidget()->hasFocus();
    return hasFocus();
}

void SingleLineEdit::setText(const QString &text)
{
    const LineEditModel::Change change = model_.SetText(text);
    shown_.SetComposition({});
    Apply(change);
}

void SingleLineEdit::setCursorPosition(int position)
{
    MoveTo(position, false);
}

void SingleLineEdit::setSelection(int start, int length)
{
    Select(start, start + length);
}

void SingleLineEdit::selectAll()
{
    Select(0, model_.Length());
}

void SingleLineEdit::deselect()
{
    // As in Qt's field, what the input method composes stays (the focus
    // may go while it does).
    Apply(model_.Select(model_.Cursor(), model_.Cursor()));
}

void SingleLineEdit::MoveTo(int position, bool mark)
{
    Select(mark ? model_.Anchor() : position, position);
}

void SingleLineEdit::Select(int anchor, int cursor)
{
    EndComposition();
    Apply(model_.Select(anchor, cursor));
}

void SingleLineEdit::EndComposition()
{
    if (!shown_.IsComposing())
        return;
    QGuiApplication::inputMethod()->commit();
    if (shown_.IsComposing()) {
        shown_.SetComposition({});
        shown_.ScrollToCursor();
        caretHidden_ = false;
        update();
    }
}

void SingleLineEdit::Undo()
{
    if (model_.CanUndo())
        Apply(model_.Undo());
}

void SingleLineEdit::Cut()
{
    if (!hasSelectedText())
        return;
    Copy();
    DeleteSelection();
}

void SingleLineEdit::Copy(QClipboard::Mode mode) const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText(), mode);
}

void SingleLineEdit::CopyToSelection() const
{
    if (PrimarySelectionExists())
        Copy(QClipboard::Selection);
}

void SingleLineEdit::Paste(QClipboard::Mode mode)
{
    const QString line = FirstLine(QGuiApplication::clipboard()->text(mode));
    if (line.isEmpty() && !hasSelectedText())
        return;
    Replace(model_.SelectionStart(), model_.SelectionEnd(), line);
}

void SingleLineEdit::DeleteSelection()
{
    if (hasSelectedText())
        Replace(model_.SelectionStart(), model_.SelectionEnd(), {}, Kind::SelectionDeleted);
}

void SingleLineEdit::Replace(int from, int to, const QString &insert, Kind kind)
{
    if (from != to || !insert.isEmpty())
        Apply(model_.Replace(from, to, insert, kind));
}

void SingleLineEdit::Apply(const LineEditModel::Change &change)
{
    const bool newText = change.TextChanged();
    if (newText)
        shown_.TextChanged(change.at, change.at + change.inserted);
    if (!scrollOnce_)
        shown_.ScrollToCursor();
    RestartBlink();
    update();
    updateMicroFocus();
    if (QAccessible::isActive())
        TellScreenReader(this, change);
    if (newText)
        emit textChanged(model_.Text());
}

auto SingleLineEdit::ScrollOnceAtTheEnd()
{
    scrollOnce_ = true;
    return qScopeGuard([this] {
        scrollOnce_ = false;
        shown_.ScrollToCursor();
        updateMicroFocus();
    });
}

void SingleLineEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Relayout();
    QWidget::changeEvent(event);
}

void SingleLineEdit::resizeEvent(QResizeEvent *)
{
    Relayout();
}

void SingleLineEdit::Relayout()
{
    shown_.SetFont(font());
    shown_.SetWidth(TextArea().width());
    shown_.ScrollToCursor();
}

bool SingleLineEdit::event(QEvent *event)
{
    // The edit keys are the field's, ahead of any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::Paste || key == QKeySequence::Cut ||
            key == QKeySequence::Undo || key == QKeySequence::SelectAll || key == QKeySequence::Delete ||
            MoveFor(*key) || key == QKeySequence::DeleteEndOfWord || key == QKeySequence::DeleteStartOfWord ||
            key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
            InsertsText(*key)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// The keys that move the cursor: where to, and whether the selection grows.
const SingleLineEdit::Move *SingleLineEdit::MoveFor(const QKeyEvent &event)
{
    using K = QKeySequence;
    using S = Step;
    static const Move moves[] = {
        // Not the document's start and end (Ctrl+Home, Ctrl+End): Qt's field
        // leaves those keys to the window.
        {K::MoveToStartOfLine, S::Start, false},        {K::MoveToStartOfBlock, S::Start, false},
        {K::MoveToEndOfLine, S::End, false},            {K::MoveToEndOfBlock, S::End, false},
        {K::SelectStartOfLine, S::Start, true},         {K::SelectStartOfBlock, S::Start, true},
        {K::SelectEndOfLine, S::End, true},             {K::SelectEndOfBlock, S::End, true},
        {K::MoveToNextChar, S::NextCharacter, false},   {K::MoveToPreviousChar, S::PreviousCharacter, false},
        {K::SelectNextChar, S::NextCharacter, true},    {K::SelectPreviousChar, S::PreviousCharacter, true},
        {K::MoveToNextWord, S::NextWord, false},        {K::MoveToPreviousWord, S::PreviousWord, false},
        {K::SelectNextWord, S::NextWord, true},         {K::SelectPreviousWord, S::PreviousWord, true},
    };
    for (const Move &move : moves) {
        if (event.matches(move.key))
            return &move;
    }
    return nullptr;
}

// Where a cursor key goes. Right and Left (Next and Previous to Qt's keys)
// move on screen: in a right-to-left text, Right goes back in text order.
int SingleLineEdit::Stepped(Step step) const
{
    const int cursor = model_.Cursor();
    const bool backwards = model_.IsRightToLeft();
    switch (step) {
    case Step::Start:
        return 0;
    case Step::End:
        return model_.Length();
    case Step::NextCharacter:
        return backwards ? model_.PreviousCharacter(cursor) : model_.NextCharacter(cursor);
    case Step::PreviousCharacter:
        return backwards ? model_.NextCharacter(cursor) : model_.PreviousCharacter(cursor);
    case Step::NextWord:
        return backwards ? model_.PreviousWord(cursor) : model_.NextWord(cursor);
    case Step::PreviousWord:
        return backwards ? model_.NextWord(cursor) : model_.PreviousWord(cursor);
    }
    return cursor;
}

void SingleLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int cursor = model_.Cursor();
    bool handled = true;
    if (event == QKeySequence::Undo) {
        Undo();
    } else if (event == QKeySequence::Redo) {
        // No redo: a second undo is the redo. The key does nothing at all.
        event->accept();
        return;
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::Paste) {
        // Ctrl+Shift+Insert is X11's key for the primary selection; Qt binds
        // it to Paste only where that exists.
        const bool primary =
            event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        Paste(primary ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (event == QKeySequence::Cut) {
        Cut();
    } else if (const Move *move = MoveFor(*event)) {
        const bool character = move->step == Step::NextCharacter || move->step == Step::PreviousCharacter;
        // Left or Right on a selection goes to its edge, as in Qt's field,
        // but for the Windows keyboard scheme outside a combo box (Qt's
        // editable box completes inline), where it steps from the cursor.
        if (!move->mark && character && hasSelectedText() && (!WindowsKeyboardScheme() || embedded_))
            MoveTo(move->step == Step::NextCharacter ? model_.SelectionEnd() : model_.SelectionStart(), false);
        else
            MoveTo(Stepped(move->step), move->mark);
    } else if (event == QKeySequence::Delete) {
        hasSelectedText() ? DeleteSelection() : Replace(cursor, model_.NextCharacter(cursor), {}, Kind::Delete);
    } else if (event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteStartOfWord) {
        // As in Qt's field: the selection grows from the cursor by a word,
        // and what it then holds goes, so that an undo brings it back
        // selected. A selection the step empties deletes nothing.
        Select(model_.Anchor(), event == QKeySequence::DeleteEndOfWord ? model_.NextWord(cursor)
                                                                        : model_.PreviousWord(cursor));
        DeleteSelection();
    } else if (event == QKeySequence::DeleteEndOfLine || event == QKeySequence::DeleteCompleteLine) {
        // The X11 scheme's Ctrl+K and Ctrl+U: the rest of the line, or all
        // of it, is cut to the clipboard.
        const bool all = event == QKeySequence::DeleteCompleteLine;
        Select(all ? 0 : cursor, model_.Length());
        Cut();
    } else if ((event->modifiers() & Qt::ControlModifier) &&
               (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // Qt's field completes with these; there is nothing to complete.
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelectedText()) {
            DeleteSelection();
        } else if (cursor > 0) {
            // One code point back: a combining mark goes alone.
            const QString &text = model_.Text();
            int from = cursor - 1;
            if (from > 0 && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
                --from;
            Replace(from, cursor, {}, Kind::Backspace);
        }
    } else if (InsertsText(*event)) {
        Replace(model_.SelectionStart(), model_.SelectionEnd(), event->text(), Kind::Typing);
    } else {
        handled = false;
    }
    if (!handled) {
        event->ignore();
        return;
    }
    event->accept();
    // The X11 selection takes the field's after every key the field
    // takes, as in Qt's field, even where the selection did not change.
    CopyToSelection();
}

// As Qt's field takes an input method's events: an event that brings
// nothing (ibus sends such) leaves the text and the selection alone; one
// that commits, composes or replaces takes the selection's place.
void SingleLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    event->accept();
    const auto scroll = ScrollOnceAtTheEnd();
    const bool input = !event->commitString().isEmpty() || event->preeditString() != shown_.Composing().text ||
                       event->replacementLength() > 0;
    if (input && hasSelectedText())
        Replace(model_.SelectionStart(), model_.SelectionEnd(), {}, Kind::Typing);
    const int cursor = model_.Cursor();
    if (event->replacementLength() > 0 || !event->commitString().isEmpty()) {
        const int from = std::clamp(cursor + event->replacementStart(), 0, model_.Length());
        const int to = std::clamp(from + event->replacementLength(), from, model_.Length());
        shown_.SetComposition({});
        if (to > from || !event->commitString().isEmpty())
            Apply(model_.Commit(from, to, event->commitString()));
    }

    ShownStretch::Composition composition;
    composition.text = event->preeditString();
    composition.cursor = int(composition.text.size());
    caretHidden_ = false;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            composition.cursor = attribute.start;
            caretHidden_ = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                composition.formats.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Selection) {
            // The input method moves the cursor or selects.
            const int length = model_.Length();
            const int to = std::clamp(attribute.start + attribute.length, 0, length);
            const int from = attribute.length ? std::clamp(attribute.start, 0, length) : to;
            Apply(model_.Select(from, to, true));
        }
    }
    if (!composition.text.isEmpty() || shown_.IsComposing()) {
        shown_.SetComposition(std::move(composition));
        update();
        updateMicroFocus();
    }
}

QVariant SingleLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the cursor rather than all of it.
    const int cursor = model_.Cursor();
    const int around = std::max(0, cursor - kInputMethodContext);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImReadOnly:
        return false;
    case Qt::ImCursorRectangle: {
        // While composing, the caret within the composed text; as in Qt's
        // field, where the caret is even when that is outside the field.
        const QRect area = TextArea();
        return QRect(area.left() + shown_.CaretX(), area.top(), 1, area.height());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return cursor - around;
    case Qt::ImAnchorPosition:
        return std::clamp(model_.Anchor() - around, 0, 2 * kInputMethodContext);
    case Qt::ImAbsolutePosition:
        return cursor;
    case Qt::ImSurroundingText:
        return model_.Text().mid(around, cursor - around + kInputMethodContext);
    case Qt::ImTextBeforeCursor:
        return model_.Text().mid(around, cursor - around);
    case Qt::ImTextAfterCursor:
        return model_.Text().mid(cursor, kInputMethodContext);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImMaximumTextLength:
        return {};
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void SingleLineEdit::focusInEvent(QFocusEvent *event)
{
    RestartBlink();
    update();
    QWidget::focusInEvent(event);
}

void SingleLineEdit::focusOutEvent(QFocusEvent *event)
{
    // A move to another control drops the selection; the window's
    // deactivation or a pop-up menu keeps it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        deselect();
    blink_.stop();
    caretOn_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void SingleLineEdit::RestartBlink()
{
    if (!HasEditFocus()) {
        blink_.stop();
        caretOn_ = false;
        return;
    }
    caretOn_ = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (flashTime >= 2)
        blink_.start(flashTime / 2, this);
    else
        blink_.stop();
}

void SingleLineEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != blink_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_ && HasEditFocus();
    update(CursorRectAt(model_.Cursor()).adjusted(-1, 0, 1, 0));
}

// As in Qt's field: any button but the right one puts the caret at the
// pointer (the middle one to paste there on release); a press soon after a
// double click and near it selects all; a press in text being composed is
// the input method's, one elsewhere ends the composition first.
void SingleLineEdit::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    wordFrom_ = wordTo_ = -1;
    if (shown_.CompositionAt(at.x() - TextArea().left())) {
        // The input method's; a drag from there still selects.
        selecting_ = event->button() == Qt::LeftButton;
        return;
    }
    if (sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (at - doubleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        // (Every press within that time selects all again, as in Qt's field,
        // a middle one too, whose paste then goes to the end; a drag from
        // there moves the caret, the selection's far end kept.)
        selectAll();
        selecting_ = event->button() == Qt::LeftButton;
        return;
    }
    EndComposition();
    MoveTo(cursorPositionAt(at), event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    selecting_ = event->button() == Qt::LeftButton;
}

void SingleLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // A drag that began on the composed text selects from where it stood.
    EndComposition();
    const int position = cursorPositionAt(event->position().toPoint());
    if (wordFrom_ < 0) {
        MoveTo(position, true);
        return;
    }
    // After a double click: the word clicked and every word up to the pointer.
    const auto [from, to] = model_.WordAt(position);
    if (position >= wordFrom_)
        Select(wordFrom_, std::max(wordTo_, position > wordTo_ ? to : wordTo_));
    else
        Select(wordTo_, from);
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (const auto offset = shown_.CompositionAt(at.x() - TextArea().left())) {
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, *offset);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        if (hasSelectedText())
            CopyToSelection();
    } else if (event->button() == Qt::MiddleButton && PrimarySelectionExists() && rect().contains(at)) {
        // The X11 selection, pasted with the middle button where it was pressed.
        deselect();
        Paste(QClipboard::Selection);
    }
}

void SingleLineEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    const bool onComposition = shown_.CompositionAt(at.x() - TextArea().left()).has_value();
    const int length = model_.Length();
    EndComposition();
    selecting_ = true;
    sinceDoubleClick_.start();
    doubleClickAt_ = at;
    // A double click on composed text that no input method committed finds
    // no word: the word went with the composing, as in Qt's field.
    if (onComposition && model_.Length() == length) {
        wordFrom_ = wordTo_ = -1;
        return;
    }
    const auto [from, to] = model_.WordAt(cursorPositionAt(at));
    Select(from, to);
    wordFrom_ = from;
    wordTo_ = to;
    if (hasSelectedText())
        CopyToSelection();
}

QMenu *SingleLineEdit::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [&](const char *caption, const char *iconName, QKeySequence::StandardKey key, bool enabled,
                         auto handler) {
        QString text = QCoreApplication::translate("QLineEdit", caption);
        if (key != QKeySequence::UnknownKey &&
            !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            text += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1StringView(iconName));
        if (QIcon::hasThemeIcon(QLatin1StringView(iconName)))
            action->setIcon(QIcon::fromTheme(QLatin1StringView(iconName)));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    // The classic menu has no Redo: a second Undo is the redo.
    add("&Undo", "edit-undo", QKeySequence::Undo, model_.CanUndo(), [this] { Undo(); });
    menu->addSeparator();
    add("Cu&t", "edit-cut", QKeySequence::Cut, hasSelectedText(), [this] { Cut(); });
    add("&Copy", "edit-copy", QKeySequence::Copy, hasSelectedText(), [this] { Copy(); });
    add("&Paste", "edit-paste", QKeySequence::Paste, clipboard && clipboard->hasText(), [this] { Paste(); });
    // The menu's Delete is a change of its own, unlike the Delete key's.
    add("Delete", "edit-delete", QKeySequence::UnknownKey, hasSelectedText(), [this] {
        if (hasSelectedText())
            Replace(model_.SelectionStart(), model_.SelectionEnd(), {}, Kind::Other);
    });
    menu->addSeparator();
    add("Select All", "select-all", QKeySequence::SelectAll,
        !model_.Text().isEmpty() && selectionLength() < model_.Length(), [this] { selectAll(); });
    return menu;
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void SingleLineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void SingleLineEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasText())
        return;
    dropCursor_ = cursorPositionAt(event->position().toPoint());
    update();
    event->acceptProposedAction();
}

void SingleLineEdit::dragLeaveEvent(QDragLeaveEvent *)
{
    dropCursor_ = -1;
    update();
}

void SingleLineEdit::dropEvent(QDropEvent *event)
{
    dropCursor_ = -1;
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText()) {
        update();
        return;
    }
    // As Qt's field: what the input method composes is committed first, and
    // what it leaves goes (as before a click, before the place is found);
    // then the text goes where it was dropped, a change of its own. The
    // field scrolls once, after both, as Qt's scrolls when it paints.
    EndComposition();
    const int at = cursorPositionAt(event->position().toPoint());
    const QString line = FirstLine(data->text());
    {
        const auto scroll = ScrollOnceAtTheEnd();
        Select(at, at);
        Replace(at, at, line);
    }
    update();
    event->acceptProposedAction();
}

QStyleOptionFrame SingleLineEdit::FrameOption() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = embedded_ ? 0 : style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.state.setFlag(QStyle::State_HasFocus, HasEditFocus());
    return option;
}

QRect SingleLineEdit::Contents() const
{
    const QStyleOptionFrame option = FrameOption();
    return embedded_ ? rect() : style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect SingleLineEdit::TextArea() const
{
    QRect area = Contents();
    const int lineHeight = fontMetrics().height();
    area.setLeft(area.left() + kHorizontalMargin);
    area.setRight(area.right() - kHorizontalMargin);
    area.setTop(area.top() + (area.height() - lineHeight + 1) / 2);
    area.setHeight(lineHeight);
    return area;
}

int SingleLineEdit::cursorPositionAt(QPoint point) const
{
    // As Qt's field: the position at that x in the scrolled line, so that
    // a drag past an edge scrolls as the caret follows it.
    return std::clamp(shown_.PositionAt(point.x() - TextArea().left()), 0, model_.Length());
}

QRect SingleLineEdit::CursorRectAt(int position) const
{
    const QRect area = TextArea();
    const auto x = shown_.XOf(position);
    if (!x)
        return {};
    const int left = area.left() + qRound(*x);
    if (left > area.right() + 1)
        return {};
    return QRect(left, area.top(), 1, area.height());
}

QSize SingleLineEdit::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin + 4, metrics.height() + 8};
}

QSize SingleLineEdit::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.maxWidth() + 2 * kHorizontalMargin + 4, metrics.height() + 8};
}

void SingleLineEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame option = FrameOption();
    if (embedded_)
        painter.fillRect(rect(), palette().brush(QPalette::Base));
    else
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect area = TextArea();
    // Text and caret may reach into the margins, as in Qt's field.
    const QRect contents = Contents();
    painter.setClipRect(contents);
    const QPointF origin = QPointF(area.topLeft()) + QPointF(shown_.Offset(), 0);
    painter.setPen(palette().color(QPalette::Text));

    QList<QTextLayout::FormatRange> selections;
    const bool focused = HasEditFocus();
    const int first = shown_.Start();
    const int last = shown_.End();
    if (focused && hasSelectedText()) {
        const int start = shown_.LayoutPosition(std::clamp(model_.SelectionStart(), first, last));
        const int end = shown_.LayoutPosition(std::clamp(model_.SelectionEnd(), first, last));
        if (start < end) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections << range;
        }
    }
    shown_.Draw(painter, area.topLeft(), selections, contents);

    const QTextLayout &layout = shown_.Layout();
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int cursor = model_.Cursor();
    if (focused && caretOn_ && !caretHidden_ && cursor >= first && cursor <= last)
        layout.drawCursor(&painter, origin, shown_.CaretLayoutPosition(), cursorWidth);
    if (dropCursor_ >= first && dropCursor_ <= last)
        layout.drawCursor(&painter, origin, shown_.LayoutPosition(dropCursor_), cursorWidth);
}
