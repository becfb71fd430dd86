// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QInputMethodEvent>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "DropDownComboBox.h"
#include "SingleLineEdit.h"

namespace {

// How far on either side of an offset a screen reader's word or sentence is
// looked for: farther than any real word or sentence of a field, short
// enough that a screen reader's step never reads the whole of a long text.
constexpr int kScreenReaderReach = 256;

// A stretch of a field's text as a text of its own, so that Qt's own
// boundary rules (the ones its QLineEdit answers with) run on the stretch.
class TextStretch final : public QAccessibleTextInterface {
public:
    TextStretch(const QString &text, int from, int to) : text_(QStringView(text).mid(from, to - from).toString()) {}

    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    QString text_;
};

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
        QString answer = QAccessibleWidget::text(t);
        // A combo box's field is named as its box, by the box's label.
        if (t == QAccessible::Name && answer.isEmpty()) {
            if (auto *box = dynamic_cast<DropDownComboBox *>(Edit()->parentWidget())) {
                if (QAccessibleInterface *boxInterface = QAccessible::queryAccessibleInterface(box))
                    answer = boxInterface->text(QAccessible::Name);
            }
        }
        return answer;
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

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(&QAccessibleTextInterface::textBeforeOffset, offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(&QAccessibleTextInterface::textAfterOffset, offset, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return Around(&QAccessibleTextInterface::textAtOffset, offset, type, start, end);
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
    using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;

    SingleLineEdit *Edit() const { return static_cast<SingleLineEdit *>(widget()); }

    // The word or sentence at an offset of the stretch, found as Qt's own
    // text interface finds it: back to the start of an item, on to its end.
    // At the end of the text the answer is empty, as for the character
    // there and as later Qt gives it (6.4's search mostly never returns
    // there, and gives the blanks before the end where it does).
    static QString ItemAt(const TextStretch &stretch, int offset, int from, QAccessible::TextBoundaryType type,
                          int *start, int *end)
    {
        const QString text = stretch.text(0, stretch.characterCount());
        *start = *end = -1;
        if (text.isEmpty() || offset < 0 || offset >= text.size())
            return {};
        constexpr auto kItem = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        QTextBoundaryFinder finder(
            type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text);
        finder.setPosition(offset);
        do {
            if (finder.boundaryReasons() & kItem)
                break;
        } while (finder.toPreviousBoundary() > 0);
        const qsizetype first = std::max<qsizetype>(finder.position(), 0);
        if (first >= text.size())
            return {};
        finder.setPosition(first);
        qsizetype last = text.size();
        for (qsizetype next = finder.toNextBoundary(); next >= 0 && next < text.size(); next = finder.toNextBoundary()) {
            if (finder.boundaryReasons() & kItem) {
                last = next;
                break;
            }
        }
        *start = from + int(first);
        *end = from + int(last);
        return text.mid(first, last - first);
    }

    // Qt's answer for the stretch around the offset, in positions of the
    // whole text. A line, a paragraph or no boundary is the whole text,
    // as Qt gives it. -2 is the caret, as in Qt's QLineEdit.
    QString Around(Query query, int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const QString &all = Edit()->text();
        const int length = int(all.size());
        if (offset == -2)
            offset = Edit()->cursorPosition();
        const bool whole = type != QAccessible::CharBoundary && type != QAccessible::WordBoundary &&
                           type != QAccessible::SentenceBoundary;
        // -1 is the end of the text.
        const int around = offset == -1 ? length : std::clamp(offset, 0, length);
        const int from = whole ? 0 : std::max(0, around - kScreenReaderReach);
        const int to = whole ? length : std::min(length, around + kScreenReaderReach);
        const TextStretch stretch(all, from, to);
        if (query == &QAccessibleTextInterface::textAtOffset &&
            (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary))
            return ItemAt(stretch, offset == -1 ? length - from : offset - from, from, type, start, end);
        const QString answer = (stretch.*query)(offset < 0 ? offset : offset - from, type, start, end);
        if (*start >= 0)
            *start += from;
        if (*end >= 0)
            *end += from;
        return answer;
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

} // namespace

void InstallFieldAccessibility()
{
    QAccessible::installFactory(AccessibleFor);
}
