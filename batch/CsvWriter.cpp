// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvWriter.h"

void AppendCsvCell(std::string &line, std::string_view cell, char delimiter)
{
    bool quote = false;
    for (const char c : cell) {
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        line += cell;
        return;
    }
    line += '"';
    for (const char c : cell) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void AppendCsvRecord(std::string &out, const std::vector<std::string> &cells, char delimiter)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0)
            out += delimiter;
        AppendCsvCell(out, cells[i], delimiter);
    }
    out += '\n';
}
