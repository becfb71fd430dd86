// SPDX-License-Identifier: GPL-3.0-or-later
// The batch program as a process: signals, write errors, terminals, closed
// descriptors and the command line, where the parts alone cannot show it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kHeader =
    "link,frequency_mhz,distance_km,site1_tx_power_dbm,site1_antenna_gain,site1_connectors,site2_tx_power_dbm,"
    "site2_antenna_gain,site2_connectors\n";

// Rows that differ from each other, so that a row cut or repeated shows.
std::string Rows(int count, int first = 0)
{
    std::string rows;
    char row[128];
    for (int i = first; i < first + count; ++i) {
        const int n = std::snprintf(row, sizeof row, "L%07d,%d,%d.%02d,%d,%d,%d,%d,%d,%d\n", i, 900 + i % 30000,
                                    1 + i % 80, i % 100, 10 + i % 21, 10 + i % 29, i % 5, 10 + i % 17, 12 + i % 23,
                                    i % 4);
        rows.append(row, std::size_t(n));
    }
    return rows;
}

struct Options {
    std::vector<std::string> args;
    std::string input;          // written to standard input through a pipe
    bool closeStdin = false;    // start with descriptor 0 closed
    int stdoutFd = -1;          // given as standard output instead of a pipe
    std::string locale = "C";
    rlim_t addressSpace = RLIM_INFINITY;
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + the signal that ended it
};

