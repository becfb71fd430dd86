// SPDX-License-Identifier: GPL-3.0-or-later
// The batch program's parts: the CSV reader and writer, one press per row,
// whole runs with their input errors, the progress bar's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../PressTable.h"
#include "../TestName.h"
#include "Batch.h"
#include "CsvReader.h"
#include "CsvWriter.h"
#include "DecimalSeparator.h"
#include "LinkPress.h"
#include "Progress.h"
#include "RecordSplitter.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// Hands out `bytes` in pieces of at most `piece` bytes.
CsvReader::Source PiecesOf(std::string bytes, std::size_t piece)
{
    return [bytes = std::move(bytes), piece, at = std::size_t(0)](char *buffer, std::size_t size) mutable {
        const std::size_t n = std::min({piece, size, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return n;
    };
}

// The pieces a reader is fed in: one byte, sizes that split CRLF, quote
// pairs and the byte order mark, and one read for everything.
const std::size_t kPieces[] = {1, 2, 3, 7, 1 << 16};

struct ReadOutcome {
    Records records;
    std::vector<long> lines;
    std::string error; // "line N: what", or ""

    bool operator==(const ReadOutcome &) const = default;
};

void PrintTo(const ReadOutcome &o, std::ostream *os)
{
    for (std::size_t i = 0; i < o.records.size(); ++i) {
        *os << "\n  line " << o.lines[i] << ":";
        for (const std::string &cell : o.records[i])
            *os << " [" << cell << "]";
    }
    if (!o.error.empty())
        *os << "\n  " << o.error;
}

// Every record the reader gives, with its line, into outcome; false at a
// syntax error, which outcome then holds.
bool ReadInto(CsvReader &reader, ReadOutcome &outcome)
{
    std::vector<std::string> cells;
    try {
        while (reader.Next(cells)) {
            outcome.records.push_back(cells);
            outcome.lines.push_back(reader.RecordLine());
        }
    } catch (const CsvReader::SyntaxError &e) {
        outcome.error = "line " + std::to_string(e.Line()) + ": " + e.what();
        return false;
    }
    return true;
}

ReadOutcome ReadAll(const std::string &bytes, char delimiter, std::size_t piece)
{
    // A small buffer as well, so a record straddles many refills.
    CsvReader reader(PiecesOf(bytes, piece), delimiter, piece < 16 ? 5 : 1 << 16);
    ReadOutcome outcome;
    ReadInto(reader, outcome);
    return outcome;
}

struct ReadCase {
    const char *name;
    std::string bytes;
    char delimiter;
    ReadOutcome expected;
};

const ReadCase kReads[] = {
    {"LF endings", "a,b\nc,d\n", ',', {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
    {"CRLF endings", "a,b\r\nc,d\r\n", ',', {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
    {"no final line ending", "a,b\nc,d", ',', {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
    {"blanks and empty cells kept", " a , ,\n", ',', {{{" a ", " ", ""}}, {1}, ""}},
    {"other delimiter", "a;b,c\n", ';', {{{"a", "b,c"}}, {1}, ""}},
    {"quote inside an unquoted cell is data", "2\"4,x\"\n", ',', {{{"2\"4", "x\""}}, {1}, ""}},
    // Old spreadsheet exports end lines with a lone CR.
    {"lone CR ends a record", "a\rb,c\r\n", ',', {{{"a"}, {"b", "c"}}, {1, 2}, ""}},
    {"CR at the very end ends the record", "a,b\r", ',', {{{"a", "b"}}, {1}, ""}},
    {"lone CR line ends throughout", "h,i\r1,2\r\r3,4\r", ',', {{{"h", "i"}, {"1", "2"}, {"3", "4"}}, {1, 2, 4}, ""}},
    {"quoted lone CR counts as a line", "\"x\ry\r\nz\n\"\r1\r", ',', {{{"x\ry\r\nz\n"}, {"1"}}, {1, 5}, ""}},
    {"quoted delimiter and doubled quote", "\"a,\"\"b\"\"\",c\n", ',', {{{"a,\"b\"", "c"}}, {1}, ""}},
    {"quoted line breaks count as lines", "\"x\ny\r\nz\",1\nnext\n", ',', {{{"x\ny\r\nz", "1"}, {"next"}}, {1, 4}, ""}},
    {"quoted empty cell", "\"\",\"\"\n\"\"\n", ',', {{{"", ""}, {""}}, {1, 2}, ""}},
    {"quoted cell at the end of the input", "a,\"b\"", ',', {{{"a", "b"}}, {1}, ""}},
    {"quoted cell before CRLF", "\"a\"\r\nb\n", ',', {{{"a"}, {"b"}}, {1, 2}, ""}},
    {"empty lines skipped", "\n\r\na\n\n\nb\n\n", ',', {{{"a"}, {"b"}}, {3, 6}, ""}},
    {"byte order mark skipped", "\xEF\xBB\xBF" "a,b\n", ',', {{{"a", "b"}}, {1}, ""}},
    {"byte order mark only at the start", "a\n\xEF\xBB\xBF" "b\n", ',', {{{"a"}, {"\xEF\xBB\xBF" "b"}}, {1, 2}, ""}},
    {"part of a byte order mark is data", "\xEF\xBBx,y\n", ',', {{{"\xEF\xBBx", "y"}}, {1}, ""}},
    {"byte order mark then a quoted cell", "\xEF\xBB\xBF\"a\"\n", ',', {{{"a"}}, {1}, ""}},
    {"empty input", "", ',', {}},
    {"unterminated quote names its opening line", "a\nb,\"c\n\nd\n", ',', {{{"a"}}, {1}, "line 2: unterminated quoted field"}},
    {"text after a closing quote", "a\n\"b\"c,d\n", ',', {{{"a"}}, {1}, "line 2: text after the closing quote of a field"}},
    {"blank after a closing quote", "\"b\" ,d\n", ',', {{}, {}, "line 1: text after the closing quote of a field"}},
    {"lone CR after a closing quote", "\"a\nb\"\rc\n", ',', {{{"a\nb"}, {"c"}}, {1, 3}, ""}},
    {"unterminated quote on a CR line", "a\rb,\"c\r\rd\r", ',', {{{"a"}}, {1}, "line 2: unterminated quoted field"}},
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, GiveTheCellsExactlyInAnyPieces)
{
    for (const std::size_t piece : kPieces)
        EXPECT_EQ(ReadAll(GetParam().bytes, GetParam().delimiter, piece), GetParam().expected) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Table, Reads, ::testing::ValuesIn(kReads),
                         [](const auto &info) { return TestName(info.param.name); });

TEST(CsvWriter, QuotesOnlyWhereNeeded)
{
    struct Case {
        const char *cell;
        char delimiter;
        const char *written;
    };
    const Case cases[] = {
        {"plain", ',', "plain"},          {"", ',', ""},
        {" blanks ", ',', " blanks "},    {"a;b", ',', "a;b"},
        {"a,b", ',', "\"a,b\""},          {"a,b", ';', "a,b"},
        {"a;b", ';', "\"a;b\""},          {"2\"4", ',', "\"2\"\"4\""},
        {"line\nbreak", ',', "\"line\nbreak\""}, {"cr\r", ',', "\"cr\r\""},
    };
    for (const Case &c : cases) {
        std::string line;
        AppendCsvCell(line, c.cell, c.delimiter);
        EXPECT_EQ(line, c.written) << "cell [" << c.cell << "], delimiter " << c.delimiter;
        // And the reader gets the cell back.
        std::vector<std::string> cells;
        CsvReader reader(PiecesOf(line + c.delimiter + "end\n", 1 << 16), c.delimiter);
        ASSERT_TRUE(reader.Next(cells));
        EXPECT_EQ(cells, (std::vector<std::string>{c.cell, "end"}));
    }
}

// Every cell quoted, so the input never depends on the writer under test.
std::string QuotedRecord(const std::vector<std::string> &cells, char delimiter)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += delimiter;
        line += '"';
        for (const char c : cells[i]) {
            if (c == '"')
                line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

struct RunOutcome {
    std::string out;
    std::string error; // the InputError's message, or ""
    std::uint64_t failedRows = 0;
    std::size_t handOns = 0;
    std::size_t rowEnds = 0; // told with the pieces
};

RunOutcome RunBatch(std::optional<char> delimiter, const std::vector<std::pair<std::string, std::string>> &inputs,
                   std::size_t piece = 4096)
{
    RunOutcome run;
    Batch batch(delimiter, [&run](const OutputPiece &piece) {
        EXPECT_TRUE(piece.EndsRow());
        // Each row's end is just past its LF, in order.
        for (std::size_t i = 0; i < piece.rowEnds.size(); ++i) {
            EXPECT_EQ(piece.text[piece.rowEnds[i] - 1], '\n');
            EXPECT_TRUE(i == 0 || piece.rowEnds[i - 1] < piece.rowEnds[i]);
        }
        run.rowEnds += piece.rowEnds.size();
        run.out += piece.text;
        ++run.handOns;
    });
    try {
        for (const auto &[name, bytes] : inputs)
            batch.Process(name, PiecesOf(bytes, piece));
    } catch (const InputError &e) {
        run.error = e.what();
    }
    batch.Flush();
    run.failedRows = batch.FailedRows();
    return run;
}

Records ReadRecords(const std::string &bytes, char delimiter)
{
    const ReadOutcome outcome = ReadAll(bytes, delimiter, 1 << 16);
    EXPECT_EQ(outcome.error, "");
    return outcome.records;
}

class PressTable : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override { SetDecimalSeparator(GetParam()); }
};

// The window's table as one CSV table per separator, its columns in another
// order than the window reads them and with columns of its own between.
TEST_P(PressTable, GivesTheWindowsResults)
{
    const char separator = GetParam();
    const char delimiter = separator == ',' ? ';' : ',';
    // Columns: name, the fields from last to first, a sensitivity after the third.
    std::vector<std::string> header = {"name"};
    for (int k = 7; k >= 0; --k) {
        header.push_back(std::string(kLinkColumns[k]));
        if (k == 5)
            header.push_back("site1_rx_sensitivity");
    }
    std::string input = QuotedRecord(header, delimiter);
    std::vector<const PressRow *> rows;
    for (const PressRow &row : kPressRows) {
        if (row.separator != separator)
            continue;
        rows.push_back(&row);
        std::vector<std::string> cells = {row.name};
        for (int k = 7; k >= 0; --k) {
            cells.push_back(row.texts[k]);
            if (k == 5)
                cells.push_back("-74;-75,\"x\"");
        }
        input += QuotedRecord(cells, delimiter);
    }
    ASSERT_GE(rows.size(), 2u);

    const RunOutcome run = RunBatch(delimiter, {{"table.csv", input}});
    EXPECT_EQ(run.error, "");
    const Records out = ReadRecords(run.out, delimiter);
    ASSERT_EQ(out.size(), rows.size() + 1);
    std::vector<std::string> outHeader = header;
    outHeader.insert(outHeader.end(), {"signal_at_site2_dbm", "signal_at_site1_dbm", "path_loss_db", "error"});
    EXPECT_EQ(out[0], outHeader);

    std::uint64_t failures = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PressRow &row = *rows[i];
        SCOPED_TRACE(row.name);
        const std::vector<std::string> &cells = out[i + 1];
        ASSERT_EQ(cells.size(), header.size() + 4);
        EXPECT_EQ(cells[0], row.name);
        EXPECT_EQ(cells[2], row.texts[6]);
        EXPECT_EQ(cells[4], "-74;-75,\"x\"");
        EXPECT_EQ(cells[9], row.texts[0]);
        EXPECT_EQ(cells[10], row.signalAtSite2);
        EXPECT_EQ(cells[11], row.signalAtSite1);
        EXPECT_EQ(cells[12], row.pathLoss);
        EXPECT_EQ(cells[13], row.error);
        if (*row.pathLossBits) {
            // The text reads back to the held double.
            std::string text = cells[12];
            std::replace(text.begin(), text.end(), separator, '.');
            EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)),
                      std::strtoull(row.pathLossBits, nullptr, 16));
        }
        failures += *row.error ? 1 : 0;
    }
    EXPECT_EQ(run.failedRows, failures);
}

INSTANTIATE_TEST_SUITE_P(Separators, PressTable, ::testing::Values('.', ','),
                         [](const auto &info) { return info.param == '.' ? "Period" : "Comma"; });

const std::string kHeader =
    "frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,site2_tx_power_dbm,"
    "site2_antenna_gain,site2_connectors\n";
const std::string kOutHeader =
    "frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,site2_tx_power_dbm,"
    "site2_antenna_gain,site2_connectors,signal_at_site2_dbm,signal_at_site1_dbm,path_loss_db,error\n";
const std::string kRow = "2400,10,20,24,1,20,24,1\n";
const std::string kOutRow = "2400,10,20,24,1,20,24,1,-53,-53,120.05422483423212,\n";

struct InputErrorCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> inputs;
    const char *error;
    std::string out; // what was handed on before the fault
};

const InputErrorCase kInputErrors[] = {
    {"missing column",
     {{"a.csv", "frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,"
                "site2_tx_power_dbm,site2_connectors\n"}},
     "a.csv:1: no column 'site2_antenna_gain' in the header", ""},
    {"column named in another case",
     {{"a.csv", "Frequency_MHz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,"
                "site2_tx_power_dbm,site2_antenna_gain,site2_connectors\n"}},
     "a.csv:1: no column 'frequency_mhz' in the header", ""},
    {"column twice", {{"a.csv", "\n\ndistance_km," + kHeader}}, "a.csv:3: column 'distance_km' appears twice", ""},
    {"row short of a cell", {{"a.csv", kHeader + kRow + "\"2\n400\",10,20,24,1,20,24\n" + kRow}},
     "a.csv:3: 7 cells where the header has 8", kOutHeader + kOutRow},
    {"row with a cell more", {{"a.csv", kHeader + kRow + kRow + "2400,10,20,24,1,20,24,1,\n"}},
     "a.csv:4: 9 cells where the header has 8", kOutHeader + kOutRow + kOutRow},
    {"unterminated quote", {{"a.csv", kHeader + kRow + "2400,\"10,20,24,1,20,24,1\n" + kRow}},
     "a.csv:3: unterminated quoted field", kOutHeader + kOutRow},
    {"text after a closing quote", {{"a.csv", kHeader + "\"2400\"x,10,20,24,1,20,24,1\n"}},
     "a.csv:2: text after the closing quote of a field", kOutHeader},
    {"second input's header differs",
     {{"a.csv", kHeader + kRow}, {"b.csv", "name," + kHeader + "x," + kRow}},
     "b.csv:1: the header differs from that of the first input", kOutHeader + kOutRow},
    {"error in the second input", {{"a.csv", kHeader + kRow}, {"b.csv", kHeader + kRow + "1,2\n"}},
     "b.csv:3: 2 cells where the header has 8", kOutHeader + kOutRow + kOutRow},
};

void PrintTo(const InputErrorCase &c, std::ostream *os) { *os << c.name; }

class InputErrors : public ::testing::TestWithParam<InputErrorCase> {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
};

TEST_P(InputErrors, NameTheInputAndLineAndKeepTheWholeRowsBefore)
{
    const RunOutcome run = RunBatch(',', GetParam().inputs);
    EXPECT_EQ(run.error, GetParam().error);
    EXPECT_EQ(run.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, InputErrors, ::testing::ValuesIn(kInputErrors),
                         [](const auto &info) { return TestName(info.param.name); });

TEST(Batch, InputsAfterTheFirstShareItsHeaderWrittenOnce)
{
    SetDecimalSeparator('.');
    const std::string bad = "0,10,20,24,1,20,24,1\n";
    const RunOutcome run = RunBatch(',', {{"a.csv", "\xEF\xBB\xBF" + kHeader + kRow}, {"b.csv", kHeader + bad + kRow}});
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, kOutHeader + kOutRow + "0,10,20,24,1,20,24,1,,,,Floating point division by zero.\n" + kOutRow);
    EXPECT_EQ(run.failedRows, 1u);
}

TEST(Batch, ReadsLoneCRLineEndsAsLinesEnds)
{
    SetDecimalSeparator('.');
    std::string input = kHeader + kRow + kRow;
    std::replace(input.begin(), input.end(), '\n', '\r');
    const RunOutcome run = RunBatch(',', {{"mac.csv", input}});
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, kOutHeader + kOutRow + kOutRow);
}

// A quote left open, or a file with no line end at all, would otherwise be
// read to its end as one cell.
TEST(Batch, StopsARunawayCellAtTheLimitAndNamesWhereItBegan)
{
    SetDecimalSeparator('.');
    struct Case {
        const char *name;
        std::string input;
        const char *error;
    };
    std::string rows;
    for (int i = 0; i < 20000; ++i)
        rows += kRow;
    const Case cases[] = {
        {"stray quote", kHeader + kRow + "\"" + rows,
         "a.csv:3: a field of more than 4096 bytes begins here (a quote never closed?); "
         "--max-cell-size raises the limit"},
        {"no line end", kHeader + kRow + std::string(1 << 20, 'x'),
         "a.csv:3: a field of more than 4096 bytes begins here; --max-cell-size raises the limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t taken = 0;
        std::string out;
        Batch batch(',', [&out](const OutputPiece &piece) { out += piece.text; });
        batch.SetMaxCellSize(4096);
        auto source = PiecesOf(c.input, 1 << 16);
        std::string error;
        try {
            batch.Process("a.csv", [&](char *buffer, std::size_t size) {
                const std::size_t n = source(buffer, size);
                taken += n;
                return n;
            });
        } catch (const InputError &e) {
            error = e.what();
        }
        batch.Flush();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, kOutHeader + kOutRow);
        // Stopped within a read of the limit, not at the end of the input.
        EXPECT_LE(taken, 4096u + (1u << 16) + kHeader.size() + kRow.size());
    }
}

// A long cell is handed on in pieces, not copied whole into the output
// first: the memory stays about that of the longest record.
TEST(Batch, HandsOnALongCellInPieces)
{
    SetDecimalSeparator('.');
    const std::string name(3 << 20, 'n');
    const std::string quotedOut = "\"a \"\"b\"\", c" + std::string(1 << 20, 'q') + "\"";
    const std::string header = "name,note," + kHeader;
    const std::string input = header + name + ",\"a \"\"b\"\", c" + std::string(1 << 20, 'q') + "\"," + kRow + "x,y," + kRow;
    std::string out;
    std::size_t largest = 0;
    std::vector<bool> rowEnds;
    Batch batch(',', [&](const OutputPiece &piece) {
        out += piece.text;
        largest = std::max(largest, piece.text.size());
        rowEnds.push_back(piece.EndsRow());
    });
    batch.SetMaxCellSize(4 << 20);
    // Whenever the batch waits for input, what it has handed on ends a row:
    // a signal may end the program there.
    auto source = PiecesOf(input, 1 << 16);
    int readsAfterAPartRow = 0;
    batch.Process("long.csv", [&](char *buffer, std::size_t size) {
        readsAfterAPartRow += !rowEnds.empty() && !rowEnds.back() ? 1 : 0;
        return source(buffer, size);
    });
    EXPECT_EQ(readsAfterAPartRow, 0);
    batch.Flush();
    EXPECT_EQ(out, "name,note," + kOutHeader + name + "," + quotedOut + "," + kOutRow + "x,y," + kOutRow);
    EXPECT_LE(largest, std::size_t(1 << 17));
    ASSERT_FALSE(rowEnds.empty());
    EXPECT_TRUE(rowEnds.back());
    EXPECT_GT(std::count(rowEnds.begin(), rowEnds.end(), false), 40);
}

// Onto a terminal each row is shown as soon as it is computed.
TEST(Batch, HandsOnEveryRowWhenTold)
{
    SetDecimalSeparator('.');
    std::vector<std::string> pieces;
    Batch batch(',', [&pieces](const OutputPiece &piece) { pieces.emplace_back(piece.text); });
    batch.SetFlushEveryRow(true);
    batch.Process("a.csv", PiecesOf(kHeader + kRow + kRow + kRow, 1 << 16));
    EXPECT_EQ(pieces, (std::vector<std::string>{kOutHeader + kOutRow, kOutRow, kOutRow}));
}

// Its own output, or a table with some result columns, gets them worked out
// again in their places, not a second set.
TEST(Batch, RecomputesResultColumnsInTheirPlaces)
{
    SetDecimalSeparator('.');
    const std::string input = kHeader + kRow + "0,10,20,24,1,20,24,1\n";
    const RunOutcome once = RunBatch(',', {{"a.csv", input}});
    const RunOutcome twice = RunBatch(',', {{"out.csv", once.out}});
    EXPECT_EQ(twice.error, "");
    EXPECT_EQ(twice.out, once.out);
    EXPECT_EQ(twice.failedRows, 1u);

    // Stale results in some of the columns, in another order; the rest appended.
    const std::string partial = "error,frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,"
                                "site2_tx_power_dbm,site2_antenna_gain,path_loss_db,site2_connectors\n"
                                "old,2400,10,20,24,1,20,24,1.5,1\n";
    const RunOutcome again = RunBatch(',', {{"b.csv", partial}});
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.out, "error,frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,"
                         "site2_tx_power_dbm,site2_antenna_gain,path_loss_db,site2_connectors,signal_at_site2_dbm,"
                         "signal_at_site1_dbm\n"
                         ",2400,10,20,24,1,20,24,120.05422483423212,1,-53,-53\n");

    const RunOutcome doubled = RunBatch(',', {{"c.csv", "error," + kOutHeader}});
    EXPECT_EQ(doubled.error, "c.csv:1: column 'error' appears twice");
}

std::string WithSemicolons(std::string text)
{
    std::replace(text.begin(), text.end(), ',', ';');
    return text;
}

// As with cat, an empty input adds nothing, wherever it stands.
TEST(Batch, EmptyInputsAddNoRows)
{
    SetDecimalSeparator('.');
    const RunOutcome run =
        RunBatch(',', {{"empty.csv", ""}, {"a.csv", kHeader + kRow}, {"blank.csv", "\n\r\n"}, {"b.csv", kHeader + kRow}, {"-", ""}});
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.out, kOutHeader + kOutRow + kOutRow);
    // Nor do they decide the delimiter.
    const RunOutcome semicolons = RunBatch(std::nullopt, {{"blank.csv", "\n\n"}, {"b.csv", WithSemicolons(kHeader + kRow)}});
    EXPECT_EQ(semicolons.out, WithSemicolons(kOutHeader + kOutRow));
    // Nor does a byte order mark alone.
    const RunOutcome mark = RunBatch(std::nullopt, {{"mark.csv", "\xEF\xBB\xBF"}, {"b.csv", WithSemicolons(kHeader + kRow)}});
    EXPECT_EQ(mark.out, WithSemicolons(kOutHeader + kOutRow));
    // Nothing but empty inputs is an empty table, as cat gives an empty file.
    const RunOutcome none = RunBatch(',', {{"empty.csv", ""}, {"blank.csv", "\n"}, {"mark.csv", "\xEF\xBB\xBF\r\n"}});
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.out, "");
}

