// SPDX-License-Identifier: GPL-3.0-or-later
// The window's fields against Qt's own, as the engine is tested against the
// x87 unit: the same event sequences go to a QLineEdit and to the window's
// SingleLineEdit, and to an editable QComboBox and the window's
// DropDownComboBox, each pair with the same size, font and palette. After
// every step the two must agree on what a user, the X11 selection, a screen
// reader and an input method can see, except where the window's own rules
// (kWindowRules, the one list of them) make the window differ, and but for
// the rules the oracle leaves out, which that list names too.
//
// The fields under test are the window's own (Edit1 and CmbCabType1 of a
// shown TForm1), so that they have its font, palette and focus rules; Qt's
// fields sit in the same window beside them.
//
// ctest runs the targeted cases and each block of the random stream as
// entries of their own (tests/ui/CMakeLists.txt), so that each stays far
// inside its time limit and they run side by side.
//
// Environment:
//   FIELD_ORACLE_FROM=I, FIELD_ORACLE_TO=J
//                               the random sequences I to J - 1 (0 to 20,000)
//   FIELD_ORACLE_SEQUENCE=I     only random sequence I, with its steps printed
//   FIELD_ORACLE_FIRST_STATE=S  another first state of the random stream
//   FIELD_ORACLE_LIST=1         one line for each sequence that differs
//   FIELD_ORACLE_REPORTS=N      the whole report of the first N (3) that differ
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QWindow>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "DropDownComboBox.h"
#include "FieldAccessibility.h"
#include "ShownForm.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"

namespace {

// ---------------------------------------------------------------------------
// Steps

struct ImAttribute {
    QInputMethodEvent::AttributeType type;
    int start;
    int length;
    // For a text format: 1 underlines, 2 marks the segment being converted.
    int format = 0;
};

struct Step {
    enum Op {
        Key,             // a key with modifiers, its text as the keyboard gives it
        Type,            // a key that types `text`
        Click,           // left press and release at x (Shift with `modifiers`)
        Press,           // left press at x
        DragTo,          // a move to x with the left button held
        Release,         // left release at x
        DoubleClick,     // two left clicks at x
        TripleClick,     // three left clicks at x
        MiddleClick,     // middle press and release at x
        ClipboardHolds,  // another program puts `text` on the clipboard
        PrimaryHolds,    // ... or selects `text` (X11's primary selection)
        InputMethod,     // an input-method event: commit `text`, preedit `preedit`
        FocusAway,       // the focus moves to another control
        FocusIn,         // the focus comes back, for `reason`
        MenuEntry,       // the context menu's entry `text` is chosen
    };
    Op op = Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // Mouse positions: pixels from the control's left edge, or, where `at`
    // is not negative, the edge before character `at` of the text as Qt's
    // field shows it unscrolled (worked out when the step runs).
    int x = 0;
    int at = -1;
    QString preedit;
    QList<ImAttribute> attributes;
    int replaceFrom = 0;
    int replaceLength = 0;
    Qt::FocusReason reason = Qt::TabFocusReason;
};

QString Printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\' && c != u'"')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + u'"';
}

QString ModifierText(Qt::KeyboardModifiers modifiers)
{
    QString out;
    if (modifiers & Qt::ControlModifier)
        out += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        out += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        out += QStringLiteral("Shift+");
    return out;
}

QString Position(int x, int at)
{
    return at >= 0 ? QStringLiteral("before character %1").arg(at) : QStringLiteral("x %1").arg(x);
}

QString Describe(const Step &step)
{
    switch (step.op) {
    case Step::Key:
        return QStringLiteral("key %1%2").arg(ModifierText(step.modifiers), QKeySequence(step.key).toString());
    case Step::Type:
        return QStringLiteral("type %1").arg(Printable(step.text));
    case Step::Click:
        return QStringLiteral("%1click %2").arg(ModifierText(step.modifiers), Position(step.x, step.at));
    case Step::Press:
        return QStringLiteral("press %1").arg(Position(step.x, step.at));
    case Step::DragTo:
        return QStringLiteral("drag to %1").arg(Position(step.x, step.at));
    case Step::Release:
        return QStringLiteral("release %1").arg(Position(step.x, step.at));
    case Step::DoubleClick:
        return QStringLiteral("double-click %1").arg(Position(step.x, step.at));
    case Step::TripleClick:
        return QStringLiteral("triple-click %1").arg(Position(step.x, step.at));
    case Step::MiddleClick:
        return QStringLiteral("middle-click %1").arg(Position(step.x, step.at));
    case Step::ClipboardHolds:
        return QStringLiteral("clipboard holds %1").arg(Printable(step.text));
    case Step::PrimaryHolds:
        return QStringLiteral("primary selection holds %1").arg(Printable(step.text));
    case Step::InputMethod: {
        QString out = QStringLiteral("input method: commit %1, preedit %2").arg(Printable(step.text),
                                                                               Printable(step.preedit));
        if (step.replaceFrom != 0 || step.replaceLength != 0)
            out += QStringLiteral(", replacing %1+%2").arg(step.replaceFrom).arg(step.replaceLength);
        for (const ImAttribute &a : step.attributes) {
            const char *type = a.type == QInputMethodEvent::TextFormat ? "format"
                               : a.type == QInputMethodEvent::Cursor   ? "cursor"
                                                                       : "selection";
            out += QStringLiteral(", %1 %2+%3").arg(QLatin1StringView(type)).arg(a.start).arg(a.length);
            if (a.type == QInputMethodEvent::TextFormat)
                out += a.format == 2 ? QStringLiteral(" converting") : QStringLiteral(" underlined");
        }
        return out;
    }
    case Step::FocusAway:
        return QStringLiteral("focus away");
    case Step::FocusIn: {
        const char *why = step.reason == Qt::TabFocusReason       ? "Tab"
                          : step.reason == Qt::BacktabFocusReason ? "Shift+Tab"
                          : step.reason == Qt::OtherFocusReason   ? "an arrow key on the button"
                                                                  : "the window";
        return QStringLiteral("focus in by %1").arg(QLatin1StringView(why));
    }
    case Step::MenuEntry:
        return QStringLiteral("context menu: %1").arg(step.text);
    }
    return {};
}

Step KeyStep(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Step s;
    s.op = Step::Key;
    s.key = key;
    s.modifiers = modifiers;
    return s;
}
Step TypeStep(const QString &text)
{
    Step s;
    s.op = Step::Type;
    s.text = text;
    return s;
}
Step MouseStep(Step::Op op, int at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Step s;
    s.op = op;
    s.at = at;
    s.modifiers = modifiers;
    return s;
}
Step MouseStepAtX(Step::Op op, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Step s;
    s.op = op;
    s.x = x;
    s.modifiers = modifiers;
    return s;
}
Step HoldsStep(Step::Op op, const QString &text)
{
    Step s;
    s.op = op;
    s.text = text;
    return s;
}
Step ImStep(const QString &commit, const QString &preedit, QList<ImAttribute> attributes = {}, int replaceFrom = 0,
            int replaceLength = 0)
{
    Step s;
    s.op = Step::InputMethod;
    s.text = commit;
    s.preedit = preedit;
    s.attributes = std::move(attributes);
    s.replaceFrom = replaceFrom;
    s.replaceLength = replaceLength;
    return s;
}
Step FocusStep(Step::Op op, Qt::FocusReason reason = Qt::TabFocusReason)
{
    Step s;
    s.op = op;
    s.reason = reason;
    return s;
}
Step MenuStep(const QString &entry)
{
    Step s;
    s.op = Step::MenuEntry;
    s.text = entry;
    return s;
}

// A preedit of `length` characters as ibus sends it: underlined, with the
// caret at its end.
QList<ImAttribute> Underlined(int length)
{
    return {{QInputMethodEvent::TextFormat, 0, length, 1}, {QInputMethodEvent::Cursor, length, 1, 0}};
}

// Whether a key step is one of the platform's keys for `standard`.
bool IsKey(const Step &step, QKeySequence::StandardKey standard)
{
    if (step.op != Step::Key)
        return false;
    static std::map<QKeySequence::StandardKey, QList<QKeySequence>> bindings;
    auto found = bindings.find(standard);
    if (found == bindings.end())
        found = bindings.emplace(standard, QKeySequence::keyBindings(standard)).first;
    const QKeySequence pressed(QKeyCombination(step.modifiers, Qt::Key(step.key)));
    return found->second.contains(pressed);
}

QString FirstLine(const QString &text)
{
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return cut < 0 ? text : text.left(cut);
}

// ---------------------------------------------------------------------------
// The two sides

enum class Kind { Edit, Combo };

struct Side {
    bool reference = false;
    QWidget *host = nullptr;       // what takes the events: the field, or its box
    QLineEdit *qtField = nullptr;  // the reference side's field
    SingleLineEdit *field = nullptr; // the window's field
    QComboBox *box = nullptr;

    QWidget *Field() const { return reference ? static_cast<QWidget *>(qtField) : field; }
    QString Text() const { return reference ? qtField->text() : field->text(); }
    int Cursor() const { return reference ? qtField->cursorPosition() : field->cursorPosition(); }
    bool HasSelection() const { return reference ? qtField->hasSelectedText() : field->hasSelectedText(); }
    int SelectionStart() const { return reference ? qtField->selectionStart() : field->selectionStart(); }
    int SelectionLength() const { return reference ? qtField->selectionLength() : field->selectionLength(); }
    QString SelectedText() const { return reference ? qtField->selectedText() : field->selectedText(); }
    void SetText(const QString &text) const { reference ? qtField->setText(text) : field->setText(text); }
    void SelectAll() const { reference ? qtField->selectAll() : field->selectAll(); }
    QMenu *ContextMenu() const
    {
        return reference ? qtField->createStandardContextMenu() : field->createStandardContextMenu();
    }
};

