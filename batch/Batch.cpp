// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <algorithm>
#include <new>

#include "CsvWriter.h"

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr std::uint64_t kRowsPerReport = 1024;

InputError At(std::string_view name, long line, const std::string &what)
{
    return InputError(std::string(name) + ':' + std::to_string(line) + ": " + what);
}

// What the first header record says of the delimiter: whether the input has
// a record at all, and the one among ',', ';' and tab that splits it into
// cells that hold every column the press needs. The record is read as the
// reader reads it, quoted line breaks and all, however long it is.
struct HeaderProbe {
    bool anyRecord = false;
    std::optional<char> delimiter;
};

HeaderProbe ProbeHeader(CsvReader &reader, std::size_t maxCellSize)
{
    HeaderProbe found;
    for (const char candidate : {',', ';', '\t'}) {
        // Each probe reads the input's first bytes again, from the reader's
        // buffer, which grows as far as the probe reads.
        CsvReader probe(
            [&reader, at = std::size_t(0)](char *buffer, std::size_t size) mutable {
                const std::string_view head = reader.Head(at + 1);
                const std::size_t n = std::min(size, head.size() - std::min(at, head.size()));
                std::copy_n(head.data() + at, n, buffer);
                at += n;
                return n;
            },
            candidate, 4096);
        probe.SetMaxCellSize(maxCellSize);
        std::vector<std::string> cells;
        try {
            // Empty lines and a byte order mark alone are no record, with any delimiter.
            if (!probe.Next(cells))
                return found;
        } catch (const CsvReader::SyntaxError &) {
            found.anyRecord = true;
            continue;
        }
        found.anyRecord = true;
        if (std::all_of(kLinkColumns.begin(), kLinkColumns.end(), [&cells](std::string_view column) {
                return std::find(cells.begin(), cells.end(), column) != cells.end();
            })) {
            found.delimiter = candidate;
            return found;
        }
    }
    return found;
}

// A byte order mark of UTF-16, or the zero bytes that ASCII text has in
// every other place there.
bool LooksLikeUtf16(std::string_view head)
{
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
        return true;
    return head.size() >= 4 && ((head[0] != '\0' && head[1] == '\0' && head[2] != '\0' && head[3] == '\0') ||
                                (head[0] == '\0' && head[1] != '\0' && head[2] == '\0' && head[3] != '\0'));
}

std::string DelimiterName(char delimiter)
{
    return delimiter == '\t' ? "tabs" : std::string("'") + delimiter + "'";
}

} // namespace

Batch::Batch(std::optional<char> delimiter, Sink sink, ProgressReport progress)
    : delimiter_(delimiter), sink_(std::move(sink)), progress_(std::move(progress))
{
    out_.reserve(kFlushSize + 4096);
    rowEnds_.reserve(kFlushSize / 16);
}

void Batch::TakeHeader(std::string_view name, long line)
{
    if (!header_.empty()) {
        if (cells_ != header_)
            throw At(name, line, "the header differs from that of the first input");
        return;
    }
    std::array<bool, kLinkFieldCount> found{};
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        for (std::size_t k = 0; k < kLinkFieldCount; ++k) {
            if (cells_[i] != kLinkColumns[k])
                continue;
            if (found[k])
                throw At(name, line, "column '" + std::string(kLinkColumns[k]) + "' appears twice");
            found[k] = true;
            columnOf_[k] = i;
        }
    }
    for (std::size_t k = 0; k < kLinkFieldCount; ++k)
        if (!found[k])
            throw At(name, line,
                     "no column '" + std::string(kLinkColumns[k]) + "' in the header" +
                         (headerDelimiter_ ? ", whose cells appear to be separated by " + DelimiterName(*headerDelimiter_)
                                           : ""));

    // Result columns already there (the program's own output read again)
    // are worked out anew in their places; the others are appended.
    resultOf_.assign(cells_.size(), -1);
    appended_.clear();
    std::vector<std::string> outHeader = cells_;
    for (std::size_t r = 0; r < kResultColumns.size(); ++r) {
        const auto at = std::find(cells_.begin(), cells_.end(), kResultColumns[r]);
        if (at == cells_.end()) {
            appended_.push_back(r);
            outHeader.emplace_back(kResultColumns[r]);
        } else if (std::find(at + 1, cells_.end(), kResultColumns[r]) != cells_.end()) {
            throw At(name, line, "column '" + std::string(kResultColumns[r]) + "' appears twice");
        } else {
            resultOf_[std::size_t(at - cells_.begin())] = int(r);
        }
    }
    header_ = cells_;
    AppendCsvRecord(out_, outHeader, Delimiter(), true);
    rowEnds_.push_back(out_.size());
}

