// SPDX-License-Identifier: GPL-3.0-or-later
// pellomar-batch: the window's press for every row of CSV tables.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "DecimalSeparator.h"
#include "Progress.h"

namespace {

constexpr char kProgram[] = "pellomar-batch";

// Descriptors 0 to 2 closed at the start. /dev/null takes their place, so
// that no file opened later takes it: reading "-" or writing the output then
// fails as it would have on the closed descriptor.
bool gClosedAtStart[3] = {};

// A failure to write the output: it cannot be reported in it.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void PrintHelp()
{
    std::printf(
        "Usage: %s [OPTION]... [FILE]...\n"
        "Compute the received signal level at both sites of each point-to-point\n"
        "radio link in the CSV tables FILE, exactly as the Pellomar window does,\n"
        "and write the tables with the results to standard output.\n"
        "\n"
        "With no FILE, or when FILE is -, read standard input.\n"
        "\n"
        "The header row names the columns frequency_mhz, distance_km,\n"
        "site1_tx_power_dbm, site1_antenna_gain, site1_connectors,\n"
        "site2_tx_power_dbm, site2_antenna_gain and site2_connectors, in any\n"
        "order; other columns are passed through. Appended to each row, or\n"
        "worked out again in their places where the header has them:\n"
        "signal_at_site2_dbm, signal_at_site1_dbm, path_loss_db and error.\n"
        "\n"
        "  -d, --delimiter=CHAR          separate cells with CHAR (\\t or tab for a\n"
        "                                tab) instead of the one the first header\n"
        "                                uses: ',', ';' or tab\n"
        "      --decimal-separator=CHAR  read and write numbers with CHAR instead\n"
        "                                of the separator of LC_NUMERIC\n"
        "      --max-cell-size=SIZE      stop at a cell longer than SIZE bytes (K, M\n"
        "                                and G for powers of 1024; 16M by default)\n"
        "  -j, --jobs=N                  press the rows on N threads (by default one\n"
        "                                for each processor the program may use)\n"
        "      --help        display this help and exit\n"
        "      --version     output version information and exit\n"
        "\n"
        "Exit status:\n"
        " 0  if every row was computed,\n"
        " 1  if some row failed (its error column says why),\n"
        " 2  if the options or an input are wrong, the output cannot be written\n"
        "    or memory ran out.\n"
        "\n"
        "Full documentation: man %s\n",
        kProgram, kProgram);
}

void PrintVersion()
{
    std::printf("%s (Pellomar) %s\n"
                "Copyright (C) 2024 Pellomar developers.\n"
                "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                kProgram, PELLOMAR_PRODUCT_VERSION);
}

// The exit status after --help or --version: a text that could not be
// written is reported as every other write error.
int FlushStdout()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !gClosedAtStart[STDOUT_FILENO])
        return 0;
    const int error = gClosedAtStart[STDOUT_FILENO] ? EBADF : errno;
    std::fprintf(stderr, "%s: write error%s%s\n", kProgram, error ? ": " : "", error ? std::strerror(error) : "");
    return 2;
}

[[noreturn]] void UsageError(const std::string &message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    std::exit(2);
}

// One byte, given as itself.
char OptionChar(const char *option, const char *value)
{
    if (std::strlen(value) != 1)
        UsageError(std::string("option '") + option + "' needs a single character, not '" + value + "'");
    return value[0];
}


void ReserveStandardDescriptors()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        gClosedAtStart[fd] = true;
        // The lowest free descriptor: this one, as those below are open.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            _exit(2);
    }
}

// The signal that asked the program to end, or 0. It ends at the next row
// boundary: a write once begun is finished, so no row is cut in two.
volatile std::sig_atomic_t gEndSignal = 0;
// Readable once a signal has come: a wait for input or for room in the
// output watches it too, so that a signal just before the wait ends it as
// well as one during it.
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    gEndSignal = signal;
    if (gSignalPipe[1] >= 0)
        (void)!write(gSignalPipe[1], "", 1);
    errno = savedErrno;
}