std::string WithDelimiter(std::string text, char delimiter)
{
    std::replace(text.begin(), text.end(), ',', delimiter);
    return text;
}

// The delimiter is taken from the first header record as the reader reads
// it, however the input arrives (a byte at a time, as from a slow pipe, or
// all at once) and however long the header is.
TEST(Batch, TakesTheDelimiterFromTheWholeFirstHeaderInAnyPieces)
{
    SetDecimalSeparator('.');
    // The columns the press needs come last, past the reader's first 64 KiB.
    std::string wide;
    for (int i = 0; i < 12000; ++i)
        wide += "c" + std::to_string(i) + ",";
    struct Case {
        const char *name;
        std::string input; // with commas for the delimiter
        std::string out;
    };
    const Case cases[] = {
        {"quoted line break in the first header cell", "\"a\nb\"," + kHeader + "x," + kRow,
         "\"a\nb\"," + kOutHeader + "x," + kOutRow},
        {"byte order mark then an empty line", "\xEF\xBB\xBF\n\r\n" + kHeader + kRow, kOutHeader + kOutRow},
        {"header longer than the reader's buffer", wide + kHeader + std::string(12000, ',') + kRow,
         wide + kOutHeader + std::string(12000, ',') + kOutRow},
    };
    for (const Case &c : cases) {
        for (const char delimiter : {',', ';', '\t'}) {
            for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4096), std::size_t(1) << 16}) {
                SCOPED_TRACE(std::string(c.name) + ", delimiter " + delimiter + ", pieces of " + std::to_string(piece));
                const RunOutcome run = RunBatch(std::nullopt, {{"a.csv", WithDelimiter(c.input, delimiter)}}, piece);
                EXPECT_EQ(run.error, "");
                EXPECT_TRUE(run.out == WithDelimiter(c.out, delimiter))
                    << run.out.size() << " bytes: " << run.out.substr(0, 200);
            }
        }
    }
}

