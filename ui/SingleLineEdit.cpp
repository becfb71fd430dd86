// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleLineEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

#include "DropDownComboBox.h"

namespace {

// Space between the text and the field's inner edge, as Qt's fields keep.
constexpr int kHorizontalMargin = 2;
// How far a character step or the accessible text looks around a position:
// far enough for any real grapheme cluster or word, short enough that a
// step never reads the whole of a long text.
constexpr int kLookAround = 256;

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

enum class CharClass { Space, Word, Other };

CharClass ClassOf(QChar c)
{
    if (c.isSpace())
        return CharClass::Space;
    if (c.isLetterOrNumber() || c.isMark() || c == u'_' || c.isSurrogate())
        return CharClass::Word;
    return CharClass::Other;
}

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

class SingleLineEditAccessible final : public QAccessibleWidget,
                                       public QAccessibleTextInterface,
                                       public QAccessibleEditableTextInterface {
public:
    explicit SingleLineEditAccessible(SingleLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Edit()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        s.focused = Edit()->HasEditFocus();
        return s;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + Edit()->selectionLength();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { Edit()->setSelection(start, end - start); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return int(Edit()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QRect from = Edit()->CursorRectAt(offset);
        const QRect to = Edit()->CursorRectAt(offset + 1);
        if (from.isEmpty() || to.isEmpty())
            return {};
        return QRect(Edit()->mapToGlobal(from.topLeft()), Edit()->mapToGlobal(to.bottomLeft()));
    }
    int offsetAtPoint(const QPoint &point) const override { return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point)); }
    void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

    // The boundaries are looked for in a stretch around the offset, so that a
    // screen reader's step never reads the whole of a long text.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(offset, type, start, end, -1);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(offset, type, start, end, +1);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(offset, type, start, end, 0);
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        Edit()->setSelection(start, end - start);
        Edit()->DeleteSelection();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(Edit(), &commit);
    }

private:
    SingleLineEdit *Edit() const { return static_cast<SingleLineEdit *>(widget()); }

    QString Around(int offset, QAccessible::TextBoundaryType type, int *start, int *end, int direction) const
    {
        const QString &all = Edit()->text();
        const int length = int(all.size());
        *start = *end = -1;
        if (offset < 0 || offset > length)
            return {};
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ||
            type == QAccessible::NoBoundary) {
            if (direction != 0)
                return {};
            *start = 0;
            *end = length;
            return all;
        }
        const QTextBoundaryFinder::BoundaryType finderType = type == QAccessible::CharBoundary
                                                                 ? QTextBoundaryFinder::Grapheme
                                                             : type == QAccessible::WordBoundary
                                                                 ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence;
        const int from = std::max(0, offset - kLookAround);
        const int to = std::min(length, offset + kLookAround);
        QTextBoundaryFinder finder(finderType, QStringView(all).mid(from, to - from));
        const auto boundaryAround = [&](int position) {
            finder.setPosition(position - from);
            int before = finder.isAtBoundary() ? position - from : int(finder.toPreviousBoundary());
            finder.setPosition(position - from);
            int after = int(finder.toNextBoundary());
            if (before < 0)
                before = 0;
            if (after < 0)
                after = to - from;
            return std::pair{from + before, from + after};
        };
        // At the end of the text: the last stretch.
        auto [s, e] = boundaryAround(length == 0 ? 0 : std::min(offset, length - 1));
        if (direction < 0) {
            if (s <= 0)
                return {};
            std::tie(s, e) = boundaryAround(s - 1);
        } else if (direction > 0) {
            if (e >= length)
                return {};
            std::tie(s, e) = boundaryAround(e);
        }
        *start = s;
        *end = e;
        return all.mid(s, e - s);
    }
};

// The drop-down box as a screen reader sees Qt's editable one: its value is
// the text of its field, which is its one child, and it can drop its list.
class DropDownComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit DropDownComboBoxAccessible(DropDownComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Box()->Editor()->text();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->Editor()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == Box()->Editor() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction())
            Box()->showPopup();
    }

private:
    DropDownComboBox *Box() const { return static_cast<DropDownComboBox *>(widget()); }
};

