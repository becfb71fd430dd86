// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV reader against a second, plain reading of the same bytes: the
// whole input at once, a character at a time. The first byte picks the
// delimiter, the second the reader's buffer and how the bytes are handed to
// it; a disagreement in any cell, line or error stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CsvReader.h"

namespace {

// One reading of the input: the records, each record's first line at the same index in `lines`,
// and the line and message of the first error, which are left at 0 and empty when there is none.
// The defaulted == compares all four fields, so the two readings must agree on the rows read
// before an error as well as on the error itself.
struct Reading {
    std::vector<std::vector<std::string>> records;
    std::vector<long> lines;
    long errorLine = 0;
    std::string error;

    bool operator==(const Reading &) const = default;
};

// Reads a record at a time, one cell at a time, and returns at the first error with the records
// found so far. `line` counts every line end, including those inside quoted cells, so each record
// keeps the line it began on.
Reading PlainReading(const std::string &s, char delimiter)
{
    Reading r;
    // Input that begins with these three bytes is read from after them. compare() on an input
    // shorter than three bytes only gives a mismatch, so the offset stays 0.
    std::size_t pos = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t n = s.size();
    long line = 1;
    // True only where a CR is followed by an LF inside the input, so that the pair advances one
    // line and not two.
    const auto crlf = [&](std::size_t at) { return at + 1 < n && s[at] == '\r' && s[at + 1] == '\n'; };
    while (pos < n) {
        const long startLine = line;
        std::vector<std::string> cells;
        bool firstQuoted = false;
        bool recordDone = false;
        while (!recordDone) {
            std::string cell;
            if (pos < n && s[pos] == '"') {
                firstQuoted = firstQuoted || cells.empty();
                // The error names the line where the quote opened, not the line where the input
                // ran out.
                const long opened = line;
                ++pos;
                for (;;) {
                    if (pos >= n) {
                        r.errorLine = opened;
                        r.error = "unterminated quoted field";
                        return r;
                    }
                    if (s[pos] == '"') {
                        if (pos + 1 < n && s[pos + 1] == '"') {
                            cell += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    // CR LF, a lone CR and a lone LF each end one line.
                    if (s[pos] == '\r' || (s[pos] == '\n' && s[pos - 1] != '\r'))
                        ++line;
                    // The line-end bytes inside quotes stay in the cell as they are.
                    cell += s[pos++];
                }
                // After a closing quote only a delimiter, a line end or the end of the input may
                // follow. For example, "ab"c stops the reading with this error.
                if (pos < n && s[pos] != delimiter && s[pos] != '\n' && s[pos] != '\r') {
                    r.errorLine = line;
                    r.error = "text after the closing quote of a field";
                    return r;
                }
            } else {
                while (pos < n && s[pos] != delimiter && s[pos] != '\n' && s[pos] != '\r')
                    cell += s[pos++];
            }
            cells.push_back(cell);
            if (pos >= n) {
                recordDone = true;
            } else if (s[pos] == delimiter) {
                ++pos;
            } else {
                // CR LF is passed over as one line end, and a lone CR or LF as one each.
                pos += crlf(pos) ? 2 : 1;
                ++line;
                recordDone = true;
            }
        }
        if (cells.size() == 1 && cells[0].empty() && !firstQuoted)
            continue;
        r.records.push_back(cells);
        r.lines.push_back(startLine);
    }
    return r;
}

Reading ReaderReading(const std::string &s, char delimiter, unsigned split)
{
    // Pieces of 1 to 16 bytes or all that fits, chosen by `split`, the second input byte.
    std::size_t at = 0;
    // The state is seeded from `split`, so the same input hands over the same pieces every time it
    // is run.
    unsigned state = split * 2654435761u + 1;
    auto source = [&](char *buffer, std::size_t size) {
        state = state * 1103515245u + 12345u;
        const std::size_t want = (split & 0x80) ? size : 1 + (state >> 16) % 16;
        // Never more than is left, so the source returns 0 once the input is used up.
        const std::size_t n = std::min({want, size, s.size() - at});
        std::memcpy(buffer, s.data() + at, n);
        at += n;
        return n;
    };
    static const std::size_t kBuffers[] = {1, 2, 3, 5, 64, 1 << 16};
    // split % 6 picks the buffer size, from 1 byte up to 64 KiB.
    CsvReader reader(source, delimiter, kBuffers[split % 6]);
    Reading r;
    std::vector<std::string> cells;
    try {
        while (reader.Next(cells)) {
            r.records.push_back(cells);
            r.lines.push_back(reader.RecordLine());
        }
    } catch (const CsvReader::SyntaxError &e) {
        r.errorLine = e.Line();
        r.error = e.what();
    }
    return r;
}

void Show(const char *who, const Reading &r)
{
    std::fprintf(stderr, "%s: %zu records", who, r.records.size());
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        std::fprintf(stderr, "\n  line %ld:", r.lines[i]);
        for (const std::string &cell : r.records[i])
            std::fprintf(stderr, " [%s]", cell.c_str());
    }
    if (!r.error.empty())
        std::fprintf(stderr, "\n  line %ld: %s", r.errorLine, r.error.c_str());
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Two bytes are needed for the choices, and the rest becomes the input.
    if (size < 2)
        return 0;
    static const char kDelimiters[] = {',', ';', '\t', ' ', 'a', '\xBB'};
    const char delimiter = kDelimiters[data[0] % sizeof kDelimiters];
    const unsigned split = data[1]; // how the bytes arrive: piece and buffer sizes
    const std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);

    const Reading expected = PlainReading(bytes, delimiter);
    const Reading got = ReaderReading(bytes, delimiter, split);
    if (got == expected)
        return 0;
    std::fprintf(stderr, "the CSV reader disagrees with the plain reading (delimiter 0x%02X, split %u)\n",
                 unsigned(static_cast<unsigned char>(delimiter)), split);
    Show("reader", got);
    Show("plain ", expected);
    // Aborting makes the fuzzer keep this input, after the two readings have been printed.
    std::abort();
}
