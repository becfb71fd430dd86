// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for pellomar-batch: the same table in double precision with the
// C library (strtod, log10, printf), on simple CSV without quotes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main()
{
    // The eight inputs, looked up by header name; v[k] below follows this order, so v[0] is the
    // frequency, v[1] the distance and v[4], v[7] the connector counts.
    static const char *const kColumns[8] = {
        "frequency_mhz",    "distance_km",        "site1_tx_power_dbm", "site1_antenna_gain",
        "site1_connectors", "site2_tx_power_dbm", "site2_antenna_gain", "site2_connectors",
    };
    char *line = nullptr;
    std::size_t capacity = 0;
    // getline allocates and grows line as needed; the same buffer is reused for every row and
    // freed at the end.
    ssize_t length = getline(&line, &capacity, stdin);
    if (length <= 0)
        return 2;
    // Cuts the line end so that the last header name, or the last cell, compares and parses
    // without it.
    line[strcspn(line, "\r\n")] = 0;
    int columnOf[8];
    std::vector<char *> cells;
    // Cuts text in place, writing a NUL over each comma; cells point into line, so they hold only
    // until the next getline.
    auto split = [&cells](char *text) {
        cells.clear();
        for (char *p = text;;) {
            cells.push_back(p);
            p = std::strchr(p, ',');
            if (!p)
                break;
            *p++ = 0;
        }
    };
    // Printed before split, which would leave only the first name.
    std::printf("%s,signal_at_site2_dbm,signal_at_site1_dbm,path_loss_db,error\n", line);
    split(line);
    // A name found twice keeps its last index; any missing name ends the run with status 2.
    for (int k = 0; k < 8; ++k) {
        columnOf[k] = -1;
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (std::strcmp(cells[i], kColumns[k]) == 0)
                columnOf[k] = int(i);
        if (columnOf[k] < 0)
            return 2;
    }
    std::string copy;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        line[strcspn(line, "\r\n")] = 0;
        // Kept whole before split cuts it, to echo the row.
        copy = line;
        split(line);
        double v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = std::strtod(cells[std::size_t(columnOf[k])], nullptr);
        // For 2400 MHz and 10 km: 67.60 + 20 + 32.45 = 120.05 dB.
        const double pathLoss = 20 * std::log10(v[0]) + 20 * std::log10(v[1]) + 32.45;
        const double c1 = v[4] * 0.25, c2 = v[7] * 0.25;
        const double s1 = v[2] + v[3] - pathLoss + v[6] - c1 - c2;
        const double s2 = v[5] + v[6] - pathLoss + v[3] - c1 - c2;
        // %.0f rounds each signal to a whole dB; the error column stays empty.
        std::printf("%s,%.0f,%.0f,%.17g,\n", copy.c_str(), s1, s2, pathLoss);
    }
    std::free(line);
    return 0;
}