// Waits until `fd` is ready for `events`; false when a signal asked the
// program to end first.
bool WaitUntilReady(int fd, short events)
{
    pollfd fds[2] = {{fd, events, 0}, {gSignalPipe[0], POLLIN, 0}};
    while (poll(fds, gSignalPipe[0] >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
    return gEndSignal == 0;
}

void CatchEndSignals()
{
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gSignalPipe[0] = gSignalPipe[1] = -1;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // Left ignored when it was ignored, as under nohup.
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read waiting for input returns, and the program ends.
        sigaction(signal, &action, nullptr);
    }
}

Progress *gProgress = nullptr;

void ClearProgress()
{
    if (gProgress)
        gProgress->Clear();
}

// Ends as the signal would have ended the program, so that the shell sees
// the signal's own status.
void EndIfSignalled()
{
    const int signal = gEndSignal;
    if (signal == 0)
        return;
    ClearProgress();
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}

// Standard output, and where its last whole row ends when it is a regular
// file that the program writes at its end: a failed write is cut back to
// there, so that a full disk leaves whole rows only.
struct Output {
    bool cutBack = false;
    off_t wholeRowsEnd = 0;
    off_t at = 0; // where the next byte goes, in a regular file
    bool atRowBoundary = true;
    // A pipe, socket or terminal, whose writes may wait for a reader: rows
    // go out in writes of at most PIPE_BUF bytes, which a pipe takes whole
    // or not at all, so that a signal during a wait finds whole rows only.
    bool mayWait = false;
};
Output gOutput;

// Once a signal has come, a row whose writing has begun is finished only
// while the reader takes it within this time.
constexpr int kFinishRowMilliseconds = 1000;

void WatchOutput()
{
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0)
        return;
    gOutput.mayWait = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(STDOUT_FILENO);
    if (!S_ISREG(info.st_mode))
        return;
    // Opened for appending (>>), every write goes to the end, although the
    // offset says 0 before the first.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    const off_t at = flags >= 0 && (flags & O_APPEND) ? info.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
    // Written into the middle of a file (1<>file), what lies after is not ours to cut.
    gOutput.cutBack = at >= 0 && at >= info.st_size;
    gOutput.wholeRowsEnd = at;
    gOutput.at = at;
}

void CutBackToWholeRows()
{
    if (gOutput.cutBack && ftruncate(STDOUT_FILENO, gOutput.wholeRowsEnd) == 0)
        lseek(STDOUT_FILENO, gOutput.wholeRowsEnd, SEEK_SET);
}

long long MonotonicMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// After a signal, mid-row: waits until the output takes more, and ends the
// program when the reader has not taken it in time.
void WaitToFinishRow(long long &deadline)
{
    const long long now = MonotonicMilliseconds();
    if (deadline == 0)
        deadline = now + kFinishRowMilliseconds;
    pollfd ready{STDOUT_FILENO, POLLOUT, 0};
    while (poll(&ready, 1, int(std::max(0LL, deadline - MonotonicMilliseconds()))) < 0 && errno == EINTR) {
    }
    if ((ready.revents & POLLOUT) == 0 || MonotonicMilliseconds() >= deadline)
        EndIfSignalled();
}

// The bytes of the next write from `done` on: all of them, or into an output
// that may wait, the whole rows that fit in PIPE_BUF (a part of a row only
// when its row alone is longer).
std::size_t NextWrite(const OutputPiece &piece, std::size_t done)
{
    const std::size_t left = piece.text.size() - done;
    if (!gOutput.mayWait || left <= PIPE_BUF)
        return left;
    const auto after = std::upper_bound(piece.rowEnds.begin(), piece.rowEnds.end(), done + PIPE_BUF);
    if (after == piece.rowEnds.begin() || *(after - 1) <= done)
        return PIPE_BUF;
    return *(after - 1) - done;
}

