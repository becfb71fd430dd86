// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlyEndSignals.h"

#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

// The binary links the C library only. The first thing it does is handle the
// signals that end the program: the window program's fifty-odd libraries
// take the loader 10 to 20 ms, and a SIGTERM in that time would otherwise
// kill the process by the signal instead of ending it with exit code 0. Then
// it loads the window program, which sits at PELLOMAR_WINDOW_PROGRAM from the
// binary's folder, installed and built alike.
namespace {

// fontconfig reads the system's font configuration, dozens of XML files,
// when a program first asks for a font: a third of the instructions of the
// start. The binary has it read on a thread of its own while the loader
// brings in the window program, so that it is there when the window's font
// is chosen. Only the loader runs meanwhile: nothing else calls fontconfig,
// whose first calls must not overlap, and nothing sets the environment or
// the locale, which it reads as it loads. It is the fontconfig that Qt's GUI
// module links; were it missing, Qt would read the configuration itself.
void *ReadFontConfiguration(void *init)
{
    reinterpret_cast<int (*)()>(init)();
    return nullptr;
}

} // namespace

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

    pthread_t fonts{};
    bool readingFonts = false;
    if (void *fontconfig = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL)) {
        if (void *init = ::dlsym(fontconfig, "FcInit")) {
            // With every signal blocked, which it keeps: the ending signals
            // go to the main thread, whose handling waits for them there.
            sigset_t all, before;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, &before);
            readingFonts = ::pthread_create(&fonts, nullptr, &ReadFontConfiguration, init) == 0;
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
    }
    void *window = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (readingFonts)
        ::pthread_join(fonts, nullptr);
    using Run = int (*)(int);
    const auto run = window ? reinterpret_cast<Run>(::dlsym(window, "PellomarRun")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "pellomar: %s\n", ::dlerror());
        return 1;
    }
    return run(endSignals);
}
