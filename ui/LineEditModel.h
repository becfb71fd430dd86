// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <utility>

// The first character of a text with a strong direction, as the
// bidirectional algorithm takes the paragraph's direction from it; a pair of
// surrogates is one character.
struct FirstStrongCharacter {
    int index = -1; // -1: no strong character; else `offset` plus its place
    bool rightToLeft = false;
};
FirstStrongCharacter FirstStrong(QStringView text, int offset = 0);

// What a single-line field edits, without any widget: the text, the cursor
// and the anchor of the selection, the one undo step, and the steps by
// character and by word. Nothing here reads more of the text than a step
// needs, so that each edit costs the same in a text of any length.
class LineEditModel {
public:
    // How a change came about; a run of changes of one kind (typing, or
    // Backspace after Backspace, or Delete after Delete) is one change to
    // undo. A selection deleted (by a key, or cut) begins a run that the next
    // change continues, whatever its kind, as in Qt's field.
    enum class Kind { Other, Typing, Backspace, Delete, SelectionDeleted };

    const QString &Text() const { return text_; }
    int Length() const { return int(text_.size()); }
    int Cursor() const { return cursor_; }
    int Anchor() const { return anchor_; }
    bool HasSelection() const { return cursor_ != anchor_; }
    int SelectionStart() const { return std::min(cursor_, anchor_); }
    int SelectionEnd() const { return std::max(cursor_, anchor_); }
    QString SelectedText() const;

    // A text the program sets: the cursor at its end, nothing selected, the
    // undo step cleared.
    void SetText(const QString &text);
    // Positions are clamped to the text.
    void MoveTo(int position, bool mark);
    // A move of the cursor ends a run of changes; one that `keepsRun` (an
    // input method's move: Qt's field counts the typing before and after
    // it as one change) does not.
    void Select(int anchor, int cursor, bool keepsRun = false);
    // Replaces [from, to) by `insert`, with the cursor after it. Where the
    // change begins an undo step of its own, an undo puts the cursor back
    // at `undoCursor` when that is given (not negative), with nothing
    // selected, rather than where the cursor and the selection were.
    void Replace(int from, int to, const QString &insert, Kind kind = Kind::Other, int undoCursor = -1);
    // Ends a run of changes, so that the next change is one of its own.
    void EndRun() { last_ = Kind::Other; }

    bool CanUndo() const { return hasUndo_; }
    // Back to the text before the last change; a second undo undoes the undo.
    void Undo();

    // Steps by grapheme cluster, and by Qt's words: a run of signs such as
    // . , - or of anything else but blanks, with the blanks after it.
    int NextCharacter(int position) const;
    int PreviousCharacter(int position) const;
    int NextWord(int position) const;
    int PreviousWord(int position) const;
    // The word a double click at a position selects, as Qt's field does:
    // [start, end), the blanks after the position left out.
    std::pair<int, int> WordAt(int position) const;

    // The text's direction, from its first strong character, as Qt's field
    // takes it: right-to-left when that is Hebrew, Arabic and the like.
    bool IsRightToLeft() const { return rightToLeft_; }
    // Where that character is; -1 when the text has none.
    int FirstStrongPosition() const { return firstStrong_; }

private:
    struct State {
        QString text;
        int cursor = 0;
        int anchor = 0;
        int firstStrong = -1;
        bool rightToLeft = false;
    };
    void UpdateDirection(int from, int to, qsizetype inserted);

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    State undo_;
    bool hasUndo_ = false;
    Kind last_ = Kind::Other;
    // Where the first strong character is (-1: none), kept up to date by each
    // change without reading the text beyond it.
    int firstStrong_ = -1;
    bool rightToLeft_ = false;
};
