// SPDX-License-Identifier: GPL-3.0-or-later
// The window module as the test's launcher loads it: its initialiser runs
// inside the launcher's dlopen, tells the test so and holds the load until a
// signal handler has run; its entry then hands over to the real window
// program, which finds the signal waiting in its socket.

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <unistd.h>

namespace {

__attribute__((constructor)) void HoldTheLoad()
{
    const char *fd = std::getenv("PELLOMAR_TEST_LOADING_FD");
    if (!fd)
        return;
    // The ending signals are held back until sigsuspend waits, so that one
    // sent as soon as the test hears from here is not missed. sigsuspend
    // returns once a handler has run; without one the signal ends the process
    // here, by the signal.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int loading = std::atoi(fd);
    [[maybe_unused]] const ssize_t written = ::write(loading, "L", 1);
    ::close(loading);
    // The environment stays as it is: the launcher's font thread reads it
    // during this load.
    sigsuspend(&before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

extern "C" int PellomarRun(int endSignals)
{
    void *window = ::dlopen(PELLOMAR_REAL_WINDOW_PROGRAM, RTLD_LAZY | RTLD_LOCAL);
    using Run = int (*)(int);
    const auto run = window ? reinterpret_cast<Run>(::dlsym(window, "PellomarRun")) : nullptr;
    return run ? run(endSignals) : 3;
}
