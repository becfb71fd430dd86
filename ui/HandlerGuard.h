// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <utility>

class QObject;

// No C++ exception may cross a Qt frame. Every handler of the program's
// windows runs inside GuardHandler, which hands whatever it raises to the
// failure handler that the application installs (its ReportFailure), with
// the object whose handling raised it.
using FailureHandler = void (*)(QObject *sender, std::exception_ptr failure);

// Installs the handler; nullptr restores the fallback, which writes the
// failure's message to standard error.
void SetFailureHandler(FailureHandler handler) noexcept;

// Passes a failure on to the installed handler; never throws.
void HandleFailure(QObject *sender, std::exception_ptr failure) noexcept;

template <typename Handler>
void GuardHandler(QObject *sender, Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        HandleFailure(sender, std::current_exception());
    }
}