// ---------------------------------------------------------------------------
// The window's own rules, where its fields differ from Qt's on purpose. Each
// is applied to Qt's field here and nowhere else: to what it is given
// (DriveReference) or to what is read from it (NormalizeReference). A rule
// for which Qt's field has nothing of its own to compare with is left out:
// the oracle makes no step that shows it, and its reason says where its
// literal expectations are tested instead.
struct WindowRule {
    const char *rule;
    const char *reason;
};
const WindowRule kWindowRules[] = {
    {"A field entered from the keyboard selects its whole text, and a click selects nothing.",
     "The classic field's AutoSelect: also an arrow key on the button, or a right click, selects all (Qt's "
     "field selects all on Tab and Shift+Tab only); Qt's field is given a select-all there. A middle click "
     "pastes at the pointer, as in Qt's field."},
    {"The selection is hidden while the field lacks the focus.",
     "The classic field's HideSelection; it changes only what is drawn, and the drawing is compared only while "
     "the field has the focus."},
    {"Text is left-aligned, whatever its direction.",
     "The layout's fields are left-aligned; Qt's field right-aligns a right-to-left text unless told the "
     "alignment is absolute, which it is told here. How the cursor moves in such text is not changed by this."},
    {"There is no length limit.",
     "The classic field's MaxLength 0; Qt's field has its limit lifted to INT_MAX, and its maximum length "
     "query, INT_MAX then, counts as none."},
    {"A paste keeps the text up to its first line break.",
     "A single-line field of the classic platform takes the first line only; Qt's field would keep the line "
     "breaks. Qt's field is given the first line of what is pasted."},
    {"A click beside the composed text, a drag, or a drop ends the composing before it places the caret.",
     "Qt's field finds the click's, the drag's or the drop's place in the text with the composed text still in "
     "it and only then ends the composing; where no input method commits the composed text, the place is off by "
     "its length, up to past the text's end (a cursor beyond the text). The window's field ends the composing "
     "first. Qt's field is given the end of the composing (an empty input-method event) before such a press or "
     "drag. The oracle makes no drop: SingleLineEditTest's aDropEndsTheCompositionFirst holds a drop's "
     "expectations."},
    {"There is one undo step.",
     "The classic field keeps one: an undo after an undo undoes it, back to the text, caret and selection of "
     "the first, and there is no redo key and no Redo entry. Qt's field is given a redo, and that selection, "
     "for an undo that follows an undo; no redo key; and its menu is read without Redo, with Undo enabled "
     "where either was."},
    {"A drag after a double-click grows the selection by whole words.",
     "As the text fields of GTK and Qt's own rich-text field do it; Qt 6.4's single-line field grows it by "
     "characters. Left out: Qt's field could only be given a copy of the window's own rule, and the window's "
     "field would be compared with itself, so the oracle makes no such drag. SingleLineEditTest's "
     "dragAfterADoubleClickGrowsByWords holds the rule's literal expectations."},
    {"The list drops down even when it is empty.",
     "The classic box drops an empty list by its arrow, Alt+Down or F4, where Qt's box shows nothing; that list "
     "then takes the next click. The random stream does not press the box's arrow."},
};

constexpr int kUnlimited = INT_MAX;

// Qt's field as it was when an undo was made.
struct UndoneState {
    bool valid = false;
    QString text;
    int cursor = 0;
    int anchor = 0;
};

// What Qt's field takes for a step, after the rules above. Returns false
// when Qt's field is not to be given the step at all.
bool PressesMouse(const Step &step);
void Painted(const Side &side);

// Whether a press of the step lands on the composed text in Qt's field,
// where it goes to the input method.
bool PressesOn(const QString &composing, const Step &step, const Side &side)
{
    if (composing.isEmpty() || !PressesMouse(step))
        return false;
    QLineEdit *edit = side.qtField;
    const QPoint at = edit->mapFrom(side.host, QPoint(step.x, side.host->height() / 2));
    const int offset = edit->cursorPositionAt(at) - edit->cursorPosition();
    return offset >= 0 && offset <= composing.size();
}

// Gives the step to Qt's field.
using Give = std::function<void()>;

bool DriveReference(const Step &step, const Side &side, const Give &give, UndoneState &undone,
                    bool pressBesideComposition)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (pressBesideComposition) {
        QInputMethodEvent end;
        QCoreApplication::sendEvent(side.qtField, &end);
        // and scrolls to what is left, as the window's field does
        Painted(side);
    }
    // One undo step: an undo right after an undo is a redo; no redo key.
    const auto isUndo = [&] {
        if (step.op == Step::MenuEntry)
            return step.text == QLatin1StringView("Undo");
        if (step.op != Step::Key)
            return false;
        return IsKey(step, QKeySequence::Undo);
    };
    if (IsKey(step, QKeySequence::Redo))
        return false;
    // A key goes to whatever has the focus, which may be neither field.
    const bool focused = QApplication::focusWidget() == side.qtField || QApplication::focusWidget() == side.host;
    if (isUndo() && (step.op != Step::Key || focused)) {
        // The undo of an undo comes back to where the first undo was made,
        // with its selection; Qt's redo leaves the caret after what it
        // brings back.
        QLineEdit *edit = side.qtField;
        if (edit->isRedoAvailable()) {
            edit->redo();
            if (undone.valid && edit->text() == undone.text)
                edit->setSelection(undone.anchor, undone.cursor - undone.anchor);
            undone.valid = false;
            // As after any key Qt's field takes, the X11 selection takes the
            // selection.
            if (step.op == Step::Key && clipboard->supportsSelection() && edit->hasSelectedText())
                clipboard->setText(edit->selectedText(), QClipboard::Selection);
        } else {
            const int anchor = !edit->hasSelectedText()                         ? edit->cursorPosition()
                               : edit->cursorPosition() == edit->selectionStart() ? edit->selectionEnd()
                                                                                  : edit->selectionStart();
            undone = {true, edit->text(), edit->cursorPosition(), anchor};
            give();
        }
        return true;
    }
    // A paste takes the first line.
    std::optional<QClipboard::Mode> pastes;
    if (step.op == Step::Key) {
        // (Ctrl+Shift+Insert is also one of X11's Paste keys.)
        if (step.key == Qt::Key_Insert && step.modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
            pastes = QClipboard::Selection;
        else if (IsKey(step, QKeySequence::Paste))
            pastes = QClipboard::Clipboard;
    } else if (step.op == Step::MiddleClick) {
        pastes = QClipboard::Selection;
    } else if (step.op == Step::MenuEntry && step.text == QLatin1StringView("Paste")) {
        pastes = QClipboard::Clipboard;
    }
    QString held;
    const bool cut = pastes && (held = clipboard->text(*pastes)) != FirstLine(held);
    // The menu's Paste is enabled by what the clipboard holds, not by its
    // first line: the entry is looked up first.
    const bool menuPaste = step.op == Step::MenuEntry && pastes;
    bool pasteEnabled = false;
    if (menuPaste) {
        std::unique_ptr<QMenu> menu(side.ContextMenu());
        for (QAction *action : menu->actions())
            pasteEnabled |= action->text().remove(u'&').startsWith(QLatin1StringView("Paste")) && action->isEnabled();
    }
    if (cut)
        clipboard->setText(FirstLine(held), *pastes);
    const bool hadFocus = side.host->hasFocus();
    if (!menuPaste)
        give();
    else if (pasteEnabled)
        side.qtField->paste();
    if (cut)
        clipboard->setText(held, *pastes);
    // Entered by an arrow key on the button: the whole text.
    const bool entered = !hadFocus && side.host->hasFocus();
    if (entered && step.op == Step::FocusIn && step.reason == Qt::OtherFocusReason)
        side.SelectAll();
    return true;
}

bool TextFitsNow(const Side &reference, const QString &preedit);

