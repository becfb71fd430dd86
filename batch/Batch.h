// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CsvReader.h"
#include "LinkPress.h"

// The batch run: tables of links in, each row pressed as in a fresh window,
// the rows written in order with the results appended.

// An input that cannot be used: its message names the input and, where it
// has one, the line ("links.csv:7: unterminated quoted field").
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The columns appended to every row, in this order.
inline constexpr std::array<std::string_view, 4> kResultColumns = {
    "signal_at_site2_dbm", "signal_at_site1_dbm", "path_loss_db", "error"};

// A piece of the output, and where the rows in it end: the offsets just
// past each row's LF, ascending, so that a write that stops part way is cut
// back to a whole row.
struct OutputPiece {
    std::string_view text;
    std::span<const std::size_t> rowEnds;

    bool EndsRow() const noexcept { return !rowEnds.empty() && rowEnds.back() == text.size(); }
};

class WorkerPool;

class Batch {
public:
    // Receives the output in order, in pieces of some 64 KiB that end at a
    // row's end; only a row longer than a piece is handed on in several, the
    // last of which ends it.
    using Sink = std::function<void(const OutputPiece &piece)>;
    // Told now and then how far the run is: rows done, bytes read in all.
    using ProgressReport = std::function<void(std::uint64_t rows, std::uint64_t bytes)>;

    // Without a delimiter, the first input's header record decides among
    // ',', ';' and tab: the one that splits it into the columns the press
    // needs.
    Batch(std::optional<char> delimiter, Sink sink, ProgressReport progress = {});
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // One table: its header, then its rows. Every input after the first must
    // have the first one's header, which is written once; an input without
    // a record adds nothing, as with cat (inputs that all lack one give an
    // empty output). Raises InputError; the rows before the faulty one have
    // been handed on by then. Out of memory, it drops the part of a row it
    // holds and lets std::bad_alloc through: the rows held are whole.
    void Process(std::string_view name, CsvReader::Source source);
    // Hands on what is held back; between rows only. In a run on several
    // threads (called by the source, before it waits for input), it first
    // waits for the rows read so far.
    void Flush();

    // Hands on every row as soon as it is made, as for a terminal; the rows
    // are then pressed one at a time, as they come.
    void SetFlushEveryRow(bool on) noexcept { flushEveryRow_ = on; }
    // Presses the rows on this many threads, besides the one that reads and
    // hands on (1, the default: on that one). The output is the same: the
    // input is cut into blocks of whole records, handed on in their order.
    void SetJobs(unsigned jobs) noexcept { jobs_ = jobs; }
    // A delimiter the first header may not be found to use: the decimal
    // separator given, which would split the numbers written.
    void RefuseDelimiter(char delimiter) noexcept { refusedDelimiter_ = delimiter; }
    // The longest cell an input may have (16 MiB unless told).
    void SetMaxCellSize(std::size_t bytes) noexcept { maxCellSize_ = bytes; }

    // The delimiter in use; ',' until an input has said.
    char Delimiter() const noexcept { return delimiter_.value_or(','); }
    std::uint64_t Rows() const noexcept { return rows_; }
    std::uint64_t FailedRows() const noexcept { return failedRows_; }

private:
    class ParallelRun;
    struct Block;

    void TakeHeader(std::string_view name, long line);
    // The rows after the header, one at a time, up to `count` of them.
    void PressRows(std::string_view name, CsvReader &reader, std::uint64_t count = UINT64_MAX);
    // Calls put with the text of each output cell of a row, in order.
    template <class Put>
    void ForEachOutputCell(const std::vector<std::string> &cells, const LinkOutcome &outcome, Put put) const;
    // The rows of a block, on a worker thread: reads only what the header set.
    void PressBlock(Block &block) const;
    void PutCell(std::string_view cell, char delimiter);
    void HandOn();
    void EndRow();
    void DropPartRow();

    std::optional<char> delimiter_;
    // What the input's header appears to be separated by, when a delimiter
    // given does not split it.
    std::optional<char> headerDelimiter_;
    std::optional<char> refusedDelimiter_;
    Sink sink_;
    ProgressReport progress_;
    std::size_t maxCellSize_ = std::size_t(16) << 20;
    bool flushEveryRow_ = false;
    bool midRow_ = false; // part of the row being made has been handed on
    std::string out_;
    std::vector<std::size_t> rowEnds_; // in out_
    std::vector<std::string> header_;
    std::vector<std::string> cells_;
    std::array<std::size_t, kLinkFieldCount> columnOf_{};
    // Per input column, the result column it holds, or -1; the result
    // columns the input lacks, appended in this order.
    std::vector<int> resultOf_;
    std::vector<std::size_t> appended_;
    LinkOutcome outcome_;
    std::uint64_t rows_ = 0;
    std::uint64_t failedRows_ = 0;
    std::uint64_t bytesBefore_ = 0;
    unsigned jobs_ = 1;
    ParallelRun *parallel_ = nullptr; // the run on several threads going on
    // Last, so that its threads end first: they read the members above.
    std::unique_ptr<WorkerPool> pool_;
};
