// SPDX-License-Identifier: GPL-3.0-or-later
// A SIGTERM that comes while the program is still starting ends it with exit
// code 0, as one that comes later does: the program is sent SIGTERM 1 to 5 ms
// after it was started, while the loader is still loading Qt's libraries. A
// run counts only when some Qt library was already mapped just before the
// signal (on a busy machine the program may not have got so far); ten
// are needed.
// Run it under tests/with-xvfb, so that the program could open its window.
//
//   EarlyEndSignal PROGRAM

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Whether the loader has mapped any of Qt's libraries into the process.
bool QtMapped(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/maps";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    char line[4096];
    bool mapped = false;
    while (!mapped && std::fgets(line, sizeof line, file))
        mapped = std::strstr(line, "/libQt6") != nullptr;
    std::fclose(file);
    return mapped;
}

void SleepUs(long us)
{
    timespec pause{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Waits up to 20 s for the program's end.
bool WaitFor(pid_t pid, int &status)
{
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        SleepUs(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: EarlyEndSignal PROGRAM\n");
        return 2;
    }
    char *const programArgv[] = {argv[1], nullptr};
    int counted = 0;
    for (int attempt = 0; attempt < 100 && counted < 10; ++attempt) {
        const long delayUs = 1000 + 1000 * (attempt % 5);
        pid_t pid = 0;
        // posix_spawn returns once the program's image has replaced the child.
        if (posix_spawn(&pid, argv[1], nullptr, nullptr, programArgv, environ) != 0) {
            std::perror("posix_spawn");
            return 2;
        }
        SleepUs(delayUs);
        const bool loading = QtMapped(pid);
        kill(pid, SIGTERM);
        int status = 0;
        if (!WaitFor(pid, status)) {
            std::printf("FAIL: still running 20 s after SIGTERM at %ld us\n", delayUs);
            return 1;
        }
        if (!loading)
            continue;   // it had not got so far: this run says nothing
        ++counted;
        if (WIFSIGNALED(status)) {
            std::printf("FAIL: SIGTERM at %ld us, with Qt's libraries being loaded, killed it by signal %d\n",
                        delayUs, WTERMSIG(status));
            return 1;
        }
        if (WEXITSTATUS(status) != 0) {
            std::printf("FAIL: SIGTERM at %ld us: exit code %d\n", delayUs, WEXITSTATUS(status));
            return 1;
        }
        std::printf("SIGTERM at %ld us, with Qt's libraries being loaded: exit code 0\n", delayUs);
    }
    if (counted < 10) {
        std::printf("FAIL: only %d of 100 runs had Qt's libraries mapped 1 to 5 ms after the start\n", counted);
        return 1;
    }
    return 0;
}