int Status(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Starts the program with the given descriptors as 0, 1 and 2 (-1: closed).
// `addressSpace` bounds the program's memory, in bytes.
pid_t Start(const std::vector<std::string> &args, int in, int out, int err, const std::string &locale,
            rlim_t addressSpace = RLIM_INFINITY)
{
    std::vector<std::string> command;
    if (*PELLOMAR_EMULATOR)
        command.push_back(PELLOMAR_EMULATOR);
    command.push_back(PELLOMAR_BATCH_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The test's own disposition of these must not carry over.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            signal(s, SIG_DFL);
        if (addressSpace != RLIM_INFINITY) {
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        const int fds[3] = {in, out, err};
        // Out of the way first, so that dup2 cannot overwrite one still needed.
        int moved[3];
        for (int i = 0; i < 3; ++i)
            moved[i] = fds[i] < 0 ? -1 : fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
        for (int i = 0; i < 3; ++i) {
            if (moved[i] < 0)
                close(i);
            else
                dup2(moved[i], i);
        }
        setenv("LC_ALL", locale.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the program to its end, feeding the input from a thread.
Outcome RunProgram(const Options &options)
{
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = Start(options.args, options.closeStdin ? -1 : in[0],
                            options.stdoutFd >= 0 ? options.stdoutFd : out[1], err[1], options.locale,
                            options.addressSpace);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::thread feeder([fd = in[1], &input = options.input] {
        signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        close(fd);
    });
    Outcome outcome;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *into[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    feeder.join();
    outcome.status = Status(status);
    return outcome;
}

std::string ReadFile(int fd)
{
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            return text;
        text.append(buffer, std::size_t(n));
        at += n;
    }
}

// What a pipe or a terminal gives up to its other end's close; closes it.
std::string ReadToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(fd);
    return text;
}

// A file that is gone when it is closed.
int TemporaryFile()
{
    char path[] = "/tmp/pellomar-batch-test-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    return fd;
}

// Whole rows only: a beginning of the complete output that ends at a row's end.
::testing::AssertionResult WholeRowsOf(const std::string &out, const std::string &complete)
{
    if (complete.compare(0, out.size(), out) != 0)
        return ::testing::AssertionFailure() << "the output is not the beginning of the complete output";
    if (!out.empty() && out.back() != '\n')
        return ::testing::AssertionFailure()
               << "the output ends inside a row: ..." << out.substr(out.size() - std::min<std::size_t>(out.size(), 60));
    return ::testing::AssertionSuccess();
}

// Equal texts; a difference is shown by the sizes and where it begins, not
// by two copies of a big output.
::testing::AssertionResult SameText(const std::string &got, const std::string &expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    const std::size_t common = std::min(got.size(), expected.size());
    const auto first = std::mismatch(got.begin(), got.begin() + long(common), expected.begin()).first;
    const std::size_t at = std::size_t(first - got.begin());
    const std::size_t from = at - std::min<std::size_t>(at, 40);
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size() << " were expected, "
                                         << "first different at " << at << ": ..." << got.substr(from, 80)
                                         << "\nexpected ..." << expected.substr(from, 80);
}

// Stops the program with a signal at many points of a big output, into a
// pipe and into a file. The points are chosen by bytes seen, not by time:
// into a pipe, after a random number of output bytes has been read through
// a small pipe buffer, so that the program is often inside a write; into a
// file, after a random number of input bytes has been fed.
void EndAtRowBoundaries(const std::string &jobs, int rounds, unsigned firstState)
{
    const std::string input = kHeader + Rows(60000);
    const Outcome complete = RunProgram({.args = {}, .input = input});
    ASSERT_EQ(complete.status, 0) << complete.err;

    std::mt19937 random(firstState);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int endedBySignal = 0;
    for (int round = 0; round < rounds; ++round) {
        const int sig = signals[round % 3];
        const bool intoFile = round % 2 == 1;
        SCOPED_TRACE(std::string(intoFile ? "into a file" : "into a pipe") + ", signal " + strsignal(sig) + ", " +
                     jobs + ", round " + std::to_string(round));
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        fcntl(out[0], F_SETPIPE_SZ, 4096);
        const int file = intoFile ? TemporaryFile() : -1;
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = Start({jobs}, in[0], intoFile ? file : out[1], devNull, "C");
        close(in[0]);
        close(out[1]);
        close(devNull);

        // Into a file: the signal after this many input bytes; into a pipe,
        // after this many output bytes.
        const std::size_t point = std::uniform_int_distribution<std::size_t>(1, input.size() - 1)(random);
        // The input stays open until the program has ended: its end would
        // let the program finish by itself.
        std::thread feeder([fd = in[1], &input, intoFile, point, pid, sig] {
            signal(SIGPIPE, SIG_IGN);
            const std::size_t until = intoFile ? point : input.size();
            std::size_t done = 0;
            while (done < until) {
                const ssize_t n = write(fd, input.data() + done, std::min<std::size_t>(until - done, 4096));
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            if (intoFile)
                kill(pid, sig);
        });
        std::string got;
        bool sent = false;
        for (;;) {
            // A generous bound, only so that a program that holds its rows
            // back cannot hang the test.
            pollfd ready{out[0], POLLIN, 0};
            if (poll(&ready, 1, 20000) == 0 && !sent) {
                kill(pid, sig);
                sent = true;
                continue;
            }
            char buffer[1024];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, std::size_t(n));
            if (!intoFile && !sent && got.size() >= point) {
                kill(pid, sig);
                sent = true;
            }
        }
        int status = 0;
        feeder.join();
        waitpid(pid, &status, 0);
        close(in[1]);
        close(out[0]);
        if (intoFile) {
            got = ReadFile(file);
            close(file);
        }
        EXPECT_TRUE(WholeRowsOf(got, complete.out));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << Status(status);
        endedBySignal += WIFSIGNALED(status) ? 1 : 0;
    }
    EXPECT_EQ(endedBySignal, rounds);
}

TEST(Signals, EndTheProgramAtARowBoundary) { EndAtRowBoundaries("--jobs=1", 36, 16); }

// On several threads, the rows of the blocks not yet handed on are dropped.
TEST(Signals, EndTheProgramAtARowBoundaryOnSeveralThreads) { EndAtRowBoundaries("--jobs=3", 18, 17); }

// A signal ends the program while its output waits for a reader that takes
// nothing: at the row boundary already written, whatever the reader does.
TEST(Signals, EndTheProgramWhileTheOutputPipeIsFull)
{
    const std::string input = kHeader + Rows(20000);
    const Outcome complete = RunProgram({.args = {}, .input = input});
    ASSERT_EQ(complete.status, 0) << complete.err;
    const int file = TemporaryFile();
    ASSERT_EQ(write(file, input.data(), input.size()), ssize_t(input.size()));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // One thread, and several, which hand on a block's rows at once.
        const std::string jobs = sig == SIGINT ? "--jobs=3" : "--jobs=1";
        SCOPED_TRACE(std::string(strsignal(sig)) + ", " + jobs);
        lseek(file, 0, SEEK_SET);
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const int capacity = fcntl(out[0], F_SETPIPE_SZ, 65536) >= 0 ? fcntl(out[0], F_GETPIPE_SZ) : 65536;
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = Start({jobs}, file, out[1], devNull, "C");
        close(out[1]);
        close(devNull);
        // Half a pipe's worth written: the program's writes wait, or soon
        // will (each write of whole rows begins a page of the pipe, so a
        // full one holds less than its capacity). The polls are bounded only
        // so that a fault cannot hang the test.
        int held = 0;
        for (int poll = 0; poll < 2000 && held < capacity / 2; ++poll) {
            usleep(10000);
            ioctl(out[0], FIONREAD, &held);
        }
        ASSERT_GE(held, capacity / 2);
        kill(pid, sig);
        int status = 0;
        pid_t ended = 0;
        for (int poll = 0; poll < 2000 && ended == 0; ++poll) {
            ended = waitpid(pid, &status, WNOHANG);
            if (ended == 0)
                usleep(10000);
        }
        if (ended == 0) {
            ADD_FAILURE() << "the program still waits for its reader after the signal";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
        close(out[0]);
        EXPECT_TRUE(WholeRowsOf(got, complete.out));
        EXPECT_EQ(Status(status), 128 + sig);
    }
    close(file);
}

// A signal while the program waits to open a FIFO that nobody writes ends
// it as anywhere else, with the signal's own status and no message.
TEST(Signals, EndTheProgramWhileItOpensAFifo)
{
    char dir[] = "/tmp/pellomar-batch-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/links.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = Start({fifo}, devNull, devNull, err[1], "C");
        close(err[1]);
        close(devNull);
        // Where the kernel says it waits: in the open, for a writer. Bounded
        // only so that a fault cannot hang the test.
        const std::string wchanPath = "/proc/" + std::to_string(pid) + "/wchan";
        std::string wchan;
        for (int poll = 0; poll < 2000 && wchan != "wait_for_partner"; ++poll) {
            usleep(10000);
            const int file = open(wchanPath.c_str(), O_RDONLY | O_CLOEXEC);
            wchan = file >= 0 ? ReadFile(file) : "";
            if (file >= 0)
                close(file);
        }
        if (wchan != "wait_for_partner") {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(err[0]);
            GTEST_SKIP() << "the kernel does not show where the program waits (" << wchan << ")";
        }
        kill(pid, sig);
        const std::string message = ReadToEnd(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(Status(status), 128 + sig);
        EXPECT_EQ(message, "");
    }
    unlink(fifo.c_str());
    rmdir(dir);
}

// Memory running out is the run's fault, not a row's: the rows before it
// stay whole, the program says so and exits 2, wherever in the row the
// memory runs out (reading it, pressing it or writing its error text).
TEST(Memory, ExhaustionEndsTheRunAfterTheWholeRowsBefore)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limits";
#endif
    if (*PELLOMAR_EMULATOR)
        GTEST_SKIP() << "the emulator reserves more address space than the limits";
    const std::string before = kHeader + Rows(3);
    // A cell of 20 MiB that is no number: its error text would repeat it.
    const std::string input = before + "huge," + std::string(20 << 20, 'x') + ",10,20,24,1,20,24,1\n" + Rows(2, 3);
    const Outcome reference = RunProgram({.args = {}, .input = before});
    ASSERT_EQ(reference.status, 0);
    // In KiB, as ulimit -v takes them; each runs out at another point.
    for (const rlim_t kib : {50000, 80000, 120000}) {
        for (const std::string jobs : {"--jobs=1", "--jobs=2"}) {
            SCOPED_TRACE(std::to_string(kib) + " KiB, " + jobs);
            const Outcome run =
                RunProgram({.args = {jobs, "--max-cell-size=100M"}, .input = input, .addressSpace = kib << 10});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "pellomar-batch: memory exhausted\n");
            EXPECT_TRUE(SameText(run.out, reference.out));
        }
    }
}

// The whole rows of `complete` that fit in `capacity` bytes; the rows of
// these tables hold no quoted line break, so each LF ends one.
std::string WholeRowsWithin(const std::string &complete, std::size_t capacity)
{
    const std::size_t end = capacity == 0 ? std::string::npos : complete.rfind('\n', capacity - 1);
    return end == std::string::npos ? "" : complete.substr(0, end + 1);
}

// Outputs that fill a file, each onto what the file held before.
struct FillCase {
    const char *name;
    std::string before; // the file's text before the run, opened for appending when not empty
    std::string input;
};

std::vector<FillCase> FillCases()
{
    return {
        {"many rows into a new file", "", kHeader + Rows(20000)},
        {"many rows appended (>>)", "old\n", kHeader + Rows(20000)},
        // The long row's first piece holds the rows before it; they fit.
        {"short rows then a row longer than the room", "", kHeader + Rows(1) + std::string(300000, 'n') +
                                                               ",2400,10,20,24,1,20,24,1\n" + Rows(2, 1)},
    };
}

// Opens `path` for the program's output as the shell would for > or >>.
int OpenOutput(const std::string &path, const FillCase &c)
{
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (c.before.empty())
        return file;
    EXPECT_EQ(write(file, c.before.data(), c.before.size()), ssize_t(c.before.size()));
    close(file);
    // As >> opens it: every write at the end, the offset 0 until the first.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

// The rows that fit before the file is full stay, whole, after what the
// file held; the message and the exit status say what went wrong.
void ExpectCutBackToWholeRows(const std::string &path, std::size_t capacity, const std::string &expectedError)
{
    for (const FillCase &c : FillCases()) {
        for (const std::string jobs : {"--jobs=1", "--jobs=3"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + jobs);
            const Outcome complete = RunProgram({.args = {}, .input = c.input});
            ASSERT_EQ(complete.status, 0) << complete.err;
            const int file = OpenOutput(path, c);
            const Outcome full = RunProgram({.args = {jobs}, .input = c.input, .stdoutFd = file});
            close(file);
            EXPECT_EQ(full.status, 2);
            EXPECT_EQ(full.err, "pellomar-batch: write error: " + expectedError + "\n");
            const int written = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const std::string kept = WholeRowsWithin(complete.out, capacity - c.before.size());
            EXPECT_TRUE(SameText(ReadFile(written), c.before + kept));
            close(written);
            unlink(path.c_str());
        }
    }
}

TEST(FullDisk, CutsTheFileBackToTheLastWholeRow)
{
    char dir[] = "/tmp/pellomar-batch-full-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // 50 pages of 4 KiB for the file's data.
    if (mount("tmpfs", dir, "tmpfs", MS_NOSUID | MS_NODEV, "size=200k") != 0) {
        const int error = errno;
        rmdir(dir);
        GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(error)
                     << "); FileSizeLimitCutsTheFileBack reaches the same cut by a file size limit";
    }
    ExpectCutBackToWholeRows(std::string(dir) + "/out.csv", 200 << 10, "No space left on device");
    umount2(dir, MNT_DETACH);
    rmdir(dir);
}

// The same where no file system can be mounted: a file size limit makes the
// write fail as a full disk does. The program must not die of SIGXFSZ, the
// limit's signal, which the test itself ignores while it holds the limit.
TEST(FullDisk, FileSizeLimitCutsTheFileBack)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 200000;
    // The child inherits the limit, and SIGXFSZ as it was at the start.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    char dir[] = "/tmp/pellomar-batch-limit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ExpectCutBackToWholeRows(std::string(dir) + "/out.csv", 200000, "File too large");
    rmdir(dir);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

// A random table as users' tables go wrong: failing rows, quoted line
// breaks and quotes, empty lines, the line ends of other systems, and now
// and then a fault that stops the run, somewhere in it.
struct RandomTable {
    std::vector<std::string> args;
    std::string input;
};

RandomTable MakeRandomTable(std::mt19937 &random, bool longRow)
{
    const auto draw = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    RandomTable table;
    const char *const endings[] = {"\n", "\r\n", "\r"};
    const int endingKind = draw(4); // one of them throughout, or mixed
    const auto ending = [&] { return std::string(endings[endingKind < 3 ? endingKind : draw(3)]); };
    std::string input = kHeader.substr(0, kHeader.size() - 1) + ending();
    // One block of 64 KiB holds some 1,400 of these rows: one to three blocks.
    const int rows = 1500 + draw(2500);
    const int faultAt = draw(3) == 0 ? draw(rows) : -1;
    // Longer than a block may hold: pressed by the thread that reads.
    const int longAt = longRow ? draw(rows) : -1;
    const int fault = draw(4);
    if (faultAt >= 0 && fault == 3)
        table.args.push_back("--max-cell-size=4K");
    for (int i = 0; i < rows; ++i) {
        std::string row = Rows(1, i);
        row.pop_back();
        const int kind = draw(40);
        if (kind == 0)
            row.replace(row.find(','), 1, ",0"); // frequency 0: a row that fails
        else if (kind == 1)
            row.replace(0, row.find(','), "\"L" + std::to_string(i) + "\nsecond line\"");
        else if (kind == 2)
            row.replace(0, row.find(','), "\"say \"\"hi\"\", \r\nthen go\"");
        else if (kind == 3)
            input += ending(); // an empty line
        else if (kind == 4)
            row.replace(row.find(','), 1, ",x"); // no number: fails with its text
        if (i == longAt)
            row.replace(0, row.find(','), "\"" + std::string(1100000, 'q') + "\nq\"");
        if (i == faultAt) {
            switch (fault) {
            case 0: row += ",extra"; break;
            case 1: row.replace(0, row.find(','), "\"L\"x"); break;
            case 2: row += ",\"never closed"; break;
            default: row.replace(0, row.find(','), std::string(5000, 'n')); break;
            }
        }
        input += row + ending();
    }
    table.input = input;
    return table;
}

// On several threads the output is the one of a single thread, byte for
// byte, and so are the message and the status where a fault stops the run:
// from a pipe and from files, one input or two.
TEST(Jobs, GiveTheOutputOfOneThread)
{
    std::mt19937 random(2025);
    int faults = 0;
    for (int round = 0; round < 8; ++round) {
        const RandomTable table = MakeRandomTable(random, round % 5 == 0);
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> args = table.args;
        std::string input;
        char path[] = "/tmp/pellomar-batch-jobs-XXXXXX";
        const bool fromFiles = round % 2 == 1;
        if (fromFiles) {
            const int file = mkstemp(path);
            ASSERT_EQ(write(file, table.input.data(), table.input.size()), ssize_t(table.input.size()));
            close(file);
            // Twice: the second input's header must match, its rows follow.
            args.insert(args.end(), {path, path});
        } else {
            input = table.input;
        }
        std::vector<std::string> one = args;
        one.insert(one.begin(), "--jobs=1");
        const Outcome reference = RunProgram({.args = one, .input = input});
        faults += reference.status == 2 ? 1 : 0;
        for (const char *jobs : {"--jobs=2", "-j5"}) {
            std::vector<std::string> many = args;
            many.insert(many.begin(), jobs);
            const Outcome run = RunProgram({.args = many, .input = input});
            EXPECT_TRUE(SameText(run.out, reference.out)) << jobs;
            EXPECT_EQ(run.err, reference.err) << jobs;
            EXPECT_EQ(run.status, reference.status) << jobs;
        }
        if (fromFiles)
            unlink(path);
    }
    // Some runs were stopped by a fault, the others ended with failed rows.
    EXPECT_GT(faults, 0);
    EXPECT_LT(faults, 8);
}

const std::string kUsageHint = "Try 'pellomar-batch --help' for more information.\n";

// A separator that could be read as part of a number, or of the table's
// syntax, would give valid but wrong numbers: refused, with the reason.
TEST(CommandLine, RefusesDecimalSeparatorsThatCorruptNumbers)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const char *const kNumberSyntax = ": digits, signs and the exponent letters E and e belong to numbers";
    const Case cases[] = {
        {{"--decimal-separator=0"}, kNumberSyntax},
        {{"--decimal-separator=5"}, kNumberSyntax},
        {{"--decimal-separator=-"}, kNumberSyntax},
        {{"--decimal-separator=+"}, kNumberSyntax},
        {{"--decimal-separator=e"}, kNumberSyntax},
        {{"--decimal-separator=E"}, kNumberSyntax},
        {{"--decimal-separator= "}, "the decimal separator cannot be a blank: blanks may stand around a number"},
        {{"--decimal-separator=\t"}, "the decimal separator cannot be a blank: blanks may stand around a number"},
        {{"--decimal-separator=\""}, "the decimal separator cannot be a double quote: it quotes cells"},
        {{"--decimal-separator=\n"}, "the decimal separator cannot be CR or LF: they end rows"},
        {{"--decimal-separator=\r"}, "the decimal separator cannot be CR or LF: they end rows"},
        {{"-d;", "--decimal-separator=;"}, "the decimal separator cannot be the delimiter ';'"},
        {{"--decimal-separator=,", "--delimiter=,"}, "the decimal separator cannot be the delimiter ','"},
    };
    for (const Case &c : cases) {
        const std::string separator = c.args.back();
        SCOPED_TRACE(separator);
        const Outcome run = RunProgram({.args = c.args, .input = kHeader + Rows(2)});
        EXPECT_EQ(run.status, 2);
        std::string message = c.message;
        if (message[0] == ':')
            message = "the decimal separator cannot be '" + separator.substr(separator.size() - 1) + "'" + message;
        EXPECT_EQ(run.err, "pellomar-batch: " + message + "\n" + kUsageHint);
        EXPECT_EQ(run.out, "");
    }
    // What numbers never hold is taken (the rows' "36.75" then fails in its row).
    for (const char *separator : {"--decimal-separator=/", "--decimal-separator=x"}) {
        const Outcome run = RunProgram({.args = {separator}, .input = kHeader + Rows(2)});
        EXPECT_EQ(run.status, 1) << separator;
        EXPECT_EQ(run.err, "") << separator;
    }
}

std::string WithDelimiter(std::string text, char delimiter)
{
    std::replace(text.begin(), text.end(), ',', delimiter);
    return text;
}

// Without --delimiter the header says which one the table uses, whatever
// the locale; the output uses the same.
TEST(CommandLine, TakesTheDelimiterFromTheHeader)
{
    const std::string table = kHeader + Rows(3);
    const Outcome reference = RunProgram({.args = {}, .input = table});
    ASSERT_EQ(reference.status, 0);
    for (const char delimiter : {',', ';', '\t'}) {
        for (const char *locale : {"C", "de_DE.UTF-8"}) {
            SCOPED_TRACE(std::string("delimiter ") + delimiter + ", " + locale);
            // Whole numbers only, which read alike under both separators.
            std::string input = "\xEF\xBB\xBF" + WithDelimiter(kHeader, delimiter) +
                                WithDelimiter("a,2400,10,20,24,1,20,24,1\n", delimiter);
            const Outcome run = RunProgram({.args = {}, .input = input, .locale = locale});
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            const std::string loss = std::string(locale) == "C" ? "120.05422483423212" : "120,05422483423212";
            EXPECT_EQ(run.out, WithDelimiter(kHeader.substr(0, kHeader.size() - 1) +
                                                 ",signal_at_site2_dbm,signal_at_site1_dbm,path_loss_db,error\n" +
                                                 "a,2400,10,20,24,1,20,24,1,-53,-53,",
                                             delimiter) +
                                   (delimiter == ',' && loss.find(',') != std::string::npos ? '"' + loss + '"' : loss) +
                                   delimiter + "\n");
        }
    }
    // A decimal separator given may not be the delimiter the header is found
    // to use, as it may not be the one given; the locale's may, as the
    // writer quotes the numbers then.
    const std::string wholeNumbers = kHeader + "a,2400,10,20,24,1,20,24,1\n";
    const Outcome refused =
        RunProgram({.args = {"--decimal-separator=;"}, .input = WithDelimiter(wholeNumbers, ';')});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pellomar-batch: standard input:1: the decimal separator cannot be the delimiter ';' "
                           "that the header uses\n");
    EXPECT_EQ(refused.out, "");
    const Outcome separatorElsewhere = RunProgram({.args = {"--decimal-separator=;"}, .input = wholeNumbers});
    EXPECT_EQ(separatorElsewhere.status, 0) << separatorElsewhere.err;
    // Given, it is taken; a header that does not split with it is named.
    const Outcome given = RunProgram({.args = {"-d;"}, .input = table});
    EXPECT_EQ(given.status, 2);
    EXPECT_EQ(given.err, "pellomar-batch: standard input:1: no column 'frequency_mhz' in the header, "
                         "whose cells appear to be separated by ','\n");
    const Outcome tabs = RunProgram({.args = {"-d,"}, .input = WithDelimiter(table, '\t')});
    EXPECT_EQ(tabs.err, "pellomar-batch: standard input:1: no column 'frequency_mhz' in the header, "
                        "whose cells appear to be separated by tabs\n");
}

// A stray quote is reported where it is, after at most the longest cell
// allowed, not after the whole input; the limit can be raised.
TEST(CommandLine, ReportsAStrayQuoteAtTheCellLimit)
{
    // Past the 16 MiB allowed by default, short of 32 MiB.
    const std::string rows = Rows(100000) + std::string(17 << 20, ' ');
    const Outcome run = RunProgram({.args = {}, .input = kHeader + Rows(1) + "\"" + rows});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pellomar-batch: standard input:3: a field of more than 16777216 bytes begins here (a quote "
                       "never closed?); --max-cell-size raises the limit\n");
    const Outcome small = RunProgram({.args = {"--max-cell-size=1K"}, .input = kHeader + "\"" + std::string(1025, 'x')});
    EXPECT_EQ(small.err, "pellomar-batch: standard input:2: a field of more than 1024 bytes begins here (a quote "
                         "never closed?); --max-cell-size raises the limit\n");
    const Outcome raised = RunProgram({.args = {"--max-cell-size=32M"}, .input = kHeader + Rows(1) + "\"" + rows});
    EXPECT_EQ(raised.err, "pellomar-batch: standard input:3: unterminated quoted field\n");
    for (const char *size : {"0", "x", "1T", "-1", "99999999999999999999", "16MB"}) {
        const Outcome wrong = RunProgram({.args = {std::string("--max-cell-size=") + size}, .input = kHeader});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.err, std::string("pellomar-batch: option '--max-cell-size' needs a size in bytes such as "
                                         "65536, 64K or 1G, not '") +
                                 size + "'\n" + kUsageHint);
    }
}

