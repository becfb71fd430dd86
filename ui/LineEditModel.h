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
// character and by word. Every edit returns the one Change it made, which
// is all a view needs to follow it.
//
// An edit copies what it takes away and nothing else: the undo step keeps
// what a run of changes took away and where, not the text, and an undo
// copies what it takes away in turn. The steps read a bounded stretch about
// their position. What still grows with the text: QString moves the
// characters after an edit along; a text set whole is compared with the old
// one to find what changed (as Qt's field compares them); a change that
// takes away the first strong character reads on to the next; and an edit
// of a text still held elsewhere (a copy on the clipboard) copies it first,
// as implicit sharing does.
class LineEditModel {
public:
    // How a change came about; a run of changes of one kind (typing, or
    // Backspace after Backspace, or Delete after Delete) is one change to
    // undo. A selection deleted (by a key, or cut) begins a run that the next
    // change continues, whatever its kind, as in Qt's field.
    enum class Kind { Other, Typing, Backspace, Delete, SelectionDeleted };

    // What one edit did: at `at` it took `removed` away and put `inserted`
    // characters in its place (neither, when only the cursor or the anchor
    // moved); then the cursor and the anchor, after the edit and before it.
    struct Change {
        int at = 0;
        QString removed;
        int inserted = 0;
        int cursor = 0;
        int anchor = 0;
        int cursorBefore = 0;
        int anchorBefore = 0;
        bool TextChanged() const { return inserted > 0 || !removed.isEmpty(); }
    };

    const QString &Text() const { return text_; }
    int Length() const { return int(text_.size()); }
    int Cursor() const { return cursor_; }
    int Anchor() const { return anchor_; }
    bool HasSelection() const { return cursor_ != anchor_; }
    int SelectionStart() const { return std::min(cursor_, anchor_); }
    int SelectionEnd() const { return std::max(cursor_, anchor_); }
    QString SelectedText() const;

    // A text the program sets: the cursor at its end, nothing selected, the
    // undo step cleared. The change is the stretch in which the two texts
    // differ; none, where they are the same.
    Change SetText(const QString &text);
    // Positions are clamped to the text.
    Change MoveTo(int position, bool mark);
    // A move of the cursor ends a run of changes; one that `keepsRun` (an
    // input method's move: Qt's field counts the typing before and after
    // it as one change) does not.
    Change Select(int anchor, int cursor, bool keepsRun = false);
    // Replaces [from, to) by `insert`, with the cursor after it: one change,
    // or part of the run of changes of its kind. Nothing to replace and
    // nothing to insert is no change.
    Change Replace(int from, int to, const QString &insert, Kind kind = Kind::Other);
    // An input method's commit of `text` over [from, to), as typing. As in
    // Qt's field, one that replaces text is a change of its own, whose undo
    // brings that text back selected with the cursor at its start; one that
    // only inserts goes on with a run of typing, and where it begins one,
    // its undo puts the cursor back where the commit went.
    Change Commit(int from, int to, const QString &text);

    bool CanUndo() const { return hasUndo_; }
    // Back to the text before the last change; a second undo undoes the undo.
    Change Undo();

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

    // Characters copied by every model since the start: out of the text into
    // a change and the undo step, and whole when an edit finds the text still
    // held elsewhere. What a test reads to see that an edit's cost does not
    // grow with the text.
    static qint64 Copied() { return copied_; }

private:
    // The one undo step: the stretch that the changes of the last run made,
    // [at, at + inserted) of the text now, and what stood there before them,
    // `removed`; where an undo leaves the cursor and the anchor, and the
    // direction then.
    struct Step {
        int at = 0;
        QString removed;
        int inserted = 0;
        int anchor = 0;
        int cursor = 0;
        int firstStrong = -1;
        bool rightToLeft = false;
    };
    Change Unchanged() const;
    Change Edit(int from, int to, const QString &insert, Kind kind, bool ownStep, int undoAnchor, int undoCursor);
    void Extend(int from, int to, qsizetype inserted);
    // Replaces [from, to) of the text by `insert`, and gives what went.
    QString Splice(int from, int to, const QString &insert);
    QString CopyOut(int from, int count) const;
    void Detach();
    void UpdateDirection(int from, int to, qsizetype inserted);

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    Step undo_;
    bool hasUndo_ = false;
    Kind last_ = Kind::Other;
    // Where the first strong character is (-1: none), kept up to date by each
    // change without reading the text beyond it.
    int firstStrong_ = -1;
    bool rightToLeft_ = false;
    static qint64 copied_;
};
