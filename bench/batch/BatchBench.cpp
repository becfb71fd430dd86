// SPDX-License-Identifier: GPL-3.0-or-later
// pellomar-batch against the naive double-precision batch on the same
// generated table of realistic links: rows per second of each (medians of
// interleaved runs) and their ratio, for pellomar-batch on 1, 2, 4 and all
// the processors it may use, with the speed-up over one thread and its
// share of the ideal; then the peak memory of pellomar-batch on a table of
// 1 GB fed through a pipe, against its peak on the small one.
//
//   batch_bench PELLOMAR_BATCH NAIVE_BATCH [ROWS] [RUNS] [PIPED_BYTES]

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Column list for the generated table; Row must emit the same eleven fields in this order, and the
// header also starts the piped table.
const char kHeader[] = "link,frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,"
                       "site2_tx_power_dbm,site2_antenna_gain,site2_connectors,site1_rx_sensitivity,"
                       "site2_rx_sensitivity\n";

// Links as a planner's table has them: the common bands, some exact
// channel frequencies, hops of a few hundred metres to 80 km.
class LinkGenerator {
public:
    // Takes exactly ten draws per row in a fixed order, so two generators produce identical rows.
    // Integers stand in for decimals: a distance draw of 1234 prints as "12.34" (range 0.05 to
    // 80.04 km), a gain draw of 257 as "25.7" (10.0 to 39.9). Powers span 10 to 30, connectors 0
    // to 4, and receiver sensitivities 60 to 89 are printed negated.
    std::string Row(std::uint64_t n)
    {
        static const char *const kBands[] = {"900", "2400", "2437", "5800", "5805.5", "6175", "11200", "18000", "23000", "38000"};
        char row[160];
        const char *band = kBands[Draw() % 10];
        const unsigned distance = unsigned(Draw() % 8000) + 5;
        const unsigned power1 = unsigned(Draw() % 21) + 10;
        const unsigned gain1 = unsigned(Draw() % 300) + 100;
        const unsigned connectors1 = unsigned(Draw() % 5);
        const unsigned power2 = unsigned(Draw() % 21) + 10;
        const unsigned gain2 = unsigned(Draw() % 300) + 100;
        const unsigned connectors2 = unsigned(Draw() % 5);
        const unsigned rx1 = unsigned(Draw() % 30) + 60;
        const unsigned rx2 = unsigned(Draw() % 30) + 60;
        const int length = std::snprintf(row, sizeof row, "L%07llu,%s,%u.%02u,%u,%u.%u,%u,%u,%u.%u,%u,-%u,-%u\n",
                                         static_cast<unsigned long long>(n), band, distance / 100, distance % 100,
                                         power1, gain1 / 10, gain1 % 10, connectors1, power2, gain2 / 10, gain2 % 10,
                                         connectors2, rx1, rx2);
        return std::string(row, std::size_t(length));
    }

private:
    std::uint64_t Draw() { return random_(); }
    // Fixed seed, so every generator replays the same row sequence.
    std::mt19937_64 random_{20261216};
};

