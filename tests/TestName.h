// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// A row name GoogleTest accepts, for the tables of every test program:
// letters and digits, every other character '_'.
inline std::string TestName(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}