// Whether Qt's field shows its text (and `preedit`) whole, with room for
// the caret.
bool TextFits(const Side &reference, const QString &preedit)
{
    // Texts come back often in the random stream; laying them out is not cheap.
    static std::map<std::pair<QWidget *, QString>, bool> known;
    const auto key = std::pair<QWidget *, QString>(reference.qtField, reference.Text() + preedit);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    if (known.size() > 10'000)
        known.clear();
    return known[key] = TextFitsNow(reference, preedit);
}

bool TextFitsNow(const Side &reference, const QString &preedit)
{
    QLineEdit *edit = reference.qtField;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const int width = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 2 * 2;
    QTextLayout layout(edit->text() + preedit, edit->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.naturalTextWidth() + 1 < width;
}

// What a sequence has done so far, as far as Qt's field's reactions need it.
struct History {
    QString preedit; // what is being composed, shown in Qt's field
    int heldAt = INT_MIN; // where the left button is held, if it is
    bool heldInField = false; // ... pressed in the field, not on its box's frame
};

// Whether a press of the step lands in Qt's field itself, not on its box's
// frame or arrow, which leave the composing alone.
bool PressesInField(const Step &step, const Side &side)
{
    if (!PressesMouse(step))
        return false;
    QLineEdit *edit = side.qtField;
    return edit->rect().contains(edit->mapFrom(side.host, QPoint(step.x, side.host->height() / 2)));
}

// A release away from where the button is held drags there first; a move
// to where it is held is no move. Only a press in the field drags in it: the
// box takes the moves after a press on its frame.
bool ReleaseDrags(const Step &step, const History &history)
{
    return step.op == Step::Release && history.heldAt != INT_MIN && history.heldInField && step.x != history.heldAt;
}

bool Drags(const Step &step, const History &history)
{
    return (step.op == Step::DragTo && history.heldInField && step.x != history.heldAt) || ReleaseDrags(step, history);
}

bool PressesMouse(const Step &step)
{
    switch (step.op) {
    case Step::Click:
    case Step::Press:
    case Step::DoubleClick:
    case Step::TripleClick:
    case Step::MiddleClick:
        return true;
    default:
        return false;
    }
}

// After the step was given to Qt's field.
void Remember(const Step &step, History &history, const Side &reference)
{
    if (step.op == Step::InputMethod) {
        if (QGuiApplication::focusObject() == reference.host)
            history.preedit = step.preedit;
    } else if (PressesInField(step, reference) || step.op == Step::MenuEntry || Drags(step, history)) {
        // Qt's field ends the composing on a click (but one on the composed
        // text), a drag or a menu entry; it keeps it over a change of focus.
        history.preedit.clear();
    }
    if (step.op == Step::Press)
        history.heldInField = PressesInField(step, reference);
    if (step.op == Step::Press || (step.op == Step::DragTo && history.heldAt != INT_MIN))
        history.heldAt = step.x;
    else if (step.op != Step::DragTo && step.op != Step::InputMethod && step.op != Step::ClipboardHolds &&
             step.op != Step::PrimaryHolds)
        history.heldAt = INT_MIN;
}

// ---------------------------------------------------------------------------
// What both sides are compared on after every step

using Observation = std::vector<std::pair<QString, QString>>;

QString Joined(const QString &text, int start, int end)
{
    return QStringLiteral("%1 [%2, %3)").arg(Printable(text)).arg(start).arg(end);
}

QString MenuEntries(QMenu *menu, bool reference)
{
    QStringList entries;
    bool undoEnabled = false;
    bool redoEnabled = false;
    qsizetype undoEntry = -1;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
            continue;
        }
        QString text = action->text();
        text.remove(u'&');
        const QString name = text.section(u'\t', 0, 0);
        if (reference && name == QLatin1StringView("Redo")) {
            redoEnabled = action->isEnabled();
            continue;
        }
        if (name == QLatin1StringView("Undo")) {
            undoEnabled = action->isEnabled();
            undoEntry = entries.size();
        }
        entries << text + (action->isEnabled() ? QStringLiteral(" (on)") : QStringLiteral(" (off)"));
    }
    // One undo step: Qt's Undo or Redo is the window's Undo.
    if (reference && redoEnabled && !undoEnabled && undoEntry >= 0)
        entries[undoEntry].replace(QStringLiteral(" (off)"), QStringLiteral(" (on)"));
    return entries.join(QStringLiteral(" | "));
}

// The reference's state after a step that decides what is compared.
struct Seen {
    bool composing = false;       // a preedit is shown
    bool endedComposing = false;  // one was, before this step
    bool fits = true;             // the text is shown whole, unscrolled
};

// The drawing is compared only while composing or just after, for the
// composed text's formats and place: the rest of it is the style's and Qt's
// text layout's.
bool DrawingCompared(const Seen &seen)
{
    return seen.composing || seen.endedComposing;
}

