// SPDX-License-Identifier: GPL-3.0-or-later
// A signal that ends the program, coming while the program is still loading
// its window module, ends it with exit code 0, as one that comes later does.
// The program here is a copy of the launcher whose window module holds its
// own load (EarlyEndStubWindow.cpp): it reports when its initialiser runs,
// the signal is sent then, and the load goes on once its handler has run.
// SIGTERM, SIGHUP and SIGINT, once each. Run it under tests/with-xvfb, so
// that the real window program behind the stub could open its window.
//
//   EarlyEndSignal LAUNCHER

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Waits up to 20 s for the program's end.
bool WaitFor(pid_t pid, int &status)
{
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// One run: the launcher started, `number` sent while its window module is
// being loaded; an empty text when it then ended with exit code 0.
std::string EndWhileLoading(const char *launcher, int number)
{
    int loading[2];
    if (pipe2(loading, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    // The write end goes to the program, under the number the stub reads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    constexpr int kChildEnd = 9;
    posix_spawn_file_actions_adddup2(&actions, loading[1], kChildEnd);
    std::string variable = "PELLOMAR_TEST_LOADING_FD=" + std::to_string(kChildEnd);
    std::vector<char *> environment;
    for (char **e = environ; *e; ++e)
        environment.push_back(*e);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    char *const argv[] = {const_cast<char *>(launcher), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, launcher, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(loading[1]);
    if (spawned != 0) {
        close(loading[0]);
        return std::string("posix_spawn: ") + std::strerror(spawned);
    }

    pollfd ready{loading[0], POLLIN, 0};
    char byte = 0;
    const bool inTheLoad = poll(&ready, 1, 20'000) == 1 && read(loading[0], &byte, 1) == 1;
    close(loading[0]);
    if (inTheLoad)
        kill(pid, number);
    int status = 0;
    const bool ended = WaitFor(pid, status);
    if (!inTheLoad)
        return "the window module's initialiser never ran";
    if (!ended)
        return "still running 20 s after the signal";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exit code " + std::to_string(WEXITSTATUS(status));
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: EarlyEndSignal LAUNCHER\n");
        return 2;
    }
    int failures = 0;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        const std::string fault = EndWhileLoading(argv[1], number);
        std::printf("%s %s while the window module loads: %s\n", fault.empty() ? "PASS" : "FAIL",
                    strsignal(number), fault.empty() ? "exit code 0" : fault.c_str());
        failures += !fault.empty();
    }
    return failures == 0 ? 0 : 1;
}