// Monotonic clock, so wall-clock adjustments during a run cannot distort durations.
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The default status of -1 is replaced by Run with the exit code, or with 128 plus the signal
// number.
struct Result {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs the program with standard input from `inputFd` and output to
// /dev/null; `option` ("" for none) is its one argument.
Result Run(const std::string &program, int inputFd, const std::string &option = "")
{
    // Start is taken before fork, so the time includes process creation, exec and the wait.
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The duplicated descriptor shares the parent's file offset, which is why main rewinds the
        // file before every Run.
        dup2(inputFd, STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (option.empty())
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        else
            execl(program.c_str(), program.c_str(), option.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails; the parent then reports status 127.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns this child's resource usage; on Linux ru_maxrss is in kilobytes, so dividing
    // by 1024 gives MiB.
    wait4(pid, &status, 0, &usage);
    Result r;
    r.seconds = Now() - start;
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    // A child killed by signal 9, for example, reports 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Takes its argument by value so the caller's order is kept; an even count gives the upper middle,
// e.g. index 2 of 4. The vector must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 1, 2, 4 and every processor this process may use, those the machine has.
std::vector<unsigned> JobCounts()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts only processors in this process's affinity mask, falling back to 1 if the query
    // fails.
    const unsigned all = sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1;
    std::vector<unsigned> counts;
    // Drops counts above the usable processors and duplicates: with 3 usable this yields 1, 2, 3;
    // with 4 it yields 1, 2, 4. The list always starts with 1.
    for (const unsigned jobs : {1u, 2u, 4u, all})
        if (jobs <= all && std::find(counts.begin(), counts.end(), jobs) == counts.end())
            counts.push_back(jobs);
    return counts;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench PELLOMAR_BATCH NAIVE_BATCH [ROWS] [RUNS] [PIPED_BYTES]\n");
        return 2;
    }
    const std::string batch = argv[1], naive = argv[2];
    const std::uint64_t rows = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    const std::uint64_t pipedBytes = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1000000000;

    char path[] = "/tmp/pellomar-batch-bench-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0)
        return 2;
    // Unlinking right away leaves the file reachable only through the descriptor, so it disappears
    // when the process ends.
    unlink(path);
    {
        LinkGenerator generator;
        std::string chunk = kHeader;
        for (std::uint64_t n = 0; n < rows; ++n) {
            chunk += generator.Row(n);
            // Writes whenever the buffer passes 1 MiB, and once more after the last row.
            if (chunk.size() > (1 << 20) || n + 1 == rows) {
                if (write(file, chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                    return 2;
                chunk.clear();
            }
        }
    }
    // Seeking to the end yields the file size and leaves the offset there; each run rewinds first.
    const double fileBytes = double(lseek(file, 0, SEEK_END));
    std::printf("%llu generated links, %.0f bytes\n", static_cast<unsigned long long>(rows), fileBytes);

    const std::vector<unsigned> jobCounts = JobCounts();
    std::vector<std::vector<double>> batchTimes(jobCounts.size());
    std::vector<double> batchPeaks(jobCounts.size());
    std::vector<double> naiveTimes;
    // Each round runs naive once and then every job count, so shifts in machine load spread over
    // all variants instead of one.
    for (int i = 0; i < runs; ++i) {
        lseek(file, 0, SEEK_SET);
        const Result n = Run(naive, file);
        if (n.status != 0) {
            std::fprintf(stderr, "exit status %d (naive)\n", n.status);
            return 1;
        }
        naiveTimes.push_back(n.seconds);
        for (std::size_t j = 0; j < jobCounts.size(); ++j) {
            lseek(file, 0, SEEK_SET);
            const Result b = Run(batch, file, "--jobs=" + std::to_string(jobCounts[j]));
            if (b.status != 0) {
                std::fprintf(stderr, "exit status %d (pellomar-batch --jobs=%u)\n", b.status, jobCounts[j]);
                return 1;
            }
            batchTimes[j].push_back(b.seconds);
            // Keeps the largest peak seen across the runs.
            batchPeaks[j] = std::max(batchPeaks[j], b.peakMiB);
        }
    }
    const double naiveRate = double(rows) / Median(naiveTimes);
    // Index 0 is the one-job count, because JobCounts always puts 1 first.
    const double oneThreadRate = double(rows) / Median(batchTimes[0]);
    std::printf("naive batch              %10.0f rows/s  (median of %d, %.3f s)\n", naiveRate, runs,
                Median(naiveTimes));
    for (std::size_t j = 0; j < jobCounts.size(); ++j) {
        const double rate = double(rows) / Median(batchTimes[j]);
        // Efficiency divides the speed-up by the job count: 3.2x on 4 jobs prints as 0.80 of 4.
        std::printf("pellomar-batch --jobs=%-3u%10.0f rows/s  (median of %d, %.3f s)  %.2fx one thread (%.2f of "
                    "%u), %.2fx naive, peak RSS %.1f MiB\n",
                    jobCounts[j], rate, runs, Median(batchTimes[j]), rate / oneThreadRate,
                    rate / oneThreadRate / jobCounts[j], jobCounts[j], rate / naiveRate, batchPeaks[j]);
    }

    // The big table straight from the generator through a pipe: no disk.
    if (pipedBytes > 0) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return 2;
        const pid_t writer = fork();
        if (writer == 0) {
            close(pipeFds[0]);
            LinkGenerator generator;
            std::string chunk = kHeader;
            std::uint64_t written = 0;
            // Stops once at least pipedBytes are written, so up to one chunk more goes through; a
            // partial chunk is only written once it passes the threshold.
            for (std::uint64_t n = 0; written < pipedBytes; ++n) {
                chunk += generator.Row(n);
                if (chunk.size() > (1 << 16)) {
                    // A short write, e.g. after the reader has gone, ends the writer with status
                    // 1.
                    if (write(pipeFds[1], chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                        _exit(1);
                    written += chunk.size();
                    chunk.clear();
                }
            }
            _exit(0);
        }
        // Closing the parent's write end lets the batch program see end of input once the writer
        // finishes; otherwise the pipe would never close.
        close(pipeFds[1]);
        // On every processor, as by default.
        const Result big = Run(batch, pipeFds[0]);
        close(pipeFds[0]);
        // Reaps the writer after the reader is done.
        waitpid(writer, nullptr, 0);
        // Row rate is estimated from the small table's average bytes per row: 1e9 bytes at 60
        // bytes per row is about 16.7 million rows, or about 1.67 million rows/s over 10 s.
        std::printf("peak RSS        %10.1f MiB on %.2f GB through a pipe (about %.0f rows/s, exit status %d)\n", big.peakMiB,
                    double(pipedBytes) / 1e9, double(pipedBytes) / (fileBytes / double(rows)) / big.seconds,
                    big.status);
    }
    return 0;
}