// Written whole once begun; a row handed on in several pieces is finished
// before a signal ends the program, as long as the reader takes it.
void WriteOut(const OutputPiece &piece)
{
    if (gClosedAtStart[STDOUT_FILENO])
        throw WriteError(std::string("write error: ") + std::strerror(EBADF));
    if (gOutput.atRowBoundary)
        EndIfSignalled();
    const std::string_view text = piece.text;
    const off_t start = gOutput.at;
    std::size_t done = 0;
    auto nextEnd = piece.rowEnds.begin();
    long long deadline = 0;
    while (done < text.size()) {
        if (gOutput.mayWait) {
            if (gEndSignal != 0 && !gOutput.atRowBoundary)
                WaitToFinishRow(deadline);
            else if (!WaitUntilReady(STDOUT_FILENO, POLLOUT))
                EndIfSignalled();
        }
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, NextWrite(piece, done));
        if (n < 0) {
            if (errno == EINTR) {
                if (gOutput.atRowBoundary)
                    EndIfSignalled();
                continue;
            }
            const int error = errno;
            CutBackToWholeRows();
            throw WriteError(std::string("write error: ") + std::strerror(error));
        }
        done += std::size_t(n);
        gOutput.at += n;
        bool rowEnded = false;
        for (; nextEnd != piece.rowEnds.end() && *nextEnd <= done; ++nextEnd) {
            gOutput.wholeRowsEnd = start + off_t(*nextEnd);
            rowEnded = *nextEnd == done;
        }
        gOutput.atRowBoundary = rowEnded;
        if (rowEnded)
            EndIfSignalled();
    }
}

// A tab is hard to type on a command line: \t and tab stand for it too.
char DelimiterOption(const char *value)
{
    const std::string_view text = value;
    if (text == "\\t" || text == "tab")
        return '\t';
    return OptionChar("--delimiter", value);
}

// A separator that a number's own text can hold would read valid but wrong
// numbers ('0' turns 120.054 into 120054); one that the table's syntax uses
// would split or end cells.
void CheckDecimalSeparator(char separator, std::optional<char> delimiter)
{
    const std::string_view numberSyntax = "0123456789+-Ee";
    if (numberSyntax.find(separator) != std::string_view::npos)
        UsageError(std::string("the decimal separator cannot be '") + separator +
                   "': digits, signs and the exponent letters E and e belong to numbers");
    if (separator == ' ' || separator == '\t' || separator == '\v' || separator == '\f')
        UsageError("the decimal separator cannot be a blank: blanks may stand around a number");
    if (separator == '"')
        UsageError("the decimal separator cannot be a double quote: it quotes cells");
    if (separator == '\r' || separator == '\n')
        UsageError("the decimal separator cannot be CR or LF: they end rows");
    if (separator == '\0')
        UsageError("the decimal separator cannot be NUL");
    if (delimiter && separator == *delimiter)
        UsageError(std::string("the decimal separator cannot be the delimiter '") + separator + "'");
}

// More threads than this only cost memory: no machine gives them a core each.
constexpr unsigned long kMaxJobs = 1024;

unsigned JobsOption(const char *value)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long jobs = std::strtoul(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || *value == '-' || jobs == 0 || jobs > kMaxJobs)
        UsageError(std::string("option '--jobs' needs a number of threads from 1 to ") + std::to_string(kMaxJobs) +
                   ", not '" + value + "'");
    return unsigned(jobs);
}

// The processors the program may run on, as taskset or a container's
// limits leave them.
unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return unsigned(std::clamp<long>(CPU_COUNT(&set), 1, long(kMaxJobs)));
}

// A size in bytes, with an optional K, M or G for powers of 1024.
std::size_t SizeOption(const char *option, const char *value)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(value, &end, 10);
    int shift = 0;
    if (end != value && *end != '\0' && end[1] == '\0') {
        const std::string_view units = "KMG";
        const auto unit = units.find(*end);
        if (unit != std::string_view::npos) {
            shift = 10 * int(unit + 1);
            ++end;
        }
    }
    if (end == value || *end != '\0' || errno != 0 || number == 0 || *value == '-' ||
        number > (std::numeric_limits<std::size_t>::max() >> shift))
        UsageError(std::string("option '") + option + "' needs a size in bytes such as 65536, 64K or 1G, not '" +
                   value + "'");
    return std::size_t(number) << shift;
}

