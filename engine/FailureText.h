// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>

// What the user is shown for a failure, for every front end: the window's
// error box and the batch program's error column.

// The failure's message: an Exception's own, another std::exception's
// what(), "Unknown failure" for anything else.
std::string FailureMessage(const std::exception_ptr &failure);

// A text gains "." unless its last byte is 46 (".") or below.
void ApplyFinalPeriodRule(std::string &text);

// The message under the final period rule: the error box's text.
std::string ErrorBoxText(const std::exception_ptr &failure);