// A first header cell that begins with U+FEFF is quoted, or reading the
// output again would take the character for a byte order mark and drop it.
TEST(Batch, QuotesAFirstHeaderCellThatBeginsWithAByteOrderMark)
{
    SetDecimalSeparator('.');
    const std::string input = "\"\xEF\xBB\xBFname\"," + kHeader + "x," + kRow;
    const RunOutcome once = RunBatch(',', {{"a.csv", input}});
    EXPECT_EQ(once.error, "");
    EXPECT_EQ(once.out, "\"\xEF\xBB\xBFname\"," + kOutHeader + "x," + kOutRow);
    // Read again, the cell keeps its mark.
    const RunOutcome twice = RunBatch(',', {{"out.csv", once.out}});
    EXPECT_EQ(twice.out, once.out);
    // The mark in another cell, or after a real one, is data as any other.
    const std::string later = "\xEF\xBB\xBFname,\xEF\xBB\xBFnote," + kHeader + "x,y," + kRow;
    EXPECT_EQ(RunBatch(',', {{"b.csv", later}}).out, "name,\xEF\xBB\xBFnote," + kOutHeader + "x,y," + kOutRow);
}

// A decimal separator given that the header turns out to be delimited by
// would split the numbers written: refused as an input the run cannot use.
TEST(Batch, RefusesADetectedDelimiterThatIsTheDecimalSeparatorGiven)
{
    SetDecimalSeparator(';');
    RunOutcome run;
    Batch batch(std::nullopt, [&run](const OutputPiece &piece) { run.out += piece.text; });
    batch.RefuseDelimiter(';');
    try {
        batch.Process("de.csv", PiecesOf("\n" + WithDelimiter(kHeader + kRow, ';'), 4096));
    } catch (const InputError &e) {
        run.error = e.what();
    }
    EXPECT_EQ(run.error, "de.csv:2: the decimal separator cannot be the delimiter ';' that the header uses");
    EXPECT_EQ(run.out, "");
    // Another delimiter is taken as usual.
    SetDecimalSeparator('.');
    Batch commas(std::nullopt, [&run](const OutputPiece &piece) { run.out += piece.text; });
    commas.RefuseDelimiter(';');
    commas.Process("en.csv", PiecesOf(kHeader + kRow, 4096));
    commas.Flush();
    EXPECT_EQ(run.out, kOutHeader + kOutRow);
}