std::string_view Batch::Result(std::size_t r) const noexcept
{
    switch (r) {
    case 0: return outcome_.signalAtSite2;
    case 1: return outcome_.signalAtSite1;
    case 2: return outcome_.pathLoss;
    default: return outcome_.error;
    }
}

void Batch::Process(std::string_view name, CsvReader::Source source)
{
    CsvReader reader(std::move(source), Delimiter());
    if (LooksLikeUtf16(reader.Head(4)))
        throw InputError(std::string(name) +
                         ": the input is UTF-16; convert it to UTF-8 first, for example with iconv -f UTF-16 -t UTF-8");
    const HeaderProbe probe = ProbeHeader(reader, maxCellSize_);
    // An input without a record says nothing.
    const bool detected = !delimiter_ && probe.anyRecord;
    if (detected)
        delimiter_ = probe.delimiter.value_or(',');
    headerDelimiter_ = probe.delimiter != delimiter_ ? probe.delimiter : std::nullopt;
    reader.SetDelimiter(Delimiter());
    reader.SetMaxCellSize(maxCellSize_);
    const char delimiter = Delimiter();
    try {
        if (!reader.Next(cells_))
            return;
        if (detected && delimiter_ == refusedDelimiter_)
            throw At(name, reader.RecordLine(),
                     "the decimal separator cannot be the delimiter " + DelimiterName(delimiter) +
                         " that the header uses");
        TakeHeader(name, reader.RecordLine());
        const std::size_t width = header_.size();

        LinkTexts texts;
        while (reader.Next(cells_)) {
            if (cells_.size() != width)
                throw At(name, reader.RecordLine(),
                         std::to_string(cells_.size()) + (cells_.size() == 1 ? " cell" : " cells") +
                             " where the header has " + std::to_string(width));
            for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                texts[k] = cells_[columnOf_[k]];
            PressLink(texts, outcome_);

            for (std::size_t i = 0; i < width; ++i) {
                if (i != 0)
                    out_ += delimiter;
                const int r = resultOf_[i];
                PutCell(r < 0 ? std::string_view(cells_[i]) : Result(std::size_t(r)), delimiter);
            }
            for (const std::size_t r : appended_) {
                out_ += delimiter;
                PutCell(Result(r), delimiter);
            }
            EndRow();

            ++rows_;
            if (outcome_.failed)
                ++failedRows_;
            // A row begun in pieces is finished before the next read: the
            // program may be ended while it waits for input.
            if (flushEveryRow_ || midRow_ || out_.size() >= kFlushSize)
                Flush();
            if (progress_ && rows_ % kRowsPerReport == 0)
                progress_(rows_, bytesBefore_ + reader.BytesRead());
        }
    } catch (const CsvReader::SyntaxError &e) {
        throw At(name, e.Line(), e.what());
    } catch (const std::bad_alloc &) {
        out_.resize(rowEnds_.empty() ? 0 : rowEnds_.back());
        throw;
    }
    bytesBefore_ += reader.BytesRead();
}

void Batch::EndRow()
{
    out_ += '\n';
    rowEnds_.push_back(out_.size());
}

void Batch::HandOn()
{
    if (out_.empty())
        return;
    const OutputPiece piece{out_, rowEnds_};
    sink_(piece);
    midRow_ = !piece.EndsRow();
    out_.clear();
    rowEnds_.clear();
}

void Batch::PutCell(std::string_view cell, char delimiter)
{
    if (cell.size() < kFlushSize) {
        AppendCsvCell(out_, cell, delimiter);
        return;
    }
    // A long cell goes out a piece at a time, so that it is not held twice.
    const bool quote = CsvCellNeedsQuotes(cell, delimiter);
    if (quote)
        out_ += '"';
    while (!cell.empty()) {
        const std::string_view piece = cell.substr(0, kFlushSize);
        cell.remove_prefix(piece.size());
        if (quote)
            AppendCsvQuotedText(out_, piece);
        else
            out_ += piece;
        if (out_.size() >= kFlushSize)
            HandOn();
    }
    if (quote)
        out_ += '"';
}