// A row is written before the program waits for more input, so that a slow
// source's rows show as they come, whatever ends them: a lone CR ends its
// record when it arrives, without waiting for a byte that might be an LF.
// Bounded by a generous wait, only so that a program that holds its rows
// back fails instead of hanging.
TEST(SlowInput, RowsAppearBeforeTheProgramWaits)
{
    for (const std::string ending : {"\n", "\r\n", "\r"}) {
        for (const std::string jobs : {"--jobs=1", "--jobs=3"}) {
            SCOPED_TRACE(std::string(ending == "\n" ? "LF" : ending == "\r" ? "CR" : "CR LF") + ", " + jobs);
            const auto ended = [&ending](std::string text) {
                std::string out;
                for (const char c : text)
                    out += c == '\n' ? ending : std::string(1, c);
                return out;
            };
            int in[2], out[2];
            ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
            const pid_t pid = Start({jobs}, in[0], out[1], devNull, "C");
            close(in[0]);
            close(out[1]);
            close(devNull);
            const Outcome reference = RunProgram({.args = {}, .input = kHeader + Rows(3)});
            std::string got;
            for (int row = 0; row < 3; ++row) {
                const std::string piece = ended((row == 0 ? kHeader : "") + Rows(1, row));
                ASSERT_EQ(write(in[1], piece.data(), piece.size()), ssize_t(piece.size()));
                // The header and this row, then the program waits.
                const std::size_t lines = std::size_t(row) + 2;
                while (std::size_t(std::count(got.begin(), got.end(), '\n')) < lines) {
                    pollfd ready{out[0], POLLIN, 0};
                    ASSERT_EQ(poll(&ready, 1, 20000), 1) << "row " << row << " held back while the program waits";
                    char buffer[4096];
                    const ssize_t n = read(out[0], buffer, sizeof buffer);
                    ASSERT_GT(n, 0);
                    got.append(buffer, std::size_t(n));
                }
            }
            close(in[1]);
            got += ReadToEnd(out[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_EQ(Status(status), 0);
            EXPECT_EQ(got, reference.out);
        }
    }
}

// With the rows going to a file and standard error a terminal, the bar
// shows the rows done, on one thread and on several, and is taken off the
// line at the end.
TEST(Terminal, ShowsTheProgressWhileTheRowsGoToAFile)
{
    const std::string input = kHeader + Rows(20000);
    const Outcome complete = RunProgram({.args = {}, .input = input});
    for (const std::string jobs : {"--jobs=1", "--jobs=3"}) {
        SCOPED_TRACE(jobs);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const int in = TemporaryFile();
        ASSERT_EQ(write(in, input.data(), input.size()), ssize_t(input.size()));
        lseek(in, 0, SEEK_SET);
        const int out = TemporaryFile();
        const pid_t pid = Start({jobs}, in, out, slave, "C");
        close(slave);
        close(in);
        const std::string shown = ReadToEnd(master);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(Status(status), 0);
        EXPECT_TRUE(SameText(ReadFile(out), complete.out));
        close(out);
        // Drawn at least once, with a count of rows, then cleared.
        EXPECT_NE(shown.find(" rows, "), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
    }
}

// Rows and a progress bar on the same terminal would mix: the bar is left
// out when the rows go to a terminal, as curl does.
TEST(Terminal, NoProgressBarAmongTheRows)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int file = TemporaryFile();
    const std::string input = kHeader + Rows(5000);
    ASSERT_EQ(write(file, input.data(), input.size()), ssize_t(input.size()));
    lseek(file, 0, SEEK_SET);
    const pid_t pid = Start({}, file, slave, slave, "C");
    close(slave);
    close(file);
    const std::string shown = ReadToEnd(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(Status(status), 0);
    EXPECT_NE(shown.find("L0004999,"), std::string::npos);
    EXPECT_EQ(shown.find("rows/s"), std::string::npos);
    EXPECT_EQ(shown.find("\033[K"), std::string::npos);
}

TEST(CommandLine, ReportsAFailedWriteOfHelpAndVersion)
{
    for (const char *option : {"--help", "--version"}) {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        const Outcome run = RunProgram({.args = {option}, .input = "", .stdoutFd = full});
        close(full);
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.err, "pellomar-batch: write error: No space left on device\n") << option;
    }
}

// Standard input twice: the second time it is at its end, which adds no rows.
TEST(CommandLine, StandardInputTwiceGivesItsRowsOnce)
{
    const std::string input = kHeader + Rows(3);
    const Outcome once = RunProgram({.args = {}, .input = input});
    const Outcome twice = RunProgram({.args = {"-", "-"}, .input = input});
    EXPECT_EQ(twice.err, "");
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.out, once.out);
}

std::string Utf16(const std::string &text, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : text) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST(CommandLine, SaysThatAnInputIsUtf16)
{
    const std::string table = kHeader + Rows(2);
    for (const bool bigEndian : {false, true}) {
        for (const bool mark : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian" + (mark ? " with" : " without") +
                         " a byte order mark");
            const Outcome run = RunProgram({.args = {}, .input = Utf16(table, bigEndian, mark)});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "pellomar-batch: standard input: the input is UTF-16; convert it to UTF-8 first, "
                               "for example with iconv -f UTF-16 -t UTF-8\n");
        }
    }
}