QAccessibleInterface *AccessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1StringView("SingleLineEdit") && object && object->isWidgetType())
        return new SingleLineEditAccessible(static_cast<SingleLineEdit *>(object));
    if (auto *box = dynamic_cast<DropDownComboBox *>(object))
        return new DropDownComboBoxAccessible(box);
    return nullptr;
}

// Tells a screen reader what changed, and nothing more: the changed
// stretch of the text, not the whole of it.
void AnnounceChange(SingleLineEdit *edit, int position, const QString &removed, const QString &inserted)
{
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(edit, position, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(edit, position, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(edit, position, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

SingleLineEdit::SingleLineEdit(QWidget *parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleFor);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SingleLineEdit::~SingleLineEdit() = default;

SingleLineEdit *TextFieldOf(QWidget *control)
{
    if (auto *combo = dynamic_cast<DropDownComboBox *>(control))
        return combo->Editor();
    return qobject_cast<SingleLineEdit *>(control);
}

void SingleLineEdit::SetEmbedded(bool embedded)
{
    embedded_ = embedded;
    // The combo box takes the focus of a click on the field.
    setFocusPolicy(embedded ? Qt::NoFocus : Qt::StrongFocus);
    Invalidate();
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
    const QString old = text_;
    text_ = text;
    hasUndo_ = false;
    undo_ = State();
    typing_ = false;
    preedit_.clear();
    cursor_ = anchor_ = Length();
    AfterChange(old);
}

void SingleLineEdit::setCursorPosition(int position)
{
    MoveTo(position, false);
}

QString SingleLineEdit::selectedText() const
{
    return hasSelectedText() ? text_.mid(selectionStart(), selectionLength()) : QString();
}

void SingleLineEdit::setSelection(int start, int length)
{
    const int oldCursor = cursor_;
    const int oldAnchor = anchor_;
    anchor_ = std::clamp(start, 0, Length());
    cursor_ = std::clamp(start + length, 0, Length());
    AfterMove(oldCursor, oldAnchor);
}

void SingleLineEdit::selectAll()
{
    const int oldCursor = cursor_;
    const int oldAnchor = anchor_;
    anchor_ = 0;
    cursor_ = Length();
    AfterMove(oldCursor, oldAnchor);
}

void SingleLineEdit::deselect()
{
    const int oldAnchor = anchor_;
    anchor_ = cursor_;
    AfterMove(cursor_, oldAnchor);
}

void SingleLineEdit::MoveTo(int position, bool mark)
{
    const int oldCursor = cursor_;
    const int oldAnchor = anchor_;
    cursor_ = std::clamp(position, 0, Length());
    if (!mark)
        anchor_ = cursor_;
    AfterMove(oldCursor, oldAnchor);
}

void SingleLineEdit::Undo()
{
    if (!hasUndo_)
        return;
    State redo{text_, cursor_, anchor_};
    const QString old = text_;
    text_ = undo_.text;
    cursor_ = std::clamp(undo_.cursor, 0, Length());
    anchor_ = std::clamp(undo_.anchor, 0, Length());
    undo_ = std::move(redo);
    typing_ = false;
    AfterChange(old);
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

void SingleLineEdit::Paste(QClipboard::Mode mode)
{
    const QString line = FirstLine(QGuiApplication::clipboard()->text(mode));
    if (line.isEmpty() && !hasSelectedText())
        return;
    Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), line);
}

void SingleLineEdit::DeleteSelection()
{
    if (hasSelectedText())
        Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), {});
}

void SingleLineEdit::InsertTyped(const QString &typed)
{
    Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), typed, true);
}

void SingleLineEdit::Replace(int from, int to, const QString &insert, bool typing)
{
    if (from == to && insert.isEmpty())
        return;
    // Typing on from where the last typing ended stays one change.
    const bool continuesTyping = typing && typing_ && !hasSelectedText();
    if (!continuesTyping) {
        undo_ = State{text_, cursor_, anchor_};
        hasUndo_ = true;
    }
    // Only a screen reader is told what went; the copy is not made otherwise.
    const QString removed = QAccessible::isActive() ? text_.mid(from, to - from) : QString();
    text_.replace(from, to - from, insert);
    cursor_ = anchor_ = from + int(insert.size());
    typing_ = typing;
    Changed(from, removed, insert);
}