TEST(Batch, HandsOnWholeRowsWhileItRuns)
{
    SetDecimalSeparator('.');
    std::string input = kHeader;
    for (int i = 0; i < 5000; ++i)
        input += kRow;
    const RunOutcome run = RunBatch(',', {{"big.csv", input}});
    EXPECT_GT(run.handOns, 2u); // not all held back to the end
    EXPECT_EQ(run.rowEnds, 5001u); // the header's and every row's
    std::string expected = kOutHeader;
    for (int i = 0; i < 5000; ++i)
        expected += kOutRow;
    EXPECT_EQ(run.out, expected);
}

// Reads `bytes` as blocks cut where the splitter finds record ends, each
// block by a reader of its own that goes on from the one before, as a run
// on several threads does: the records, their lines and the first fault
// must be those of one reader over the whole.
ReadOutcome ReadInBlocks(const std::string &bytes, char delimiter, std::size_t piece, std::size_t *blocks)
{
    RecordSplitter splitter(delimiter);
    std::string pending;
    std::vector<std::string> cut;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        splitter.Scan(pending);
        if (splitter.LastRecordEnd() > 0) {
            cut.push_back(pending.substr(0, splitter.LastRecordEnd()));
            pending.erase(0, splitter.LastRecordEnd());
            splitter.Drop(cut.back().size());
        }
    }
    if (!pending.empty())
        cut.push_back(pending);
    *blocks = cut.size();
    ReadOutcome outcome;
    long line = 1;
    bool afterCR = false;
    for (const std::string &block : cut) {
        CsvReader reader(PiecesOf(block, 1 << 16), delimiter);
        reader.ContinueInput(line, afterCR);
        if (!ReadInto(reader, outcome))
            return outcome;
        line = reader.Line();
        afterCR = block.back() == '\r';
    }
    return outcome;
}

