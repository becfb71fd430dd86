// SPDX-License-Identifier: GPL-3.0-or-later
#include "HandlerGuard.h"

#include <atomic>
#include <cstdio>
#include <string_view>

#include "FailureText.h"

namespace {

std::atomic<FailureHandler> installedHandler{nullptr};

void WriteToStandardError(std::string_view message) noexcept
{
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ReportWithoutHandler(const std::exception_ptr &failure) noexcept
{
    try {
        WriteToStandardError(FailureMessage(failure));
    } catch (...) {
        // Not even the message could be made (out of memory).
    }
}

} // namespace

void SetFailureHandler(FailureHandler handler) noexcept
{
    installedHandler.store(handler);
}

void HandleFailure(QObject *sender, std::exception_ptr failure) noexcept
{
    if (!failure)
        return;
    if (FailureHandler handler = installedHandler.load()) {
        try {
            handler(sender, failure);
            return;
        } catch (...) {
            // A handler that fails itself must not let it into Qt either.
            failure = std::current_exception();
        }
    }
    ReportWithoutHandler(failure);
}