void SingleLineEdit::AfterChange(const QString &old)
{
    if (old.constData() == text_.constData() || old == text_) {
        AfterMove(-1, -1);
        return;
    }
    if (!QAccessible::isActive()) {
        Changed(0, {}, {});
        return;
    }
    // The changed stretch, for a screen reader.
    const qsizetype common = std::min(old.size(), text_.size());
    qsizetype prefix = 0;
    while (prefix < common && old[prefix] == text_[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && old[old.size() - 1 - suffix] == text_[text_.size() - 1 - suffix])
        ++suffix;
    Changed(int(prefix), old.mid(prefix, old.size() - prefix - suffix), text_.mid(prefix, text_.size() - prefix - suffix));
}

void SingleLineEdit::Changed(int position, const QString &removed, const QString &inserted)
{
    if (first_ > Length())
        first_ = Length();
    Invalidate();
    ScrollToCursor();
    RestartBlink();
    update();
    updateMicroFocus();
    if (QAccessible::isActive()) {
        AnnounceChange(this, position, removed, inserted);
        QAccessibleTextCursorEvent cursorEvent(this, cursor_);
        QAccessible::updateAccessibility(&cursorEvent);
    }
    emit textChanged(text_);
}

void SingleLineEdit::AfterMove(int oldCursor, int oldAnchor)
{
    if (cursor_ != oldCursor)
        typing_ = false;
    ScrollToCursor();
    RestartBlink();
    update();
    updateMicroFocus();
    if (QAccessible::isActive()) {
        if (cursor_ != oldCursor) {
            QAccessibleTextCursorEvent event(this, cursor_);
            QAccessible::updateAccessibility(&event);
        }
        if (cursor_ != oldCursor || anchor_ != oldAnchor) {
            QAccessibleTextSelectionEvent event(this, std::min(cursor_, anchor_), std::max(cursor_, anchor_));
            event.setCursorPosition(cursor_);
            QAccessible::updateAccessibility(&event);
        }
    }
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

QRect SingleLineEdit::TextArea() const
{
    const QStyleOptionFrame option = FrameOption();
    QRect area = embedded_ ? rect() : style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int lineHeight = fontMetrics().height();
    area.setLeft(area.left() + kHorizontalMargin);
    area.setRight(area.right() - kHorizontalMargin);
    area.setTop(area.top() + (area.height() - lineHeight + 1) / 2);
    area.setHeight(lineHeight);
    return area;
}

// Enough characters to reach past the right edge: no visible character is
// narrower than a pixel.
int SingleLineEdit::ShownCapacity(const QRect &area)
{
    return std::max(area.width(), 0) + 8;
}

const QTextLayout &SingleLineEdit::Shown() const
{
    if (!shown_ || shownFirst_ != first_) {
        const int count = std::min(Length() - first_, ShownCapacity(TextArea()));
        shown_ = std::make_unique<QTextLayout>(Displayed(QStringView(text_).mid(first_, count)), font());
        if (!preedit_.isEmpty() && cursor_ >= first_ && cursor_ <= first_ + count)
            shown_->setPreeditArea(cursor_ - first_, preedit_);
        LayOutOneLine(*shown_);
        shownFirst_ = first_;
    }
    return *shown_;
}

void SingleLineEdit::Invalidate()
{
    shown_.reset();
    shownFirst_ = -1;
}

void SingleLineEdit::ScrollToCursor()
{
    const int oldFirst = first_;
    const QRect area = TextArea();
    const int width = area.width() - 1; // room for the caret at the right edge
    const int capacity = ShownCapacity(area);
    const auto startShowing = [&](int upTo) {
        // The first character from which the text up to `upTo` fits.
        const int from = std::max(0, upTo - capacity);
        QTextLayout before(Displayed(QStringView(text_).mid(from, upTo - from)), font());
        LayOutOneLine(before);
        const QTextLine line = before.lineAt(0);
        const qreal total = line.cursorToX(upTo - from);
        int start = std::max(0, line.xToCursor(total - width, QTextLine::CursorOnCharacter));
        while (start < upTo - from && total - line.cursorToX(start) > width)
            ++start;
        return from + start;
    };

    if (cursor_ < first_) {
        first_ = cursor_;
    } else {
        bool shown = cursor_ - first_ <= capacity;
        if (shown) {
            if (first_ != shownFirst_)
                Invalidate();
            shown = Shown().lineAt(0).cursorToX(cursor_ - first_ + (preedit_.isEmpty() ? 0 : preeditCursor_)) <= width;
        }
        if (!shown)
            first_ = startShowing(cursor_);
    }
    // After a deletion near the end, the field fills up from the left again.
    if (first_ > 0 && Length() - first_ < capacity) {
        if (first_ != shownFirst_)
            Invalidate();
        const QTextLine line = Shown().lineAt(0);
        if (line.naturalTextWidth() < width)
            first_ = std::min(first_, startShowing(Length()));
    }
    // Never between the halves of a surrogate pair.
    if (first_ > 0 && first_ < Length() && text_[first_].isLowSurrogate() && text_[first_ - 1].isHighSurrogate())
        --first_;
    if (first_ != oldFirst || shownFirst_ != first_)
        Invalidate();
}

int SingleLineEdit::cursorPositionAt(QPoint point) const
{
    const QRect area = TextArea();
    const int x = point.x() - area.left();
    // Left of the text's start: one character further, so a drag scrolls.
    if (x < 0 && first_ > 0)
        return PreviousCharacter(first_);
    const QTextLine line = Shown().lineAt(0);
    const int position = first_ + line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // Past the right edge: one character beyond what is shown.
    if (x > area.width() && position < Length())
        return NextCharacter(position);
    return std::min(position, Length());
}

QRect SingleLineEdit::CursorRectAt(int position) const
{
    const QRect area = TextArea();
    if (position < first_ || position > Length() || position - first_ > ShownCapacity(area))
        return {};
    const QTextLine line = Shown().lineAt(0);
    const int x = area.left() + qRound(line.cursorToX(position - first_));
    if (x > area.right() + 1)
        return {};
    return QRect(x, area.top(), 1, area.height());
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
    painter.setClipRect(area.adjusted(0, 0, 1, 0));
    const QTextLayout &layout = Shown();
    const QPoint origin = area.topLeft();
    painter.setPen(palette().color(QPalette::Text));

    QList<QTextLayout::FormatRange> selections;
    const bool focused = HasEditFocus();
    const int shownLength = int(layout.text().size());
    if (focused && hasSelectedText()) {
        const int start = std::clamp(selectionStart() - first_, 0, shownLength);
        const int end = std::clamp(selectionStart() + selectionLength() - first_, 0, shownLength);
        if (start < end) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections << range;
        }
    }
    layout.draw(&painter, origin, selections, area);

    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    if (focused && caretOn_ && cursor_ >= first_ && cursor_ - first_ <= shownLength)
        layout.drawCursor(&painter, origin, cursor_ - first_ + (preedit_.isEmpty() ? 0 : preeditCursor_),
                          cursorWidth);
    if (dropCursor_ >= first_ && dropCursor_ - first_ <= shownLength)
        layout.drawCursor(&painter, origin, dropCursor_ - first_, cursorWidth);
}

void SingleLineEdit::resizeEvent(QResizeEvent *)
{
    Invalidate();
    ScrollToCursor();
}

void SingleLineEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        Invalidate();
        ScrollToCursor();
    }
    QWidget::changeEvent(event);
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
    using E = SingleLineEdit;
    static const Move moves[] = {
        {K::MoveToStartOfLine, &E::Start, false},        {K::MoveToStartOfBlock, &E::Start, false},
        {K::MoveToStartOfDocument, &E::Start, false},    {K::MoveToEndOfLine, &E::End, false},
        {K::MoveToEndOfBlock, &E::End, false},           {K::MoveToEndOfDocument, &E::End, false},
        {K::SelectStartOfLine, &E::Start, true},         {K::SelectStartOfBlock, &E::Start, true},
        {K::SelectStartOfDocument, &E::Start, true},     {K::SelectEndOfLine, &E::End, true},
        {K::SelectEndOfBlock, &E::End, true},            {K::SelectEndOfDocument, &E::End, true},
        {K::MoveToNextChar, &E::NextCharacter, false},   {K::MoveToPreviousChar, &E::PreviousCharacter, false},
        {K::SelectNextChar, &E::NextCharacter, true},    {K::SelectPreviousChar, &E::PreviousCharacter, true},
        {K::MoveToNextWord, &E::NextWord, false},        {K::MoveToPreviousWord, &E::PreviousWord, false},
        {K::SelectNextWord, &E::NextWord, true},         {K::SelectPreviousWord, &E::PreviousWord, true},
    };
    for (const Move &move : moves) {
        if (event.matches(move.key))
            return &move;
    }
    return nullptr;
}

void SingleLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int oldCursor = cursor_;
    const int oldAnchor = anchor_;
    const int start = std::min(cursor_, anchor_);
    const int end = std::max(cursor_, anchor_);
    bool handled = true;
    if (event == QKeySequence::Undo) {
        Undo();
    } else if (event == QKeySequence::Redo) {
        // No redo: a second undo is the redo.
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::Paste) {
        Paste();
    } else if (event == QKeySequence::Cut) {
        Cut();
    } else if (const Move *move = MoveFor(*event)) {
        const bool collapses = !move->mark && hasSelectedText() && (move->to == &SingleLineEdit::NextCharacter ||
                                                                   move->to == &SingleLineEdit::PreviousCharacter);
        // Left or Right on a selection goes to its edge, as in the classic field.
        if (collapses)
            MoveTo(move->to == &SingleLineEdit::NextCharacter ? end : start, false);
        else
            MoveTo((this->*move->to)(cursor_), move->mark);
    } else if (event == QKeySequence::Delete) {
        hasSelectedText() ? DeleteSelection() : Replace(cursor_, NextCharacter(cursor_), {});
    } else if (event == QKeySequence::DeleteEndOfWord) {
        hasSelectedText() ? DeleteSelection() : Replace(cursor_, NextWord(cursor_), {});
    } else if (event == QKeySequence::DeleteStartOfWord) {
        hasSelectedText() ? DeleteSelection() : Replace(PreviousWord(cursor_), cursor_, {});
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelectedText()) {
            DeleteSelection();
        } else if (cursor_ > 0) {
            // One code point back: a combining mark goes alone.
            int from = cursor_ - 1;
            if (from > 0 && text_[from].isLowSurrogate() && text_[from - 1].isHighSurrogate())
                --from;
            Replace(from, cursor_, {});
        }
    } else if (InsertsText(*event)) {
        InsertTyped(event->text());
    } else {
        handled = false;
    }
    if (!handled) {
        event->ignore();
        return;
    }
    event->accept();
    // The X11 selection follows the field's, as in every X11 field.
    if ((cursor_ != oldCursor || anchor_ != oldAnchor) && hasSelectedText() &&
        QGuiApplication::clipboard()->supportsSelection())
        Copy(QClipboard::Selection);
}

void SingleLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    int from = std::min(cursor_, anchor_);
    int to = std::max(cursor_, anchor_);
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        from = std::clamp(cursor_ + event->replacementStart(), 0, Length());
        to = std::clamp(from + event->replacementLength(), 0, Length());
    }
    preedit_ = event->preeditString();
    preeditCursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = attribute.start;
    }
    if (!event->commitString().isEmpty() || from != to)
        Replace(from, to, event->commitString(), true);
    else {
        Invalidate();
        ScrollToCursor();
        update();
        updateMicroFocus();
    }
    event->accept();
}

QVariant SingleLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the cursor rather than all of it.
    const int around = std::max(0, cursor_ - kLookAround);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRect caret = CursorRectAt(cursor_);
        return caret.isEmpty() ? QRect(TextArea().topLeft(), QSize(1, fontMetrics().height())) : caret;
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return cursor_ - around;
    case Qt::ImAnchorPosition:
        return std::clamp(anchor_ - around, 0, 2 * kLookAround);
    case Qt::ImAbsolutePosition:
        return cursor_;
    case Qt::ImSurroundingText:
        return text_.mid(around, cursor_ - around + kLookAround);
    case Qt::ImTextBeforeCursor:
        return text_.mid(around, cursor_ - around);
    case Qt::ImTextAfterCursor:
        return text_.mid(cursor_, kLookAround);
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
    update(CursorRectAt(cursor_).adjusted(-1, 0, 1, 0));
}

void SingleLineEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    MoveTo(cursorPositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    selecting_ = true;
    event->accept();
}

void SingleLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (selecting_ && (event->buttons() & Qt::LeftButton))
        MoveTo(cursorPositionAt(event->position().toPoint()), true);
    event->accept();
}

void SingleLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        if (hasSelectedText() && clipboard->supportsSelection())
            Copy(QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
               rect().contains(event->position().toPoint())) {
        // The X11 selection, pasted with the middle button at the cursor.
        deselect();
        Paste(QClipboard::Selection);
    }
    event->accept();
}

void SingleLineEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const auto [from, to] = WordAt(cursorPositionAt(event->position().toPoint()));
    setSelection(from, to - from);
    if (hasSelectedText() && QGuiApplication::clipboard()->supportsSelection())
        Copy(QClipboard::Selection);
    event->accept();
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
    add("&Undo", "edit-undo", QKeySequence::Undo, hasUndo_, [this] { Undo(); });
    menu->addSeparator();
    add("Cu&t", "edit-cut", QKeySequence::Cut, hasSelectedText(), [this] { Cut(); });
    add("&Copy", "edit-copy", QKeySequence::Copy, hasSelectedText(), [this] { Copy(); });
    add("&Paste", "edit-paste", QKeySequence::Paste, clipboard && clipboard->hasText(), [this] { Paste(); });
    add("Delete", "edit-delete", QKeySequence::UnknownKey, hasSelectedText(), [this] { DeleteSelection(); });
    menu->addSeparator();
    add("Select All", "select-all", QKeySequence::SelectAll, !text_.isEmpty() && selectionLength() < Length(),
        [this] { selectAll(); });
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
    const int at = cursorPositionAt(event->position().toPoint());
    const QString line = FirstLine(data->text());
    anchor_ = cursor_ = at;
    typing_ = false;
    Replace(at, at, line);
    update();
    event->acceptProposedAction();
}

int SingleLineEdit::NextCharacter(int position) const
{
    if (position >= Length())
        return Length();
    const int count = std::min(Length() - position, kLookAround);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(position, count));
    const qsizetype next = finder.toNextBoundary();
    return next <= 0 ? position + count : position + int(next);
}

int SingleLineEdit::PreviousCharacter(int position) const
{
    if (position <= 0)
        return 0;
    const int from = std::max(0, position - kLookAround);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(from, position - from));
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? from : from + int(previous);
}

// Words as the classic field steps over them: a run of letters and digits,
// or of other signs, with the blanks after it.
int SingleLineEdit::NextWord(int position) const
{
    int p = std::clamp(position, 0, Length());
    if (p < Length()) {
        const CharClass kind = ClassOf(text_[p]);
        if (kind != CharClass::Space) {
            while (p < Length() && ClassOf(text_[p]) == kind)
                ++p;
        }
    }
    while (p < Length() && ClassOf(text_[p]) == CharClass::Space)
        ++p;
    return p;
}

int SingleLineEdit::PreviousWord(int position) const
{
    int p = std::clamp(position, 0, Length());
    while (p > 0 && ClassOf(text_[p - 1]) == CharClass::Space)
        --p;
    if (p > 0) {
        const CharClass kind = ClassOf(text_[p - 1]);
        while (p > 0 && ClassOf(text_[p - 1]) == kind)
            --p;
    }
    return p;
}

std::pair<int, int> SingleLineEdit::WordAt(int position) const
{
    if (text_.isEmpty())
        return {0, 0};
    int at = std::clamp(position, 0, Length() - 1);
    if (at > 0 && at == Length() - 1 && position == Length())
        at = Length() - 1;
    const CharClass kind = ClassOf(text_[at]);
    int from = at;
    while (from > 0 && ClassOf(text_[from - 1]) == kind)
        --from;
    int to = at;
    while (to < Length() && ClassOf(text_[to]) == kind)
        ++to;
    return {from, to};
}
