// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <new>
#include <system_error>

#include "CsvWriter.h"
#include "RecordSplitter.h"
#include "WorkerPool.h"

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr std::uint64_t kRowsPerReport = 1024;
// The input of a block pressed on a worker thread: some 700 rows, enough to
// make the hand-over cheap beside the pressing, few enough to keep every
// thread busy on a short table.
constexpr std::size_t kBlockBytes = 1 << 16;
// Blocks read ahead or waiting to be handed on, per thread: the memory of a
// run on several threads, whatever the table's size.
constexpr std::size_t kBlocksPerJob = 2;
// A record longer than this is pressed on the thread that reads, as on one
// thread, its long cells handed on in pieces: a block is not to hold it
// several times over.
constexpr std::size_t kLongRecordBytes = 1 << 20;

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

std::string CellCountText(std::size_t cells, std::size_t width)
{
    return std::to_string(cells) + (cells == 1 ? " cell" : " cells") + " where the header has " +
           std::to_string(width);
}

// The text of result column r (in the order of kResultColumns).
std::string_view ResultText(const LinkOutcome &outcome, std::size_t r) noexcept
{
    switch (r) {
    case 0: return outcome.signalAtSite2;
    case 1: return outcome.signalAtSite1;
    case 2: return outcome.pathLoss;
    default: return outcome.error;
    }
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

template <class Put>
void Batch::ForEachOutputCell(const std::vector<std::string> &cells, const LinkOutcome &outcome, Put put) const
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int r = resultOf_[i];
        put(r < 0 ? std::string_view(cells[i]) : ResultText(outcome, std::size_t(r)));
    }
    for (const std::size_t r : appended_)
        put(ResultText(outcome, r));
}

void Batch::PressRows(std::string_view name, CsvReader &reader, std::uint64_t count)
{
    const std::uint64_t bytesBefore = bytesBefore_;
    const char delimiter = Delimiter();
    const std::size_t width = header_.size();
    try {
        LinkTexts texts;
        for (std::uint64_t pressed = 0; pressed < count && reader.Next(cells_); ++pressed) {
            if (cells_.size() != width)
                throw At(name, reader.RecordLine(), CellCountText(cells_.size(), width));
            for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                texts[k] = cells_[columnOf_[k]];
            PressLink(texts, outcome_);

            bool first = true;
            ForEachOutputCell(cells_, outcome_, [this, delimiter, &first](std::string_view cell) {
                if (!first)
                    out_ += delimiter;
                first = false;
                PutCell(cell, delimiter);
            });
            EndRow();

            ++rows_;
            if (outcome_.failed)
                ++failedRows_;
            // A row begun in pieces is finished before the next read: the
            // program may be ended while it waits for input.
            if (flushEveryRow_ || midRow_ || out_.size() >= kFlushSize)
                Flush();
            if (progress_ && rows_ % kRowsPerReport == 0)
                progress_(rows_, bytesBefore + reader.BytesRead());
        }
    } catch (const CsvReader::SyntaxError &e) {
        throw At(name, e.Line(), e.what());
    } catch (const std::bad_alloc &) {
        DropPartRow();
        throw;
    }
}

void Batch::DropPartRow()
{
    out_.resize(rowEnds_.empty() ? 0 : rowEnds_.back());
}

// A block of whole records, pressed on a worker thread; its lines count
// from 1 at its start.
struct Batch::Block {
    std::string input;
    bool afterCR = false; // the record before the block ended with a CR

    std::string out;
    std::vector<std::size_t> rowEnds;
    std::uint64_t rows = 0;
    std::uint64_t failedRows = 0;
    long lines = 0; // the line ends in the input
    // Where the block's reader stopped at a fault, and why.
    long faultLine = 0;
    std::string fault;
};

void Batch::PressBlock(Block &block) const
{
    // Each thread's own, reused from block to block.
    thread_local std::vector<std::string> cells;
    thread_local LinkOutcome outcome;
    const char delimiter = Delimiter();
    const std::size_t width = header_.size();
    CsvReader reader(
        [&input = block.input, at = std::size_t(0)](char *buffer, std::size_t size) mutable {
            const std::size_t n = std::min(size, input.size() - at);
            std::memcpy(buffer, input.data() + at, n);
            at += n;
            return n;
        },
        delimiter, std::min(block.input.size() + 1, kBlockBytes + 1));
    reader.ContinueInput(1, block.afterCR);
    reader.SetMaxCellSize(maxCellSize_);
    block.out.reserve(block.input.size() + block.input.size() / 2);
    try {
        LinkTexts texts;
        while (reader.Next(cells)) {
            if (cells.size() != width) {
                block.faultLine = reader.RecordLine();
                block.fault = CellCountText(cells.size(), width);
                return;
            }
            for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                texts[k] = cells[columnOf_[k]];
            PressLink(texts, outcome);
            bool first = true;
            ForEachOutputCell(cells, outcome, [&block, delimiter, &first](std::string_view cell) {
                if (!first)
                    block.out += delimiter;
                first = false;
                AppendCsvCell(block.out, cell, delimiter);
            });
            block.out += '\n';
            block.rowEnds.push_back(block.out.size());
            ++block.rows;
            block.failedRows += outcome.failed ? 1 : 0;
        }
        block.lines = reader.Line() - 1;
    } catch (const CsvReader::SyntaxError &e) {
        block.faultLine = e.Line();
        block.fault = e.what();
    } catch (const std::bad_alloc &) {
        block.out.resize(block.rowEnds.empty() ? 0 : block.rowEnds.back());
        throw;
    }
}

