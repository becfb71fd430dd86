// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

struct DisplayFacts;

// The one line of a start that found no display, after "pellomar: ": every
// platform tried and what stopped it; for a platform of another name, the
// platforms Qt has, from Qt's own fatal message `qtMessage`.
std::string DisplayNotOpened(const DisplayFacts &facts, const QString &qtMessage);
