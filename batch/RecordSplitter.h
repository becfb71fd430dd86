// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

// Finds where records end in CSV bytes as CsvReader reads them, without
// taking the cells apart: the part of a parallel run that must go through
// the input in order, since only the quotes before a line break say whether
// it ends a record. Input that CsvReader refuses is split somewhere after
// the fault, where the reader of that block finds it again.
class RecordSplitter {
public:
    // For bytes that begin at a record's start.
    explicit RecordSplitter(char delimiter);

    // Goes on through `bytes`: those seen before, then more; the bytes before
    // the last Drop are gone from its start.
    void Scan(std::string_view bytes);
    // Just past the last record end found (a CR or LF); 0 when none.
    std::size_t LastRecordEnd() const noexcept { return lastEnd_; }
    // The first `count` bytes, at most LastRecordEnd(), are gone.
    void Drop(std::size_t count) noexcept;

private:
    enum class State { Unquoted, Quoted, QuoteInQuoted };

    char delimiter_;
    State state_ = State::Unquoted;
    std::size_t scanned_ = 0;
    std::size_t lastEnd_ = 0;
};