TEST(RecordSplitter, CutsWhereTheReaderEndsRecords)
{
    // The table of reads, then random bytes of the few that matter.
    for (const ReadCase &c : kReads) {
        // A byte order mark is the first reader's alone.
        if (std::string_view(c.bytes).starts_with("\xEF"))
            continue;
        for (const std::size_t piece : kPieces) {
            std::size_t blocks = 0;
            EXPECT_EQ(ReadInBlocks(c.bytes, c.delimiter, piece, &blocks), c.expected) << c.name << ", pieces of " << piece;
        }
    }
    std::mt19937 random(25);
    const char alphabet[] = {'a', 'b', ',', ';', '"', '"', '\r', '\n', '\n'};
    std::size_t manyBlocks = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 60)(random), ' ');
        for (char &c : bytes)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, sizeof alphabet - 1)(random)];
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 8)(random);
        std::size_t blocks = 0;
        const ReadOutcome inBlocks = ReadInBlocks(bytes, ',', piece, &blocks);
        ASSERT_EQ(inBlocks, ReadAll(bytes, ',', 1 << 16)) << "bytes [" << bytes << "], pieces of " << piece;
        manyBlocks += blocks > 2 ? 1 : 0;
    }
    // Not a trivial pass: most inputs were cut.
    EXPECT_GT(manyBlocks, 750u);
}