TEST(CommandLine, TakesBackslashTAndTabForATab)
{
    const std::string input = WithDelimiter(kHeader + Rows(2), '\t');
    const Outcome literal = RunProgram({.args = {"-d\t"}, .input = input});
    ASSERT_EQ(literal.status, 0) << literal.err;
    for (const char *option : {"-d\\t", "--delimiter=\\t", "--delimiter=tab"}) {
        const Outcome run = RunProgram({.args = {option}, .input = input});
        EXPECT_EQ(run.status, 0) << option << ": " << run.err;
        EXPECT_EQ(run.out, literal.out) << option;
    }
}

// With standard input closed, the first file opened must not take its place.
TEST(CommandLine, KeepsTheStandardDescriptorsForThemselves)
{
    char path[] = "/tmp/pellomar-batch-test-XXXXXX";
    const int file = mkstemp(path);
    const std::string table = kHeader + Rows(2);
    ASSERT_EQ(write(file, table.data(), table.size()), ssize_t(table.size()));
    close(file);
    const Outcome reference = RunProgram({.args = {path}, .input = ""});
    const Outcome closed = RunProgram({.args = {path, "-"}, .input = "", .closeStdin = true});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "pellomar-batch: standard input: Bad file descriptor\n");
    EXPECT_EQ(closed.out, reference.out);
    const Outcome fileOnly = RunProgram({.args = {path, path}, .input = "", .closeStdin = true});
    EXPECT_EQ(fileOnly.status, 0) << fileOnly.err;
    unlink(path);
}