bool StartsAWord(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

QAccessibleInterface *AccessibleOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

Observation Observe(const Side &side)
{
    Observation o;
    const QString text = side.Text();
    const int cursor = side.Cursor();
    o.emplace_back(QStringLiteral("text"), Printable(text));
    o.emplace_back(QStringLiteral("cursor"), QString::number(cursor));
    o.emplace_back(QStringLiteral("selection"),
                   side.HasSelection() ? QStringLiteral("%1+%2").arg(side.SelectionStart()).arg(side.SelectionLength())
                                       : QStringLiteral("none"));
    o.emplace_back(QStringLiteral("selected text"), Printable(side.SelectedText()));
    o.emplace_back(QStringLiteral("focus"), side.host->hasFocus() ? QStringLiteral("yes") : QStringLiteral("no"));

    QClipboard *clipboard = QGuiApplication::clipboard();
    o.emplace_back(QStringLiteral("clipboard"), Printable(clipboard->text(QClipboard::Clipboard)));
    if (clipboard->supportsSelection())
        o.emplace_back(QStringLiteral("primary selection"), Printable(clipboard->text(QClipboard::Selection)));

    {
        std::unique_ptr<QMenu> menu(side.ContextMenu());
        o.emplace_back(QStringLiteral("context menu"), MenuEntries(menu.get(), side.reference));
    }

    // The screen reader's view of the field.
    QAccessibleInterface *accessible = AccessibleOf(side.Field());
    QAccessibleTextInterface *textInterface = accessible ? accessible->textInterface() : nullptr;
    if (!textInterface) {
        o.emplace_back(QStringLiteral("accessible text"), QStringLiteral("(no text interface)"));
    } else {
        o.emplace_back(QStringLiteral("accessible value"), Printable(accessible->text(QAccessible::Value)));
        const int caret = textInterface->cursorPosition();
        o.emplace_back(QStringLiteral("accessible caret"), QString::number(caret));
        o.emplace_back(QStringLiteral("accessible characters"), QString::number(textInterface->characterCount()));
        const auto around = [&](const char *name, auto call, QAccessible::TextBoundaryType type) {
            int start = -2;
            int end = -2;
            // Qt 6.4's own word at an offset never returns at the end of
            // the text, nor at its start where no word starts: its search
            // runs on past the end. At the end, later Qt gives nothing, as
            // Qt 6.4 does for the character there, and that is compared;
            // at such a start the word is not asked of either field.
            const bool wordAt = type == QAccessible::WordBoundary && call == &QAccessibleTextInterface::textAtOffset;
            if (wordAt && caret == 0 && !StartsAWord(text)) {
                o.emplace_back(QLatin1StringView(name), QStringLiteral("(not asked)"));
                return;
            }
            if (side.reference && wordAt && caret == textInterface->characterCount())
                type = QAccessible::CharBoundary;
            const QString got = (textInterface->*call)(caret, type, &start, &end);
            // Where there is no such item, the offsets say nothing (Qt
            // 6.4 gives -1 and 0 for the word before the first).
            o.emplace_back(QLatin1StringView(name), got.isEmpty() ? QStringLiteral("nothing") : Joined(got, start, end));
        };
        around("character at caret", &QAccessibleTextInterface::textAtOffset, QAccessible::CharBoundary);
        around("character before caret", &QAccessibleTextInterface::textBeforeOffset, QAccessible::CharBoundary);
        around("word at caret", &QAccessibleTextInterface::textAtOffset, QAccessible::WordBoundary);
        around("word before caret", &QAccessibleTextInterface::textBeforeOffset, QAccessible::WordBoundary);
        int selStart = 0;
        int selEnd = 0;
        if (textInterface->selectionCount() > 0)
            textInterface->selection(0, &selStart, &selEnd);
        o.emplace_back(QStringLiteral("accessible selection"),
                       QStringLiteral("%1: %2-%3").arg(textInterface->selectionCount()).arg(selStart).arg(selEnd));
    }
    if (side.box) {
        QAccessibleInterface *box = AccessibleOf(side.box);
        o.emplace_back(QStringLiteral("box's accessible value"),
                       box ? Printable(box->text(QAccessible::Value)) : QStringLiteral("(none)"));
    }

    // The input method's view, asked of the control with the focus, as the
    // input method asks it.
    static const std::pair<Qt::InputMethodQuery, const char *> queries[] = {
        {Qt::ImEnabled, "enabled"},
        {Qt::ImCursorPosition, "cursor position"},
        {Qt::ImAnchorPosition, "anchor position"},
        {Qt::ImSurroundingText, "surrounding text"},
        {Qt::ImCurrentSelection, "current selection"},
        {Qt::ImTextBeforeCursor, "text before cursor"},
        {Qt::ImTextAfterCursor, "text after cursor"},
        {Qt::ImAbsolutePosition, "absolute position"},
        {Qt::ImMaximumTextLength, "maximum text length"},
        {Qt::ImHints, "hints"},
        {Qt::ImReadOnly, "read-only"},
    };
    for (const auto &[query, name] : queries) {
        QVariant value = side.host->inputMethodQuery(query);
        if (side.reference && query == Qt::ImMaximumTextLength && value.toInt() == kUnlimited)
            value = QVariant();
        o.emplace_back(QStringLiteral("input method's %1").arg(QLatin1StringView(name)),
                       value.isValid() ? value.toString() : QStringLiteral("(none)"));
    }
    // The caret as the input method is told it, asked of the field itself:
    // Qt's box answers in its field's coordinates, not its own. Qt's field
    // gives a rectangle some pixels wider than its caret, about it; compared
    // are the caret's x (the middle) and its top.
    const QRect rect = side.Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    o.emplace_back(QStringLiteral("input method's caret"),
                   QStringLiteral("x %1, top %2").arg((rect.left() + rect.right() + 1) / 2).arg(rect.top()));
    return o;
}

// What the two sides disagree on, one line each with both values.
QString Differences(const Observation &expected, const Observation &got)
{
    const QString missing = QStringLiteral("(not seen)");
    const auto find = [&](const Observation &in, const QString &name) -> const QString & {
        for (const auto &entry : in) {
            if (entry.first == name)
                return entry.second;
        }
        return missing;
    };
    QString out;
    for (const auto &[name, value] : expected) {
        if (const QString &other = find(got, name); other != value)
            out += QStringLiteral("\n    %1: Qt's field %2, the window's %3").arg(name, value, other);
    }
    for (const auto &[name, value] : got) {
        if (find(expected, name) == missing)
            out += QStringLiteral("\n    %1: Qt's field %2, the window's %3").arg(name, missing, value);
    }
    return out;
}

// What a side shows, as a user sees it.
QImage Drawn(const Side &side)
{
    QImage image(side.host->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    side.host->render(&image);
    return image;
}

// Qt's field works out how far it scrolls only when it paints, as it does
// between any two things a user does, and again at every blink of its caret,
// each time from where it was: three paints bring it to rest. A paint of one
// pixel is enough.
void Painted(const Side &side)
{
    if (!side.reference)
        return;
    QImage pixel(1, 1, QImage::Format_RGB32);
    for (int blink = 0; blink < 3; ++blink)
        side.qtField->render(&pixel, QPoint(), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
}

QString DrawingDifference(const QImage &expected, const QImage &got)
{
    if (expected.size() != got.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QRect box;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *g = reinterpret_cast<const QRgb *>(got.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (e[x] != g[x]) {
                ++count;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral("%1 pixels differ, within x %2 to %3, y %4 to %5")
        .arg(count)
        .arg(box.left())
        .arg(box.right())
        .arg(box.top())
        .arg(box.bottom());
}

// ---------------------------------------------------------------------------
// Giving a step to one side

class Driver {
public:
    explicit Driver(QWidget *sink) : sink_(sink) {}

    // Mouse positions worked out on the reference side, for both sides.
    void Resolve(Step &step, const Side &reference) const
    {
        const auto xOf = [&](int at) {
            const QString text = reference.Text().left(std::max(at, 0));
            QStyleOptionFrame option;
            option.initFrom(reference.qtField);
            option.lineWidth = reference.qtField->hasFrame()
                                   ? reference.qtField->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option,
                                                                             reference.qtField)
                                   : 0;
            const QRect contents = reference.qtField->style()->subElementRect(QStyle::SE_LineEditContents, &option,
                                                                              reference.qtField);
            const int inField = contents.left() + 2 +
                                reference.qtField->fontMetrics().horizontalAdvance(text);
            return reference.qtField->mapTo(reference.host, QPoint(inField - Scrolled(reference), 0)).x();
        };
        if (step.at >= 0) {
            step.x = xOf(step.at);
            step.at = -1;
        }
    }

    // How far Qt's field has scrolled its text: where its caret would be
    // unscrolled, less where it is.
    static int Scrolled(const Side &reference)
    {
        QLineEdit *edit = reference.qtField;
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int shown = (caret.left() + caret.right() + 1) / 2;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        return contents.left() + 2 + edit->fontMetrics().horizontalAdvance(edit->text().left(edit->cursorPosition())) -
               shown;
    }

    void Give(const Step &step, const Side &side)
    {
        switch (step.op) {
        case Step::Key: {
            QWidget *target = QApplication::focusWidget();
            if (!target)
                return;
            QString text;
            if (!(step.modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
                if (step.key == Qt::Key_Backspace)
                    text = QStringLiteral("\b");
                else if (step.key == Qt::Key_Return || step.key == Qt::Key_Enter)
                    text = QStringLiteral("\r");
                else if (step.key == Qt::Key_Escape)
                    text = QStringLiteral("\x1b");
                else if (step.key == Qt::Key_Delete)
                    text = QStringLiteral("\x7f");
                else if (step.key == Qt::Key_Tab)
                    text = QStringLiteral("\t");
            }
            if (step.key >= Qt::Key_A && step.key <= Qt::Key_Z && step.modifiers & Qt::ControlModifier)
                text = QChar(char16_t(step.key - Qt::Key_A + 1));
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key(step.key), text, step.modifiers);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key(step.key), text, step.modifiers);
            return;
        }
        case Step::Type: {
            QWidget *target = QApplication::focusWidget();
            if (!target)
                return;
            const QChar first = step.text.isEmpty() ? QChar() : step.text[0];
            const Qt::Key key = step.text.size() == 1 && first.unicode() < 0x80 && first.isLetterOrNumber()
                                    ? Qt::Key(first.toUpper().unicode())
                                    : Qt::Key_unknown;
            const Qt::KeyboardModifiers modifiers = first.isUpper() && first.unicode() < 0x80 ? Qt::ShiftModifier
                                                                                               : Qt::NoModifier;
            QTest::sendKeyEvent(QTest::Press, target, key, step.text, modifiers);
            QTest::sendKeyEvent(QTest::Release, target, key, step.text, modifiers);
            return;
        }
        case Step::Click:
            Mouse(side, QEvent::MouseButtonPress, step.x, Qt::LeftButton, step.modifiers);
            Mouse(side, QEvent::MouseButtonRelease, step.x, Qt::LeftButton, step.modifiers);
            Apart();
            return;
        case Step::Press:
            Mouse(side, QEvent::MouseButtonPress, step.x, Qt::LeftButton, step.modifiers);
            return;
        case Step::DragTo:
            Mouse(side, QEvent::MouseMove, step.x, Qt::NoButton, step.modifiers);
            return;
        case Step::Release:
            Mouse(side, QEvent::MouseButtonRelease, step.x, Qt::LeftButton, step.modifiers);
            Apart();
            return;
        case Step::DoubleClick:
        case Step::TripleClick:
            for (int click = 0; click < (step.op == Step::TripleClick ? 3 : 2); ++click) {
                Mouse(side, QEvent::MouseButtonPress, step.x, Qt::LeftButton, step.modifiers);
                Mouse(side, QEvent::MouseButtonRelease, step.x, Qt::LeftButton, step.modifiers);
            }
            Apart();
            return;
        case Step::MiddleClick:
            Mouse(side, QEvent::MouseButtonPress, step.x, Qt::MiddleButton, step.modifiers);
            Mouse(side, QEvent::MouseButtonRelease, step.x, Qt::MiddleButton, step.modifiers);
            Apart();
            return;
        case Step::ClipboardHolds:
            QGuiApplication::clipboard()->setText(step.text, QClipboard::Clipboard);
            return;
        case Step::PrimaryHolds:
            QGuiApplication::clipboard()->setText(step.text, QClipboard::Selection);
            return;
        case Step::InputMethod: {
            // The input method talks to the control with the focus only.
            QObject *target = QGuiApplication::focusObject();
            if (target != side.host)
                return;
            QList<QInputMethodEvent::Attribute> attributes;
            for (const ImAttribute &a : step.attributes) {
                QVariant value;
                if (a.type == QInputMethodEvent::TextFormat) {
                    QTextCharFormat format;
                    format.setFontUnderline(true);
                    if (a.format == 2) {
                        format.setBackground(QApplication::palette().highlight());
                        format.setForeground(QApplication::palette().highlightedText());
                    }
                    value = format;
                }
                attributes << QInputMethodEvent::Attribute(a.type, a.start, a.length, value);
            }
            QInputMethodEvent event(step.preedit, attributes);
            if (!step.text.isEmpty() || step.replaceFrom != 0 || step.replaceLength != 0)
                event.setCommitString(step.text, step.replaceFrom, step.replaceLength);
            QCoreApplication::sendEvent(target, &event);
            return;
        }
        case Step::FocusAway:
            sink_->setFocus(Qt::TabFocusReason);
            return;
        case Step::FocusIn:
            side.host->setFocus(step.reason);
            return;
        case Step::MenuEntry: {
            std::unique_ptr<QMenu> menu(side.ContextMenu());
            for (QAction *action : menu->actions()) {
                QString text = action->text();
                text.remove(u'&');
                if (text.section(u'\t', 0, 0) == step.text && action->isEnabled()) {
                    action->trigger();
                    break;
                }
            }
            return;
        }
        }
    }

    // Lets go of any button still held, and keeps the next click from
    // counting as a second one.
    void LetGo(const Side &side)
    {
        if (buttons_ & Qt::LeftButton)
            Mouse(side, QEvent::MouseButtonRelease, 0, Qt::LeftButton, {});
        if (buttons_ & Qt::MiddleButton)
            Mouse(side, QEvent::MouseButtonRelease, 0, Qt::MiddleButton, {});
        Apart();
    }

private:
    // Mouse events come in through the window, as the window system gives
    // them, with times of their own: the clicks of one step come 50 ms
    // apart, which makes a double click, and the steps far apart.
    void Mouse(const Side &side, QEvent::Type type, int x, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
    {
        if (type == QEvent::MouseButtonPress)
            buttons_ |= button;
        else if (type == QEvent::MouseButtonRelease)
            buttons_ &= ~Qt::MouseButtons(button);
        // A user's clicks come far enough apart for Qt's field to paint,
        // and so scroll, between them.
        Painted(side);
        const QPoint local(x, side.host->height() / 2);
        QWidget *window = side.host->window();
        clock_ += 50;
        qt_handleMouseEvent(window->windowHandle(), QPointF(side.host->mapTo(window, local)),
                            QPointF(side.host->mapToGlobal(local)), buttons_, button, type, modifiers, int(clock_));
    }
    void Apart() { clock_ += 10'000; }

    QWidget *sink_;
    Qt::MouseButtons buttons_;
    qint64 clock_ = 1'000'000;
};

} // namespace

class FieldOracleTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form_;
    QLineEdit *qtEdit_ = nullptr;
    QComboBox *qtBox_ = nullptr;
    QWidget *sink_ = nullptr;
    std::unique_ptr<Driver> driver_;

    std::pair<Side, Side> Sides(Kind kind) const
    {
        Side reference;
        reference.reference = true;
        Side window;
        if (kind == Kind::Edit) {
            reference.host = reference.qtField = qtEdit_;
            window.host = window.field = form_->Edit1;
        } else {
            reference.host = reference.box = qtBox_;
            reference.qtField = qtBox_->lineEdit();
            window.host = window.box = form_->CmbCabType1;
            window.field = TextFieldOf(form_->CmbCabType1);
        }
        return {reference, window};
    }

    // Both sides start alike: focused from the window (which selects
    // nothing), with `text`, the cursor at its end, no undo step, and the
    // clipboards holding `clipboard`.
    void Reset(const Side &side, const QString &text, const QString &clipboard)
    {
        driver_->LetGo(side);
        // From an empty text, so that no scrolling of the last sequence is
        // left in the field (Qt's field forgets it when it paints).
        side.SetText({});
        Painted(side);
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // A field counts a click soon after a double-click, near its place,
        // as a triple click; a double-click far off ends that.
        const QPointF far(-10'000, side.Field()->height() / 2);
        QMouseEvent forget(QEvent::MouseButtonDblClick, far, side.Field()->mapToGlobal(far), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(side.Field(), &forget);
        side.SetText(text);
        if (!side.host->hasFocus())
            side.host->setFocus(Qt::ActiveWindowFocusReason);
        for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection())
                continue;
            // Empty is nothing on the clipboard, not an empty text on it.
            if (clipboard.isEmpty())
                QGuiApplication::clipboard()->clear(mode);
            else
                QGuiApplication::clipboard()->setText(clipboard, mode);
        }
    }

    // The drawing, where it is compared: not while the field lacks the focus
    // with text selected (the window hides that selection).
    static QImage DrawingToCompare(const Side &side, bool compared, bool scrolls)
    {
        // Shown whole before and after, Qt's field does not scroll.
        if (scrolls)
            Painted(side);
        if (!compared || (!side.host->hasFocus() && side.HasSelection()))
            return {};
        return Drawn(side);
    }

    // A sequence: its start, and its steps, given one at a time by `next`
    // (false when there are no more), which sees Qt's field and what was done.
    struct Sequence {
        Kind kind = Kind::Edit;
        QString start;
        QString clipboard;
        std::function<bool(Step &, const Side &, const History &)> next;
    };

    struct Outcome {
        int step = -1; // the first step after which the sides differ; -1 if none
        QString report;
        QStringList differences; // what differed, by observation
        std::vector<Step> steps;
    };

    // Runs the steps on Qt's field, then on the window's, and compares what
    // each shows after each step.
    Outcome RunBoth(const Sequence &sequence)
    {
        auto [reference, window] = Sides(sequence.kind);
        Outcome outcome;
        std::vector<std::pair<Observation, QImage>> expected;
        std::vector<bool> compare;
        Reset(reference, sequence.start, sequence.clipboard);
        Painted(reference);
        bool fitted = false;
        UndoneState undone;
        History history;
        for (Step step; sequence.next(step, reference, history);) {
            driver_->Resolve(step, reference);
            // A click on the composed text is the input method's; a double
            // click ends the composing.
            const QString composing = history.preedit;
            const bool on = PressesOn(composing, step, reference);
            const bool kept = on && (step.op == Step::Click || step.op == Step::Press || step.op == Step::MiddleClick);
            DriveReference(step, reference, [&] { driver_->Give(step, reference); }, undone,
                           !composing.isEmpty() &&
                               ((PressesInField(step, reference) && !on) || Drags(step, history)));
            // Composing, or just ended: what is drawn then shows whether the
            // composed text went.
            const bool composed = !history.preedit.isEmpty();
            Remember(step, history, reference);
            if (kept)
                history.preedit = composing;
            const Seen seen{!history.preedit.isEmpty(), composed && history.preedit.isEmpty(),
                            TextFits(reference, history.preedit)};
            const bool compared = DrawingCompared(seen);
            QImage drawn = DrawingToCompare(reference, compared, !fitted || !seen.fits);
            fitted = seen.fits;
            expected.emplace_back(Observe(reference), std::move(drawn));
            compare.push_back(compared);
            outcome.steps.push_back(step);
        }
        driver_->LetGo(reference);
        Reset(window, sequence.start, sequence.clipboard);
        Painted(window);
        const std::vector<Step> &steps = outcome.steps;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const bool compared = compare[i];
            driver_->Give(steps[i], window);
            const QImage drawn = DrawingToCompare(window, compared, false);
            QString differences = Differences(expected[i].first, Observe(window));
            if (!expected[i].second.isNull() && !drawn.isNull()) {
                if (const QString drawing = DrawingDifference(expected[i].second, drawn); !drawing.isEmpty())
                    differences += QStringLiteral("\n    drawing: %1").arg(drawing);
            }
            if (differences.isEmpty())
                continue;
            driver_->LetGo(window);
            for (const QString &line : differences.split(u'\n', Qt::SkipEmptyParts))
                outcome.differences << line.trimmed().section(QStringLiteral(": "), 0, 0);
            outcome.step = int(i);
            outcome.report = QStringLiteral("%1, start text %2, clipboard %3; after step %4 of %5 (%6):%7\n  steps:")
                                 .arg(sequence.kind == Kind::Edit ? QStringLiteral("edit field")
                                                                  : QStringLiteral("combo box"),
                                      Printable(sequence.start), Printable(sequence.clipboard))
                                 .arg(i + 1)
                                 .arg(steps.size())
                                 .arg(Describe(steps[i]), differences);
            for (std::size_t k = 0; k < steps.size(); ++k)
                outcome.report += QStringLiteral("\n    %1. %2").arg(k + 1).arg(Describe(steps[k]));
            return outcome;
        }
        driver_->LetGo(window);
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Windows"));
        // A steady caret, so that what is drawn does not depend on the time.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        InstallFieldAccessibility();
        form_ = ShownForm();
        QVERIFY(form_);

        qtEdit_ = new QLineEdit(form_.get());
        qtEdit_->setObjectName(QStringLiteral("QtEdit"));
        qtEdit_->setMaxLength(kUnlimited);
        qtEdit_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        qtEdit_->setGeometry(QRect(QPoint(8, 320), form_->Edit1->size()));
        qtEdit_->setFont(form_->Edit1->font());
        qtEdit_->setPalette(form_->Edit1->palette());

        qtBox_ = new QComboBox(form_.get());
        qtBox_->setObjectName(QStringLiteral("QtBox"));
        qtBox_->setEditable(true);
        // The window's boxes keep an empty list: nothing typed goes into it.
        qtBox_->setInsertPolicy(QComboBox::NoInsert);
        qtBox_->lineEdit()->setMaxLength(kUnlimited);
        qtBox_->lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        qtBox_->setGeometry(QRect(QPoint(200, 320), form_->CmbCabType1->size()));
        qtBox_->setFont(form_->CmbCabType1->font());
        qtBox_->setPalette(form_->CmbCabType1->palette());

        sink_ = new QWidget(form_.get());
        sink_->setObjectName(QStringLiteral("Elsewhere"));
        sink_->setFocusPolicy(Qt::StrongFocus);
        sink_->setGeometry(300, 330, 10, 10);
        for (QWidget *w : {static_cast<QWidget *>(qtEdit_), static_cast<QWidget *>(qtBox_), sink_}) {
            w->show();
            w->raise();
        }
        driver_ = std::make_unique<Driver>(sink_);
        QCoreApplication::processEvents();
    }

    void targeted_data();
    void targeted();
    void randomStream_data();
    void randomStream();

};

namespace {

struct Case {
    const char *name;
    QString start;
    QString clipboard;
    std::vector<Step> steps;
    bool needsPrimary = false;
};

// Short enough to be shown whole in the window's fields.
const QString kHello = QStringLiteral("hey you");

std::vector<Case> TargetedCases()
{
    using S = Step;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643");
    return {
        // Ten ways in which the field once differed from Qt's; each case
        // failed on it then.
        {"middle-click pastes at the pointer", QStringLiteral("20"), QStringLiteral("PRI"),
         {MouseStep(S::Click, 0), HoldsStep(S::PrimaryHolds, QStringLiteral("PRI")), MouseStep(S::MiddleClick, 2)},
         true},
        {"triple-click selects the whole text", kHello, {}, {MouseStep(S::TripleClick, 2)}},
        {"undo after a run of deletions", QStringLiteral("102345"), {},
         {KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_Backspace),
          KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_Z, ctrl)}},
        {"empty input-method event keeps the selection", kHello, {},
         {KeyStep(Qt::Key_Left, shift), KeyStep(Qt::Key_Left, shift), ImStep({}, {})}},
        {"composed text carries the input method's formats", QStringLiteral("ab"), {},
         {ImStep({}, QStringLiteral("ni"), Underlined(2)),
          ImStep({}, QStringLiteral("\u4F60\u597D"),
                 {{QInputMethodEvent::TextFormat, 0, 1, 2}, {QInputMethodEvent::TextFormat, 1, 1, 1},
                  {QInputMethodEvent::Cursor, 1, 1, 0}})}},
        {"click during composition commits it", QStringLiteral("abc def"), {},
         {ImStep({}, QStringLiteral("ni"), Underlined(2)), MouseStep(S::Click, 1),
          ImStep(QStringLiteral("\u4F60"), {})}},
        {"cursor keys move visually in right-to-left text", hebrew, {},
         {KeyStep(Qt::Key_Home), KeyStep(Qt::Key_Right), KeyStep(Qt::Key_Right), KeyStep(Qt::Key_Left),
          KeyStep(Qt::Key_Right, ctrl), KeyStep(Qt::Key_Left, ctrl), KeyStep(Qt::Key_End),
          KeyStep(Qt::Key_Right, shift)}},
        {"Ctrl+Shift+Insert pastes the primary selection", QStringLiteral("ab"), QStringLiteral("CLIP"),
         {HoldsStep(S::PrimaryHolds, QStringLiteral("PRI")), KeyStep(Qt::Key_Insert, ctrlShift)}, true},
        {"screen reader at the end of the text", kHello, {}, {KeyStep(Qt::Key_End)}},
        {"the input method asks whether the field is read-only", kHello, {}, {KeyStep(Qt::Key_Home)}},

        // The window's own rules, which stay.
        {"Tab selects the whole text, a click nothing", kHello, {},
         {FocusStep(S::FocusAway), FocusStep(S::FocusIn, Qt::TabFocusReason), FocusStep(S::FocusAway),
          FocusStep(S::FocusIn, Qt::BacktabFocusReason), FocusStep(S::FocusAway), MouseStep(S::Click, 3)}},
        {"an arrow key on the button selects the whole text", kHello, {},
         {FocusStep(S::FocusAway), FocusStep(S::FocusIn, Qt::OtherFocusReason)}},
        {"the selection goes when the focus does", kHello, {},
         {KeyStep(Qt::Key_Home, shift), FocusStep(S::FocusAway), FocusStep(S::FocusIn, Qt::ActiveWindowFocusReason)}},
        {"no length limit", QString(40, u'x'), {}, {TypeStep(QStringLiteral("y")), KeyStep(Qt::Key_A, ctrl)}},
        {"a paste keeps the first line", QStringLiteral("ab"), QStringLiteral("one\ntwo"),
         {KeyStep(Qt::Key_V, ctrl), KeyStep(Qt::Key_Insert, shift), MenuStep(QStringLiteral("Paste")),
          HoldsStep(S::ClipboardHolds, QStringLiteral("\r\nx")), KeyStep(Qt::Key_V, ctrl)}},
        {"one undo step", QStringLiteral("ab"), {},
         {TypeStep(QStringLiteral("c")), KeyStep(Qt::Key_Left), TypeStep(QStringLiteral("d")),
          KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_Y, ctrl),
          KeyStep(Qt::Key_Z, ctrlShift), MenuStep(QStringLiteral("Undo")), MenuStep(QStringLiteral("Undo"))}},

        // Ordinary editing, which must agree.
        {"typing and Backspace", {}, {},
         {TypeStep(QStringLiteral("a")), TypeStep(QStringLiteral("B")), TypeStep(QStringLiteral(" ")),
          TypeStep(QStringLiteral("1")), KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_Z, ctrl)}},
        {"typing over a selection", kHello, {},
         {KeyStep(Qt::Key_Left, ctrlShift), TypeStep(QStringLiteral("x")), TypeStep(QStringLiteral("y")),
          KeyStep(Qt::Key_Z, ctrl)}},
        {"words with Ctrl and the arrows", QStringLiteral("one two.three  four"), {},
         {KeyStep(Qt::Key_Home), KeyStep(Qt::Key_Right, ctrl), KeyStep(Qt::Key_Right, ctrl),
          KeyStep(Qt::Key_Right, ctrl), KeyStep(Qt::Key_Right, ctrlShift), KeyStep(Qt::Key_Left, ctrl),
          KeyStep(Qt::Key_Left, ctrlShift), KeyStep(Qt::Key_End), KeyStep(Qt::Key_Left, ctrl)}},
        {"Ctrl+Backspace and Ctrl+Delete", QStringLiteral("one two three"), {},
         {KeyStep(Qt::Key_Backspace, ctrl), KeyStep(Qt::Key_Home), KeyStep(Qt::Key_Delete, ctrl),
          KeyStep(Qt::Key_Delete, ctrl)}},
        {"undo selects the text it brings back", QStringLiteral("one two"), {},
         {KeyStep(Qt::Key_Backspace, ctrl), KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_Home),
          KeyStep(Qt::Key_Delete, ctrl), KeyStep(Qt::Key_Z, ctrl), KeyStep(Qt::Key_End),
          ImStep(QStringLiteral("2"), {}, {}, -3, 3), KeyStep(Qt::Key_Z, ctrl)}},
        {"a paste of an empty first line over a selection", kHello, QStringLiteral("\nx"),
         {KeyStep(Qt::Key_Left, shift), KeyStep(Qt::Key_V, ctrl), MenuStep(QStringLiteral("Paste"))}},
        {"the X11 selection takes the selection after any key", kHello, QStringLiteral("other"),
         {MenuStep(QStringLiteral("Select All")), KeyStep(Qt::Key_A, ctrl), HoldsStep(S::PrimaryHolds, QStringLiteral("x")),
          KeyStep(Qt::Key_C, ctrl)},
         true},
        {"Ctrl+K and Ctrl+U delete as in Qt's field", kHello, {},
         {KeyStep(Qt::Key_Left), KeyStep(Qt::Key_Left), KeyStep(Qt::Key_K, ctrl), KeyStep(Qt::Key_Left),
          KeyStep(Qt::Key_U, ctrl)}},
        {"Right on a selection follows the platform's keyboard scheme", kHello, {},
         {KeyStep(Qt::Key_Home, shift), KeyStep(Qt::Key_Right), KeyStep(Qt::Key_End, shift), KeyStep(Qt::Key_Left)}},
        {"Ctrl+Home and Ctrl+End are not the field's keys", kHello, {},
         {KeyStep(Qt::Key_Home, ctrl), KeyStep(Qt::Key_Left), KeyStep(Qt::Key_End, ctrl),
          KeyStep(Qt::Key_Home, ctrlShift)}},
        {"a screen reader's words are Qt's words", QStringLiteral("a 😀-b"), {},
         {KeyStep(Qt::Key_Home), KeyStep(Qt::Key_Right), KeyStep(Qt::Key_Right), KeyStep(Qt::Key_Right)}},
        {"a right-to-left text is laid out right to left", QStringLiteral("\u0645\u0631"), {},
         {MouseStepAtX(S::Click, 22), MouseStepAtX(S::Click, 61), TypeStep(QStringLiteral("1"))}},
        {"a double-click selects Qt's word", QStringLiteral("x y "), {},
         {MouseStep(S::DoubleClick, 3), MouseStep(S::Click, 0), MouseStep(S::DoubleClick, 1)}},
        {"Ctrl+Delete on a selection grows it by a word", kHello, {},
         {KeyStep(Qt::Key_Left, ctrlShift), KeyStep(Qt::Key_Delete, ctrl), KeyStep(Qt::Key_Home, shift),
          KeyStep(Qt::Key_Backspace, ctrl)}},
        {"Home and End with Shift", kHello, {},
         {KeyStep(Qt::Key_Left), KeyStep(Qt::Key_Home, shift), KeyStep(Qt::Key_End), KeyStep(Qt::Key_End, shift),
          KeyStep(Qt::Key_Left, shift), KeyStep(Qt::Key_Home, shift), KeyStep(Qt::Key_Up), KeyStep(Qt::Key_Down)}},
        {"cut, copy and paste keys", kHello, QStringLiteral("old"),
         {KeyStep(Qt::Key_Left, ctrlShift), KeyStep(Qt::Key_C, ctrl), KeyStep(Qt::Key_Home),
          KeyStep(Qt::Key_V, ctrl), KeyStep(Qt::Key_A, ctrl), KeyStep(Qt::Key_X, ctrl),
          KeyStep(Qt::Key_Insert, shift), KeyStep(Qt::Key_Left, shift), KeyStep(Qt::Key_Insert, ctrl),
          KeyStep(Qt::Key_Delete, shift)}},
        {"the context menu's entries", kHello, QStringLiteral("clip"),
         {MenuStep(QStringLiteral("Select All")), MenuStep(QStringLiteral("Copy")), KeyStep(Qt::Key_Right),
          MenuStep(QStringLiteral("Paste")), KeyStep(Qt::Key_Home, shift), MenuStep(QStringLiteral("Cut")),
          MenuStep(QStringLiteral("Undo")), KeyStep(Qt::Key_End, shift), MenuStep(QStringLiteral("Delete"))}},
        {"Enter and Esc leave the text", kHello, {}, {KeyStep(Qt::Key_Return), KeyStep(Qt::Key_Escape)}},
        {"combining marks and surrogate pairs", {}, {},
         {TypeStep(QStringLiteral("e\u0301")), TypeStep(QStringLiteral("\U0001F600")), TypeStep(QStringLiteral("a")),
          TypeStep(QStringLiteral("\u0308")), KeyStep(Qt::Key_Left), KeyStep(Qt::Key_Left), KeyStep(Qt::Key_Left, shift),
          KeyStep(Qt::Key_Right), KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_End), KeyStep(Qt::Key_Backspace),
          KeyStep(Qt::Key_Backspace)}},
        {"right-to-left text typed and deleted", {}, {},
         {TypeStep(QStringLiteral("\u05E9")), TypeStep(QStringLiteral("\u05DC")), TypeStep(arabic.left(1)),
          TypeStep(QStringLiteral("1")), KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_Home), KeyStep(Qt::Key_Delete)}},
        {"a click places the caret", kHello, {},
         {MouseStep(S::Click, 3), MouseStep(S::Click, 8, shift), MouseStep(S::Click, 0), MouseStep(S::Click, 99)}},
        {"a click on the box's frame does not drop the list", kHello, {},
         {MouseStepAtX(S::Click, 1), MouseStep(S::Click, 2)}},
        {"a press soon after a triple-click selects all again, and a drag moves from there", kHello, {},
         {MouseStep(S::TripleClick, 2), MouseStep(S::Press, 3), MouseStep(S::DragTo, 1), MouseStep(S::Release, 1)}},
        {"a drag selects", kHello, {},
         {MouseStep(S::Press, 2), MouseStep(S::DragTo, 4), MouseStep(S::DragTo, 7), MouseStep(S::DragTo, 1),
          MouseStep(S::Release, 1)}},
        {"a double-click selects a word", kHello, {},
         {MouseStep(S::DoubleClick, 2), MouseStep(S::Click, 9), MouseStep(S::DoubleClick, 5),
          MouseStep(S::Click, 1), MouseStep(S::DoubleClick, 8)}},
        {"the primary selection follows the selection", kHello, QStringLiteral("other"),
         {KeyStep(Qt::Key_Left, shift), MouseStep(S::DoubleClick, 2), MouseStep(S::Press, 7),
          MouseStep(S::DragTo, 9), MouseStep(S::Release, 9), KeyStep(Qt::Key_A, ctrl)},
         true},
        {"composing and committing", QStringLiteral("ab"), {},
         {ImStep({}, QStringLiteral("n"), Underlined(1)), ImStep({}, QStringLiteral("ni"), Underlined(2)),
          ImStep(QStringLiteral("\u4F60"), {}), ImStep(QStringLiteral("x"), {}), KeyStep(Qt::Key_Z, ctrl)}},
        {"a commit that replaces text before the cursor", kHello, {},
         {ImStep(QStringLiteral("WORLD"), {}, {}, -5, 5), ImStep(QStringLiteral("!"), {}, {}, 0, 0)}},
        {"composing over a selection", kHello, {},
         {KeyStep(Qt::Key_Left, ctrlShift), ImStep({}, QStringLiteral("k"), Underlined(1)),
          ImStep(QStringLiteral("\u304B"), {})}},
        {"an input method selects", kHello, {},
         {ImStep({}, {}, {{QInputMethodEvent::Selection, 2, 3, 0}}), ImStep({}, {}, {{QInputMethodEvent::Selection, 6, 0, 0}})}},
        {"the input method's caret while composing", QStringLiteral("ab"), {},
         {ImStep({}, QStringLiteral("xyz"), {{QInputMethodEvent::TextFormat, 0, 3, 1}, {QInputMethodEvent::Cursor, 1, 1, 0}})}},
        // In right-to-left text the caret in the composed text can stand
        // where the text's own cursor is outside the field.
        {"the input method's caret in right-to-left text", QStringLiteral("20heyx y"), {},
         {MouseStepAtX(S::Click, 3), TypeStep(QStringLiteral("\u0628\u0627")),
          ImStep({}, QStringLiteral("ni"),
                 {{QInputMethodEvent::TextFormat, 0, 1, 2}, {QInputMethodEvent::TextFormat, 1, 1, 1},
                  {QInputMethodEvent::Cursor, 2, 1, 0}})}},
        // Qt rounds the caret's place in the line, then takes the scroll off.
        {"the input method's caret in whole pixels", QStringLiteral("\u05e9\u05dc\u05d5\u05dd\u05e9\u05dc\u05d5\u05ddab"), {},
         {TypeStep(QStringLiteral("\U0001F600")), KeyStep(Qt::Key_Home), TypeStep(QStringLiteral("\U0001D400"))}},
        // Composing widens the text and scrolls it; when the composed text
        // goes and the cursor jumps to the left, Qt's field scrolls to the
        // caret, then at the next blink aligns the text's end to the right.
        {"a scroll comes to rest as in Qt's field", QStringLiteral("abcdefghijk"), {},
         {KeyStep(Qt::Key_End), ImStep({}, QStringLiteral("xyz")), ImStep({}, {}, {{QInputMethodEvent::Selection, 1, 0, 0}})}},
        {"a long text scrolls as in Qt's field", {}, {},
         {TypeStep(QStringLiteral("the quick brown fox ")), TypeStep(QStringLiteral("jumps over")),
          KeyStep(Qt::Key_Home), KeyStep(Qt::Key_End), KeyStep(Qt::Key_Left, ctrl), MouseStepAtX(S::Click, 20),
          KeyStep(Qt::Key_Backspace), KeyStep(Qt::Key_Backspace)}},
    };
}

} // namespace

