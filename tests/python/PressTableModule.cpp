// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's press table and its result writer for the Python tests, so
// that they check the module against the same rows as the window's and the
// batch program's tests, not against a copy.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "../PressTable.h"

namespace py = pybind11;

PYBIND11_MODULE(press_table, m)
{
    py::list rows;
    for (const PressRow &row : kPressRows) {
        py::list texts;
        for (const char *text : row.texts)
            texts.append(py::bytes(text).attr("decode")("utf-8"));
        py::dict entry;
        entry["name"] = row.name;
        entry["separator"] = std::string(1, row.separator);
        entry["texts"] = texts;
        entry["signal_at_site2"] = row.signalAtSite2;
        entry["signal_at_site1"] = row.signalAtSite1;
        entry["path_loss_bits"] = row.pathLossBits;
        entry["error"] = py::bytes(row.error).attr("decode")("utf-8");
        rows.append(entry);
    }
    m.attr("ROWS") = rows;
    // TxtSignal1's or TxtSignal2's text for a rounded signal, as the window writes it.
    m.def("number_to_text", [](std::int64_t value, char separator) {
        const ThreadDecimalSeparator own(separator);
        return NumberToText(ext::FromInt64(value));
    });
}