// File names in messages as coreutils show them (quotef): quoted for the
// shell where it would not take them as they are, and where they hold a
// colon, which would run into the message's own.
TEST(CommandLine, QuotesFileNamesAsCoreutilsDo)
{
    struct Case {
        const char *file;
        const char *shown;
    };
    const Case cases[] = {
        {"missing-1.csv", "missing-1.csv"},
        {"no such.csv", "'no such.csv'"},
        {"it's.csv", "\"it's.csv\""},
        {"it's $x.csv", "'it'\\''s $x.csv'"},
        {"new\nline.csv", "'new'$'\\n''line.csv'"},
        {"\x01", "''$'\\001'"},
        {"~home", "'~home'"},
        {"", "''"},
        {"x:3.csv", "'x:3.csv'"},
        {":", "':'"},
        {"a/b:c/d.csv", "'a/b:c/d.csv'"},
        {"it's:x.csv", "\"it's:x.csv\""},
        {"a:\n", "'a:'$'\\n'"},
    };
    for (const Case &c : cases) {
        const Outcome run = RunProgram({.args = {c.file}, .input = ""});
        EXPECT_EQ(run.status, 2) << c.shown;
        EXPECT_EQ(run.err, std::string("pellomar-batch: ") + c.shown + ": No such file or directory\n");
    }
    // And before a line number, where the colon would make the name and the
    // line run together.
    char dir[] = "/tmp/pellomar-batch-names-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/x:3.csv";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const std::string table = kHeader + "\"unterminated\n";
    ASSERT_EQ(write(file, table.data(), table.size()), ssize_t(table.size()));
    close(file);
    const Outcome run = RunProgram({.args = {path}, .input = ""});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "pellomar-batch: '" + path + "':2: unterminated quoted field\n");
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace
