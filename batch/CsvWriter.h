// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends one cell to a CSV line, quoted only where RFC 4180 needs it: when
// it holds the delimiter, a double quote, CR or LF.
void AppendCsvCell(std::string &line, std::string_view cell, char delimiter);

// Whether the cell needs quotes, and the text between them, quotes doubled:
// the two halves of AppendCsvCell, for a cell written a piece at a time.
bool CsvCellNeedsQuotes(std::string_view cell, char delimiter) noexcept;
void AppendCsvQuotedText(std::string &line, std::string_view text);

// Appends a whole record and its LF. The first record of an output
// (`first`) has a first cell that begins with U+FEFF quoted, or a reader
// would take the character for a byte order mark and drop it.
void AppendCsvRecord(std::string &out, const std::vector<std::string> &cells, char delimiter, bool first = false);