namespace {

// Bytes read and not yet in a block, and room after them for the next read:
// read into straight, without the zeroing of a string's resize.
class ReadAhead {
public:
    explicit ReadAhead(std::string_view first) { Append(first); }

    std::string_view Bytes() const noexcept { return {data_.get() + start_, end_ - start_}; }
    // The first `count` bytes are taken.
    void Take(std::size_t count) noexcept { start_ += count; }
    void Clear() noexcept { start_ = end_ = 0; }
    void Append(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        Added(bytes.size());
    }
    // Room for `size` more bytes, the bytes held moved to the start first;
    // Added tells how many came. Taking bytes meanwhile moves nothing.
    char *Room(std::size_t size)
    {
        const std::size_t held = end_ - start_;
        if (held + size > capacity_) {
            const std::size_t capacity = std::max(2 * capacity_, held + size);
            std::unique_ptr<char[]> data(new char[capacity]);
            if (held != 0)
                std::memcpy(data.get(), data_.get() + start_, held);
            data_ = std::move(data);
            capacity_ = capacity;
        } else if (start_ != 0) {
            std::memmove(data_.get(), data_.get() + start_, held);
        }
        start_ = 0;
        end_ = held;
        return data_.get() + end_;
    }
    void Added(std::size_t count) noexcept { end_ += count; }
    // Gives the memory back, when memory has run out.
    void Release() noexcept
    {
        data_.reset();
        capacity_ = start_ = end_ = 0;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace

// The rest of an input after its header, on the worker threads: this thread
// cuts the input into blocks of whole records and hands the blocks' rows on
// in their order, so that the output and where a fault stops it are those of
// a run on one thread. It alone reads, writes and takes signals.
class Batch::ParallelRun {
public:
    ParallelRun(Batch &batch, std::string_view name, CsvReader &header, CsvReader::Source &source)
        : batch_(batch), name_(name), source_(source), pending_(header.Unread()), afterCR_(header.AfterCR()),
          line_(header.Line()), splitter_(batch.Delimiter())
    {
        batch_.parallel_ = this;
    }
    ~ParallelRun()
    {
        // A block is a worker's until it is done, also when a fault ends the run.
        for (InFlight &flight : blocks_)
            flight.done.wait();
        batch_.parallel_ = nullptr;
    }
    ParallelRun(const ParallelRun &) = delete;
    ParallelRun &operator=(const ParallelRun &) = delete;

    void Run()
    {
        try {
            ReadAndPress();
        } catch (const std::bad_alloc &) {
            // The rows the threads have made are handed on, as on one thread.
            pending_.Release();
            while (!blocks_.empty())
                HandOnFirst();
            throw;
        }
    }

    // Every row read so far, handed on: before the source waits for input.
    void Drain()
    {
        if (splitter_.LastRecordEnd() > 0)
            Dispatch(splitter_.LastRecordEnd());
        while (!blocks_.empty())
            HandOnFirst();
    }

    std::uint64_t BytesRead() const noexcept { return bytesRead_; }

private:
    struct InFlight {
        std::unique_ptr<Block> block;
        std::future<void> done;
    };

    std::string_view Pending() const noexcept { return pending_.Bytes(); }

    void ReadAndPress()
    {
        const std::size_t inFlight = kBlocksPerJob * batch_.jobs_ + 1;
        splitter_.Scan(Pending());
        for (;;) {
            while (splitter_.LastRecordEnd() >= kBlockBytes)
                Dispatch(splitter_.LastRecordEnd());
            while (blocks_.size() >= inFlight)
                HandOnFirst();
            while (!blocks_.empty() &&
                   blocks_.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                HandOnFirst();
            if (Pending().size() - splitter_.LastRecordEnd() > kLongRecordBytes) {
                PressLongRecordOnThisThread();
                continue;
            }
            // A Flush while the source waits takes blocks from the bytes
            // before the room, which stays where it is.
            const std::size_t n = source_(pending_.Room(kBlockBytes), kBlockBytes);
            pending_.Added(n);
            if (n == 0)
                break;
            bytesRead_ += n;
            splitter_.Scan(Pending());
        }
        // The last record may lack its line end.
        if (!Pending().empty())
            Dispatch(Pending().size());
        while (!blocks_.empty())
            HandOnFirst();
    }

    void Dispatch(std::size_t size)
    {
        // Blocks handed on are used again, their memory with them: a run
        // allocates nothing once its blocks are all in use.
        std::unique_ptr<Block> block;
        if (spare_.empty()) {
            block = std::make_unique<Block>();
        } else {
            block = std::move(spare_.back());
            spare_.pop_back();
        }
        block->input.assign(Pending().substr(0, size));
        pending_.Take(size);
        block->afterCR = afterCR_;
        afterCR_ = block->input.back() == '\r';
        splitter_.Drop(std::min(size, splitter_.LastRecordEnd()));
        const Batch &batch = batch_;
        Block *pressed = block.get();
        std::future<void> done = batch_.pool_->Submit([&batch, pressed] { batch.PressBlock(*pressed); });
        blocks_.push_back({std::move(block), std::move(done)});
    }

    void HandOnFirst()
    {
        InFlight first = std::move(blocks_.front());
        blocks_.pop_front();
        Block &block = *first.block;
        try {
            first.done.get();
        } catch (const std::bad_alloc &) {
            // The rows before are whole; the run ends as on one thread.
            HandOn(block);
            throw;
        }
        HandOn(block);
        if (!block.fault.empty())
            throw At(name_, line_ + block.faultLine - 1, block.fault);
        line_ += block.lines;
        block.out.clear();
        block.rowEnds.clear();
        block.rows = block.failedRows = 0;
        block.lines = 0;
        spare_.push_back(std::move(first.block));
    }

    void HandOn(const Block &block)
    {
        // The header, held back with the rows of a run on one thread.
        batch_.HandOn();
        if (!block.out.empty())
            batch_.sink_(OutputPiece{block.out, block.rowEnds});
        batch_.rows_ += block.rows;
        batch_.failedRows_ += block.failedRows;
        handedOnBytes_ += block.input.size();
        if (batch_.progress_ && block.rows != 0)
            batch_.progress_(batch_.rows_, batch_.bytesBefore_ + handedOnBytes_);
    }

    // The record that begins pending_, read on as on one thread; the blocks
    // before it are handed on first, and the run goes on after it.
    void PressLongRecordOnThisThread()
    {
        Drain();
        std::string pending(Pending());
        pending_.Clear();
        // Nothing to cut while the record is read: a Flush meanwhile (before
        // the source waits) finds no block to hand on.
        splitter_ = RecordSplitter(batch_.Delimiter());
        std::size_t at = 0;
        CsvReader reader(
            [this, &pending, &at](char *buffer, std::size_t size) {
                if (at == pending.size()) {
                    const std::size_t n = source_(buffer, size);
                    bytesRead_ += n;
                    return n;
                }
                const std::size_t n = std::min(size, pending.size() - at);
                std::memcpy(buffer, pending.data() + at, n);
                at += n;
                return n;
            },
            batch_.Delimiter());
        reader.ContinueInput(line_, afterCR_);
        reader.SetMaxCellSize(batch_.maxCellSize_);
        batch_.PressRows(name_, reader, 1);
        batch_.HandOn();
        // What the reader took and did not read comes first again.
        pending_.Append(reader.Unread());
        pending_.Append(std::string_view(pending).substr(std::min(at, pending.size())));
        line_ = reader.Line();
        afterCR_ = reader.AfterCR();
        splitter_.Scan(Pending());
    }

    Batch &batch_;
    std::string_view name_;
    CsvReader::Source &source_;
    ReadAhead pending_; // a record's start first
    bool afterCR_;        // the record before pending_ ended with a CR
    long line_;           // the line the first block not handed on begins on
    RecordSplitter splitter_;
    std::deque<InFlight> blocks_;
    std::vector<std::unique_ptr<Block>> spare_;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t handedOnBytes_ = 0;
};

void Batch::Process(std::string_view name, CsvReader::Source source)
{
    // The source stays this function's: a run on several threads reads on
    // from it after the header.
    CsvReader reader([&source](char *buffer, std::size_t size) { return source(buffer, size); }, Delimiter());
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
    } catch (const CsvReader::SyntaxError &e) {
        throw At(name, e.Line(), e.what());
    } catch (const std::bad_alloc &) {
        DropPartRow();
        throw;
    }
    const std::uint64_t headerBytes = reader.BytesRead() - reader.Unread().size();
    if (jobs_ > 1 && !flushEveryRow_ && !pool_) {
        try {
            pool_ = std::make_unique<WorkerPool>(jobs_);
        } catch (const std::system_error &) {
            // No threads to be had: the rows are pressed on this one.
            jobs_ = 1;
        }
    }
    if (pool_ && !flushEveryRow_) {
        ParallelRun run(*this, name, reader, source);
        run.Run();
        bytesBefore_ += headerBytes + run.BytesRead();
    } else {
        PressRows(name, reader);
        bytesBefore_ += reader.BytesRead();
    }
}

Batch::~Batch() = default;

void Batch::Flush()
{
    if (parallel_)
        parallel_->Drain();
    HandOn();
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
