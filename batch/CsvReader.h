// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reads CSV records as RFC 4180 writes them, a record at a time from a byte
// source, in memory proportional to the longest record.
//
//   - cells are separated by the delimiter, records end with LF, CR LF or a
//     lone CR (as old spreadsheet exports write); the last record may lack
//     its ending;
//   - a cell that begins with a double quote is quoted: it runs to the next
//     lone quote, "" stands for one quote, and delimiters, CR and LF inside
//     are data; after the closing quote comes a delimiter, a record's end or
//     the end of the input;
//   - every other cell is its bytes exactly: blanks are kept and a quote
//     inside it is data, so the reader never changes what a cell says;
//   - a UTF-8 byte order mark at the very start is skipped, and an empty
//     line (no byte at all before its ending) is no record.
class CsvReader {
public:
    // Fills the buffer with up to `size` bytes and returns how many; 0 at
    // the end of the input. A read error leaves by an exception.
    using Source = std::function<std::size_t(char *buffer, std::size_t size)>;

    // Malformed input, with the line (counting from 1) it is found on.
    class SyntaxError : public std::runtime_error {
    public:
        SyntaxError(long line, const std::string &what) : std::runtime_error(what), line_(line) {}
        long Line() const noexcept { return line_; }

    private:
        long line_;
    };

    CsvReader(Source source, char delimiter, std::size_t bufferSize = 1 << 16);

    // The input's first bytes, byte order mark included: at least `atLeast`
    // of them unless the input is shorter, the buffer growing to hold them;
    // only before the first Next.
    std::string_view Head(std::size_t atLeast);
    // Only before the first Next.
    void SetDelimiter(char delimiter) noexcept { delimiter_ = delimiter; }
    // The source goes on with an input from a record's end on line `line`:
    // no byte order mark is looked for, and when the record before ended
    // with a CR (`afterCR`), an LF first belongs to its line end. Only
    // before the first Next.
    void ContinueInput(long line, bool afterCR) noexcept
    {
        started_ = true;
        line_ = line;
        afterCR_ = afterCR;
    }
    // A cell longer than this raises SyntaxError on the line it begins on,
    // so that a quote left open is not read to the end of the input.
    void SetMaxCellSize(std::size_t bytes) noexcept { maxCellSize_ = bytes; }

    // The next record's cells into `cells` (whose strings are reused);
    // false at the end of the input. Raises SyntaxError.
    bool Next(std::vector<std::string> &cells);

    // The line the record last returned begins on.
    long RecordLine() const noexcept { return recordLine_; }
    // The bytes taken from the source so far.
    std::uint64_t BytesRead() const noexcept { return bytesRead_; }
    // Where the reader stands after a record, for another reader to go on
    // from (ContinueInput): the bytes taken from the source but not read,
    // the line they begin on and whether the record before ended with a CR.
    std::string_view Unread() const noexcept { return {buffer_.data() + position_, end_ - position_}; }
    long Line() const noexcept { return line_; }
    bool AfterCR() const noexcept { return afterCR_; }

private:
    // The byte at the read position, or -1 at the end of the input.
    int Peek();
    bool Refill();
    [[noreturn]] void CellTooLong(long line, bool quoted) const;
    // One record's cells from the read position; returns their number.
    std::size_t ReadRecord(std::vector<std::string> &cells, bool &firstQuoted);

    Source source_;
    char delimiter_;
    std::size_t maxCellSize_ = std::size_t(-1);
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool started_ = false;
    // The last record ended with a CR: an LF right after it belongs to the
    // same line end. It is looked for only when the next record is read, so
    // that a record ended by a lone CR is returned as soon as the CR comes.
    bool afterCR_ = false;
    long line_ = 1;
    long recordLine_ = 0;
    std::uint64_t bytesRead_ = 0;
};