void FieldOracleTest::targeted_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    const std::vector<Case> cases = TargetedCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QTest::newRow(cases[i].name) << int(i) << int(Kind::Edit);
        QTest::newRow(qPrintable(QStringLiteral("%1, combo box").arg(QLatin1StringView(cases[i].name))))
            << int(i) << int(Kind::Combo);
    }
}

void FieldOracleTest::targeted()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    const Case c = TargetedCases()[std::size_t(index)];
    if (c.needsPrimary && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("the primary selection exists only on X11");
    Sequence sequence{Kind(kind), c.start, c.clipboard, {}};
    std::size_t next = 0;
    sequence.next = [&](Step &step, const Side &, const History &) {
        if (next == c.steps.size())
            return false;
        step = c.steps[next++];
        return true;
    };
    const Outcome outcome = RunBoth(sequence);
    if (outcome.step >= 0)
        QFAIL(qPrintable(QStringLiteral("case '%1', %2").arg(QLatin1StringView(c.name), outcome.report)));
}

namespace {

// The random stream's first state; FIELD_ORACLE_FIRST_STATE gives another.
constexpr quint64 kFirstState = 0x2026'1217'0014'0001ull;
constexpr int kSequences = 20'000;

// SplitMix64: each sequence has a generator of its own, from the first
// state and its number, so that it can be run alone.
class Picker {
public:
    Picker(quint64 first, quint64 sequence) : state_(first ^ (sequence * 0x9E37'79B9'7F4A'7C15ull)) { Next(); }

    quint64 Next()
    {
        quint64 z = (state_ += 0x9E37'79B9'7F4A'7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return int(Next() % quint64(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, std::size_t N> const T &Pick(const T (&from)[N]) { return from[Below(int(N))]; }

private:
    quint64 state_;
};

// What the stream types: Latin, combining marks alone and with their base,
// surrogate pairs, and right-to-left letters and points.
const QString kTyped[] = {
    QStringLiteral("a"),      QStringLiteral("b"),      QStringLiteral("x"),          QStringLiteral("Q"),
    QStringLiteral("1"),      QStringLiteral("7"),      QStringLiteral("-"),          QStringLiteral("."),
    QStringLiteral(","),      QStringLiteral(" "),      QStringLiteral(" "),          QStringLiteral("_"),
    QStringLiteral("\u00E9"), QStringLiteral("e\u0301"), QStringLiteral("\u0301"),    QStringLiteral("\u0308"),
    QStringLiteral("\U0001F600"), QStringLiteral("\U0001D400"), QStringLiteral("\U00020BB7"),
    QStringLiteral("\u05D0"), QStringLiteral("\u05E9"), QStringLiteral("\u0645"),     QStringLiteral("\u0628\u0627"),
    QStringLiteral("\u05B8"),
};
const QString kWords[] = {
    QStringLiteral("20"),  QStringLiteral("ab"),  QStringLiteral("hey"), QStringLiteral(" "),
    QStringLiteral("x y"), QStringLiteral("-74"), QStringLiteral("2400"), QStringLiteral("e\u0301"),
    QStringLiteral("\U0001F600"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral("\u0645\u0631"),
};
const QString kClipboardTexts[] = {
    QStringLiteral("clip"), QStringLiteral("a b"), QStringLiteral("12"), QStringLiteral("\u05E9\u05DC"),
    QStringLiteral("one\ntwo"), QStringLiteral("\r\nx"), QStringLiteral("e\u0301"), QStringLiteral("\U0001F600"),
};
const QString kComposed[] = {QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("\u304B"),
                             QStringLiteral("ka"), QStringLiteral("\u4F60\u597D")};
const QString kCommitted[] = {QStringLiteral("\u4F60"), QStringLiteral("\u597D"), QStringLiteral("x"),
                              QStringLiteral("\u304B\u306A"), QStringLiteral("\U0001F600")};
const char *const kMenuEntries[] = {"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"};

Step RandomKey(Picker &p)
{
    static const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down};
    static const Qt::KeyboardModifiers withMoves[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                      Qt::ControlModifier | Qt::ShiftModifier};
    static const std::pair<int, Qt::KeyboardModifiers> others[] = {
        {Qt::Key_Backspace, Qt::NoModifier},  {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Backspace, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::ShiftModifier},  {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_Insert, Qt::ControlModifier},
        {Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_A, Qt::ControlModifier},     {Qt::Key_C, Qt::ControlModifier},    {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_X, Qt::ControlModifier},     {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Y, Qt::ControlModifier},     {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_K, Qt::ControlModifier},     {Qt::Key_U, Qt::ControlModifier},
        {Qt::Key_Return, Qt::NoModifier},     {Qt::Key_Escape, Qt::NoModifier},
    };
    if (p.Chance(50))
        return KeyStep(p.Pick(moves), p.Pick(withMoves));
    const auto &[key, modifiers] = p.Pick(others);
    return KeyStep(key, modifiers);
}

// Whether a step is one that reaches a field as an input method works:
// while it composes, the keys go to it, not to the field, nor does a menu; and it replaces
// text only before the cursor, and only where nothing is selected or
// composed.
bool AsInputMethodsDo(const Step &step, const History &history, const Side &reference)
{
    const bool composing = !history.preedit.isEmpty();
    // (A menu is opened by a click, which ends the composing first: that is
    // the click's case.)
    if (composing && (step.op == Step::Key || step.op == Step::Type || step.op == Step::MenuEntry))
        return false;
    if (step.op == Step::InputMethod && (step.replaceFrom != 0 || step.replaceLength != 0))
        return !composing && !reference.HasSelection() && -step.replaceFrom <= reference.Cursor() &&
               step.replaceLength <= -step.replaceFrom;
    return true;
}

Step RandomStep(Picker &p, const Side &reference, bool buttonDown, bool primary)
{
    const QRect field = reference.box ? reference.qtField->geometry() : reference.host->rect();
    // Mostly on the text field, now and then anywhere on the control but
    // the box's arrow, whose list is the window's own.
    int clear = reference.host->width();
    if (reference.box) {
        QStyleOptionComboBox option;
        option.initFrom(reference.box);
        option.editable = true;
        clear = reference.box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, reference.box)
                    .left();
    }
    const auto x = [&] { return p.Chance(90) ? field.left() + p.Below(field.width()) : p.Below(clear); };
    if (buttonDown && p.Chance(60))
        return MouseStepAtX(p.Chance(60) ? Step::DragTo : Step::Release, x());
    const int kind = p.Below(100);
    if (kind < 25)
        return TypeStep(p.Pick(kTyped));
    if (kind < 58)
        return RandomKey(p);
    if (kind < 74) {
        if (buttonDown)
            return MouseStepAtX(Step::DragTo, x());
        switch (p.Below(8)) {
        case 0:
        case 1:
            return MouseStepAtX(Step::Click, x());
        case 2:
            return MouseStepAtX(Step::Click, x(), Qt::ShiftModifier);
        case 3:
            return MouseStepAtX(Step::Press, x());
        case 4:
        case 6: // (once a double-click held and dragged, which the oracle leaves out)
            return MouseStepAtX(Step::DoubleClick, x());
        case 5:
            return MouseStepAtX(Step::TripleClick, x());
        default:
            if (primary)
                return MouseStepAtX(Step::MiddleClick, x());
            return MouseStepAtX(Step::Click, x());
        }
    }
    if (kind < 79)
        return HoldsStep(primary && p.Chance(40) ? Step::PrimaryHolds : Step::ClipboardHolds, p.Pick(kClipboardTexts));
    if (kind < 92) {
        switch (p.Below(10)) {
        case 0:
            return ImStep({}, {});
        case 1:
            return ImStep({}, {}, {{QInputMethodEvent::Selection, p.Below(6), p.Below(4) - 1, 0}});
        case 2:
        case 3:
        case 4: {
            const QString committed = p.Pick(kCommitted);
            if (p.Chance(30))
                return ImStep(committed, {}, {}, -p.Below(3), p.Below(3));
            return ImStep(committed, {});
        }
        default: {
            const QString composed = p.Pick(kComposed);
            const int length = int(composed.size());
            QList<ImAttribute> attributes{{QInputMethodEvent::TextFormat, 0, length, 1}};
            if (length > 1 && p.Chance(40))
                attributes = {{QInputMethodEvent::TextFormat, 0, 1, 2}, {QInputMethodEvent::TextFormat, 1, length - 1, 1}};
            attributes << ImAttribute{QInputMethodEvent::Cursor, p.Below(length + 1), 1, 0};
            return ImStep(p.Chance(15) ? p.Pick(kCommitted) : QString(), composed, attributes);
        }
        }
    }
    if (kind < 96) {
        static const Qt::FocusReason reasons[] = {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason,
                                                  Qt::ActiveWindowFocusReason};
        return p.Chance(50) ? FocusStep(Step::FocusAway) : FocusStep(Step::FocusIn, p.Pick(reasons));
    }
    return MenuStep(QLatin1StringView(p.Pick(kMenuEntries)));
}

QString RandomText(Picker &p, int most)
{
    QString text;
    for (int i = p.Below(most + 1); i > 0; --i)
        text += p.Pick(kWords);
    return text;
}

} // namespace

namespace {

quint64 FirstState()
{
    bool ok = false;
    const quint64 first = qEnvironmentVariable("FIELD_ORACLE_FIRST_STATE").toULongLong(&ok, 0);
    return ok ? first : kFirstState;
}

int StreamEnd()
{
    bool ok = false;
    const int to = qEnvironmentVariableIntValue("FIELD_ORACLE_TO", &ok);
    return ok && to >= 0 ? to : kSequences;
}

} // namespace

void FieldOracleTest::randomStream_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    bool ok = false;
    const int only = qEnvironmentVariableIntValue("FIELD_ORACLE_SEQUENCE", &ok);
    if (ok) {
        QTest::addRow("sequence %d", only) << only << only + 1;
        return;
    }
    const int from = std::max(0, qEnvironmentVariableIntValue("FIELD_ORACLE_FROM"));
    const int to = std::max(from, StreamEnd());
    QTest::addRow("sequences %d to %d", from, to - 1) << from << to;
}

void FieldOracleTest::randomStream()
{
    QFETCH(const int, from);
    QFETCH(const int, to);
    const bool primary = QGuiApplication::clipboard()->supportsSelection();
    const quint64 first = FirstState();
    const bool ok = qEnvironmentVariableIsSet("FIELD_ORACLE_SEQUENCE");

    int failures = 0;
    long steps = 0;
    std::map<QString, int> byWhat;
    for (int i = from; i < to; ++i) {
        Picker p(first, quint64(i));
        Sequence sequence;
        sequence.kind = i % 2 == 0 ? Kind::Edit : Kind::Combo;
        sequence.start = RandomText(p, 3);
        sequence.clipboard = p.Chance(60) ? p.Pick(kClipboardTexts) : QString();
        const int length = 1 + p.Below(5);
        int made = 0;
        bool buttonDown = false;
        sequence.next = [&](Step &step, const Side &reference, const History &history) {
            if (made == length)
                return false;
            ++made;
            for (int attempt = 0; attempt < 100; ++attempt) {
                Step candidate = RandomStep(p, reference, buttonDown, primary);
                // Nor does an input method compose, nor the focus move, while
                // a button is held.
                if (!AsInputMethodsDo(candidate, history, reference) ||
                    (buttonDown && (candidate.op == Step::InputMethod || candidate.op == Step::FocusAway ||
                                    candidate.op == Step::FocusIn)))
                    continue;
                if (candidate.op == Step::Press)
                    buttonDown = true;
                else if (candidate.op == Step::Release)
                    buttonDown = false;
                step = candidate;
                return true;
            }
            return false;
        };
        const Outcome outcome = RunBoth(sequence);
        steps += long(outcome.steps.size());
        if (ok)
            qInfo().noquote() << "sequence" << i << "steps:" << outcome.steps.size();
        if (outcome.step < 0)
            continue;
        ++failures;
        const QString report = QStringLiteral("random sequence %1 (first state 0x%2; FIELD_ORACLE_SEQUENCE=%1 runs it "
                                              "alone), %3")
                                   .arg(i)
                                   .arg(first, 0, 16)
                                   .arg(outcome.report);
        // By what differed first: the text, the caret, the drawing...
        QStringList what = outcome.differences;
        what.removeDuplicates();
        for (const QString &name : what)
            ++byWhat[name];
        if (qEnvironmentVariableIntValue("FIELD_ORACLE_LIST") == 1)
            qInfo().noquote() << i << Describe(outcome.steps[std::size_t(outcome.step)]) << "|"
                              << what.join(QStringLiteral(", "));
        else if (failures <= std::max(3, qEnvironmentVariableIntValue("FIELD_ORACLE_REPORTS")))
            qWarning().noquote() << report;
    }
    qInfo().noquote() << QStringLiteral("random stream on %1: sequences %2 to %3 (%4 steps) from first state 0x%5, %6 differ")
                             .arg(QGuiApplication::platformName())
                             .arg(from)
                             .arg(to - 1)
                             .arg(steps)
                             .arg(first, 0, 16)
                             .arg(failures);
    for (const auto &[name, n] : byWhat)
        qInfo().noquote() << QStringLiteral("  %1 sequences differ in: %2").arg(n, 6).arg(name);
    QVERIFY2(failures == 0, qPrintable(QStringLiteral("%1 of %2 random sequences differ").arg(failures).arg(to - from)));
}

QTEST_MAIN(FieldOracleTest)
#include "FieldOracleTest.moc"