// Hands out `bytes` in pieces that each end just after a CR, where a
// block of a run on several threads then ends too, its LF in the next.
CsvReader::Source PiecesEndingInCR(std::string bytes)
{
    return [bytes = std::move(bytes), at = std::size_t(0)](char *buffer, std::size_t size) mutable {
        std::size_t end = bytes.find('\r', std::min(bytes.size(), at + 1000));
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::size_t n = std::min(size, end - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return n;
    };
}

RunOutcome RunOnThreads(unsigned jobs, const std::string &input, bool piecesEndInCR)
{
    RunOutcome run;
    Batch batch(',', [&run](const OutputPiece &piece) { run.out += piece.text; });
    batch.SetJobs(jobs);
    try {
        batch.Process("a.csv", piecesEndInCR ? PiecesEndingInCR(input) : PiecesOf(input, 4093));
    } catch (const InputError &e) {
        run.error = e.what();
    }
    batch.Flush();
    run.failedRows = batch.FailedRows();
    return run;
}

// On several threads, the rows, the failures and where a fault stops the
// run are those of one thread, wherever the blocks are cut.
TEST(Batch, GivesTheRowsOfOneThreadOnSeveral)
{
    SetDecimalSeparator('.');
    const std::string bad = "0,10,20,24,1,20,24,1\n";
    std::string rows;
    for (int i = 0; i < 6000; ++i)
        rows += i % 7 == 0 ? bad : i % 11 == 0 ? "\"2400\",\"1\n0\",20,24,1,20,24,1\n" : kRow;
    const auto withEnding = [](std::string text, const char *ending) {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? std::string(ending) : std::string(1, c);
        return out;
    };
    struct Case {
        const char *name;
        std::string input;
        bool piecesEndInCR;
    };
    const Case cases[] = {
        {"CR LF, a block ending between CR and LF", withEnding(kHeader + rows, "\r\n"), true},
        {"lone CR", withEnding(kHeader + rows, "\r"), true},
        {"LF, a fault near the end", kHeader + rows + "1,2\n" + kRow, false},
        {"CR LF, a quote never closed", withEnding(kHeader + rows, "\r\n") + "\"2400,10\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome one = RunOnThreads(1, c.input, c.piecesEndInCR);
        const RunOutcome three = RunOnThreads(3, c.input, c.piecesEndInCR);
        EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 6000);
        EXPECT_TRUE(three.out == one.out) << three.out.size() << " bytes where one thread gives " << one.out.size();
        EXPECT_EQ(three.error, one.error);
        EXPECT_EQ(three.failedRows, one.failedRows);
    }
}

TEST(ShortestText, ReadsBackWithTheSeparatorInForce)
{
    struct Case {
        double value;
        char separator;
        const char *text;
    };
    const Case cases[] = {
        {120.05422483423212, '.', "120.05422483423212"},
        {32.45, ',', "32,45"},
        {-0.5, '.', "-0.5"},
        {1e21, '.', "1e+21"},
        {5e-324, ',', "5e-324"},
    };
    for (const Case &c : cases) {
        SetDecimalSeparator(c.separator);
        EXPECT_EQ(ShortestText(c.value), c.text);
    }
}

TEST(ProgressLine, ShowsRowsRateAndTimeLeft)
{
    struct Case {
        std::uint64_t rows, bytes, total;
        double seconds;
        int width;
        const char *line;
    };
    const Case cases[] = {
        {500000, 50, 100, 2.0, 100, "[####################....................]  50% 500000 rows, 250000 rows/s, 0:02 left"},
        {1000, 1, 4, 30.0, 100, "[##########..............................]  25% 1000 rows, 33 rows/s, 1:30 left"},
        {7200, 1, 2, 3600.0, 100, "[####################....................]  50% 7200 rows, 2 rows/s, 1:00:00 left"},
        {0, 0, 100, 0.0, 100, "[........................................]   0% 0 rows, 0 rows/s, --:-- left"},
        // The bar shrinks to keep the figures whole, short of the last column.
        {500000, 50, 100, 2.0, 80, "[#################.................]  50% 500000 rows, 250000 rows/s, 0:02 left"},
        // Too narrow for a bar of ten: only the figures, cut to the line.
        {500000, 50, 100, 2.0, 50, " 50% 500000 rows, 250000 rows/s, 0:02 left"},
        {500000, 50, 100, 2.0, 20, " 50% 500000 rows, 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgressLine(c.rows, c.bytes, c.total, c.seconds, c.width), c.line);
}

} // namespace
