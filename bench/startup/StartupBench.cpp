// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the program against the toolkit's floor (a Qt Widgets program
// that shows one label), in the same run, turn about: the time from exec to
// the window's first paint, the peak RSS of the process, its minor page
// faults (on a virtual machine a fault can cost some 10 us, so they explain
// much of the time), and its private dirty memory and PSS at the first paint.
// Each run ends at the first paint (FirstPaintProbe). Needs an X display with
// a window manager, or a Wayland compositor.
//
//   startup_bench PROBE PROGRAM FLOOR [RUNS]

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double startupMs = 0;
    double peakRssMiB = 0;
    double pageFaults = 0;
    double privateDirtyMiB = 0;
    double pssMiB = 0;
};

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool RunOnce(const std::string &probe, const std::string &program, const std::string &outPath, Run &run)
{
    std::remove(outPath.c_str());
    const long long startNs = NowNs();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("STARTUP_PROBE_OUT", outPath.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // A program that never paints is stopped after 20 s.
    int status = 0;
    rusage usage{};
    for (int waited = 0;; ++waited) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        if (waited == 20000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            std::fprintf(stderr, "%s did not paint within 20 s\n", program.c_str());
            return false;
        }
        usleep(1000);
    }
    std::ifstream in(outPath);
    std::map<std::string, long long> values;
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        values[key] = value;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !values.count("painted_ns")) {
        std::fprintf(stderr, "%s ended without a first paint (status %d)\n", program.c_str(), status);
        return false;
    }
    run.startupMs = (values["painted_ns"] - startNs) / 1e6;
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
    run.pageFaults = static_cast<double>(usage.ru_minflt);
    run.privateDirtyMiB = values["private_dirty_kb"] / 1024.0;
    run.pssMiB = values["pss_kb"] / 1024.0;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_bench PROBE PROGRAM FLOOR [RUNS]\n");
        return 2;
    }
    const std::string probe = argv[1];
    const std::string program = argv[2];
    const std::string floor = argv[3];
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 21;
    const int warmups = 2;
    char outTemplate[] = "/tmp/startup-bench-XXXXXX";
    const int fd = mkstemp(outTemplate);
    if (fd < 0)
        return 1;
    close(fd);
    const std::string outPath = outTemplate;

    std::vector<Run> ours, floors;
    for (int i = 0; i < warmups + runs; ++i) {
        Run a, b;
        // Turn about, so that a drift of the machine's speed hits both alike.
        if (!RunOnce(probe, program, outPath, a) || !RunOnce(probe, floor, outPath, b)) {
            std::remove(outPath.c_str());
            return 1;
        }
        if (i >= warmups) {
            ours.push_back(a);
            floors.push_back(b);
        }
    }
    std::remove(outPath.c_str());

    struct Figure {
        const char *name;
        const char *unit;
        double Run::*field;
    };
    const Figure figures[] = {
        {"start-up, exec to first paint", "ms", &Run::startupMs},
        {"peak RSS", "MiB", &Run::peakRssMiB},
        {"minor page faults", "", &Run::pageFaults},
        {"private dirty at first paint", "MiB", &Run::privateDirtyMiB},
        {"PSS at first paint", "MiB", &Run::pssMiB},
    };
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::printf("desktop %s; %d runs each after %d warm-ups, medians; ratio = median of the pairs' ratios\n",
                desktop && *desktop ? desktop : "none", runs, warmups);
    std::printf("%-32s %12s %12s %8s\n", "", "program", "floor", "ratio");
    for (const Figure &figure : figures) {
        std::vector<double> a, b, ratio;
        for (int i = 0; i < runs; ++i) {
            a.push_back(ours[i].*figure.field);
            b.push_back(floors[i].*figure.field);
            ratio.push_back(ours[i].*figure.field / floors[i].*figure.field);
        }
        std::printf("%-32s %9.2f %-3s %8.2f %-3s %7.3f\n", figure.name, Median(a), figure.unit, Median(b),
                    figure.unit, Median(ratio));
    }
    return 0;
}