// A file name as coreutils show it in messages (quotef): as it is when the
// shell would take it so and it holds no colon, otherwise quoted for the
// shell, so that blanks, quotes, control characters and the colons that
// part a message's name from its line cannot be mistaken for its own text.
std::string QuotedName(std::string_view name)
{
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || u >= 0x80 || std::string_view("%+,-./=@_^#~").find(c) != std::string_view::npos;
    };
    if (!name.empty() && name[0] != '~' && name[0] != '#' && std::all_of(name.begin(), name.end(), plain))
        return std::string(name);
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    // A single quote and nothing that the shell reads inside double quotes.
    if (std::none_of(name.begin(), name.end(), control) && name.find('\'') != std::string_view::npos &&
        name.find_first_of("\"$`\\!") == std::string_view::npos)
        return '"' + std::string(name) + '"';
    std::string quoted;
    bool open = false;
    for (const char c : name) {
        if (control(c)) {
            if (open)
                quoted += '\'';
            open = false;
            static const char kEscapes[] = "a\ab\bt\tn\nv\vf\fr\r";
            const char *escape = c != '\0' ? std::strchr(kEscapes, c) : nullptr;
            char text[16];
            if (escape)
                std::snprintf(text, sizeof text, "$'\\%c'", escape[-1]);
            else
                std::snprintf(text, sizeof text, "$'\\%03o'", unsigned(static_cast<unsigned char>(c)));
            quoted += text;
            continue;
        }
        if (!open)
            quoted += '\'';
        open = true;
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    if (open)
        quoted += '\'';
    // Never a bare $'...' first, nor nothing at all: coreutils begin with ''.
    if (quoted.empty() || quoted[0] == '$')
        quoted.insert(0, "''");
    return quoted;
}

std::string InputName(const std::string &file)
{
    return file == "-" ? "standard input" : QuotedName(file);
}

// An input open for the time it is read; standard input stays open.
struct InputFile {
    explicit InputFile(const std::string &file) : fd(file == "-" ? STDIN_FILENO : Open(file)) {}
    ~InputFile()
    {
        if (fd > STDIN_FILENO)
            close(fd);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const int fd;

private:
    // Opening a FIFO waits for a writer, and a signal may end the wait.
    static int Open(const std::string &file)
    {
        for (;;) {
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 || errno != EINTR)
                return fd;
            EndIfSignalled();
        }
    }
};

