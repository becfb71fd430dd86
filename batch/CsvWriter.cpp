// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvWriter.h"

bool CsvCellNeedsQuotes(std::string_view cell, char delimiter) noexcept
{
    // For example a,b with a comma delimiter is quoted, while a cell with blanks only is not.
    for (const char c : cell)
        if (c == delimiter || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

void AppendCsvQuotedText(std::string &line, std::string_view text)
{
    for (const char c : text) {
        // Each quote is doubled, so 5" is written as 5"" between the outer quotes.
        if (c == '"')
            line += '"';
        line += c;
    }
}

void AppendCsvCell(std::string &line, std::string_view cell, char delimiter)
{
    if (!CsvCellNeedsQuotes(cell, delimiter)) {
        line += cell;
        return;
    }
    line += '"';
    AppendCsvQuotedText(line, cell);
    line += '"';
}

void AppendCsvRecord(std::string &out, const std::vector<std::string> &cells, char delimiter, bool first)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0)
            out += delimiter;
        // Quoted with nothing else to quote: the output's first byte is then a quote, not the
        // mark's first byte, so a reader keeps the character.
        if (i == 0 && first && cells[i].starts_with("\xEF\xBB\xBF")) {
            out += '"';
            AppendCsvQuotedText(out, cells[i]);
            out += '"';
        } else {
            AppendCsvCell(out, cells[i], delimiter);
        }
    }
    // Records always end with a lone LF, never CR LF.
    out += '\n';
}
