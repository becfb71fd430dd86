// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlyEndSignals.h"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is read by the loop, [1] written by the handler; both non-blocking, so
// the handler never waits, and a full socket only drops repeats.
int endSocket[2] = {-1, -1};

extern "C" void OnEndSignal(int number)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(endSocket[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

int InstallEndSignals() noexcept
{
    if (endSocket[0] >= 0)
        return endSocket[0];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, endSocket) != 0) {
        endSocket[0] = endSocket[1] = -1;
        return -1;
    }
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const int numbers[] = {SIGTERM, SIGHUP, SIGINT};
    for (int number : numbers)
        ::sigaction(number, &action, nullptr);
    return endSocket[0];
}