// The total size of the inputs, when every one is a regular file.
std::optional<std::uint64_t> TotalSize(const std::vector<std::string> &files)
{
    std::uint64_t total = 0;
    for (const std::string &file : files) {
        struct stat info {};
        if ((file == "-" ? fstat(STDIN_FILENO, &info) : stat(file.c_str(), &info)) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        total += std::uint64_t(info.st_size);
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    ReserveStandardDescriptors();
    // getopt's own messages name the program, however it was started.
    argv[0] = const_cast<char *>(kProgram);
    enum { kDecimalSeparator = 256, kMaxCellSize, kHelp, kVersion };
    static const option options[] = {
        {"delimiter", required_argument, nullptr, 'd'},
        {"jobs", required_argument, nullptr, 'j'},
        {"decimal-separator", required_argument, nullptr, kDecimalSeparator},
        {"max-cell-size", required_argument, nullptr, kMaxCellSize},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    std::optional<char> delimiter;
    std::optional<char> separator;
    std::optional<std::size_t> maxCellSize;
    std::optional<unsigned> jobs;
    for (int c; (c = getopt_long(argc, argv, "d:j:", options, nullptr)) != -1;) {
        switch (c) {
        case 'd': delimiter = DelimiterOption(optarg); break;
        case 'j': jobs = JobsOption(optarg); break;
        case kDecimalSeparator: separator = OptionChar("--decimal-separator", optarg); break;
        case kMaxCellSize: maxCellSize = SizeOption("--max-cell-size", optarg); break;
        case kHelp: PrintHelp(); return FlushStdout();
        case kVersion: PrintVersion(); return FlushStdout();
        default: UsageError("");
        }
    }

    if (separator)
        SetDecimalSeparator(*separator);
    else
        RefreshDecimalSeparator();
    if (delimiter && (*delimiter == '"' || *delimiter == '\r' || *delimiter == '\n'))
        UsageError("the delimiter cannot be a double quote, CR or LF");
    if (separator)
        CheckDecimalSeparator(*separator, delimiter);

    std::vector<std::string> files(argv + optind, argv + argc);
    if (files.empty())
        files.push_back("-");

    std::unique_ptr<Progress> progress;
    // Not among rows shown on a terminal.
    if (isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO))
        if (const auto total = TotalSize(files))
            progress = std::make_unique<Progress>(STDERR_FILENO, *total);
    gProgress = progress.get();
    CatchEndSignals();
    // Past a file size limit, a write fails with EFBIG and is reported and
    // cut back as any other, instead of the signal killing the program mid-row.
    signal(SIGXFSZ, SIG_IGN);
    WatchOutput();

    Batch batch(delimiter, WriteOut, [&progress](std::uint64_t rows, std::uint64_t bytes) {
        if (progress)
            progress->Update(rows, bytes);
    });
    if (maxCellSize)
        batch.SetMaxCellSize(*maxCellSize);
    if (separator)
        batch.RefuseDelimiter(*separator);
    batch.SetJobs(jobs.value_or(UsableProcessors()));
    // Someone is watching: each row as it comes.
    batch.SetFlushEveryRow(isatty(STDOUT_FILENO) == 1);
    // Neither message nor clearing allocates: they may follow std::bad_alloc.
    const auto endRun = [&progress](const char *message) {
        if (progress)
            progress->Clear();
        std::fprintf(stderr, "%s: %s\n", kProgram, message);
        return 2;
    };
    try {
        try {
            for (const std::string &file : files) {
                const std::string name = InputName(file);
                if (file == "-" && gClosedAtStart[STDIN_FILENO])
                    throw InputError(name + ": " + std::strerror(EBADF));
                // A FIFO's open waits for a writer: the rows so far are shown first.
                struct stat named {};
                if (file != "-" && stat(file.c_str(), &named) == 0 && S_ISFIFO(named.st_mode))
                    batch.Flush();
                const InputFile input(file);
                const int fd = input.fd;
                if (fd < 0)
                    throw InputError(name + ": " + std::strerror(errno));
                struct stat info {};
                const bool mayWait = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
                auto source = [fd, &name, mayWait, &batch](char *buffer, std::size_t size) -> std::size_t {
                    for (;;) {
                        if (gOutput.atRowBoundary)
                            EndIfSignalled();
                        // The rows so far are shown before waiting for more.
                        pollfd ready{fd, POLLIN, 0};
                        const int waiting = mayWait ? poll(&ready, 1, 0) : 1;
                        // Interrupted: a signal, which the loop's start ends the program for.
                        if (waiting < 0)
                            continue;
                        if (waiting == 0) {
                            batch.Flush();
                            if (!WaitUntilReady(fd, POLLIN) && gOutput.atRowBoundary)
                                continue;
                        }
                        const ssize_t n = read(fd, buffer, size);
                        if (n >= 0)
                            return std::size_t(n);
                        if (errno != EINTR)
                            throw InputError(name + ": " + std::strerror(errno));
                    }
                };
                batch.Process(name, source);
            }
        } catch (const InputError &e) {
            // The rows before the fault are whole; they stay.
            batch.Flush();
            return endRun(e.what());
        } catch (const std::bad_alloc &) {
            // So are those the batch still holds; a part of a row handed on
            // before is taken back where the output allows it.
            if (!gOutput.atRowBoundary)
                CutBackToWholeRows();
            else
                batch.Flush();
            return endRun("memory exhausted");
        }
        batch.Flush();
    } catch (const WriteError &e) {
        return endRun(e.what());
    }
    EndIfSignalled();
    if (progress)
        progress->Clear();
    return batch.FailedRows() == 0 ? 0 : 1;
}
