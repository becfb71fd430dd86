// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlyEndSignals.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

// The binary links the C library only. The first thing it does is handle the
// signals that end the program: the window program's fifty-odd libraries
// take the loader 10 to 20 ms, and a SIGTERM in that time would otherwise
// kill the process by the signal instead of ending it with exit code 0. Then
// it loads the window program, which sits at PELLOMAR_WINDOW_PROGRAM from the
// binary's folder, installed and built alike.
int main()
{
    const int endSignals = InstallEndSignals();

    char path[PATH_MAX];
    const char *program = PELLOMAR_WINDOW_PROGRAM;
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    char *slash = length > 0 && length < ssize_t(sizeof path)
                      ? static_cast<char *>(::memrchr(path, '/', static_cast<size_t>(length)))
                      : nullptr;
    if (!slash || static_cast<size_t>(slash + 1 - path) + std::strlen(program) >= sizeof path) {
        std::fprintf(stderr, "pellomar: cannot find the window program\n");
        return 1;
    }
    std::strcpy(slash + 1, program);

    void *window = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    using Run = int (*)(int);
    const auto run = window ? reinterpret_cast<Run>(::dlsym(window, "PellomarRun")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "pellomar: %s\n", ::dlerror());
        return 1;
    }
    return run(endSignals);
}
