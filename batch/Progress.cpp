// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The monotonic clock, so a change to the wall clock does not skew the rate or the time left.
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void WriteAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return; // a bar that cannot be drawn is not worth a failure
        done += std::size_t(n);
    }
}

std::string Duration(double seconds)
{
    // Rounded to the nearest second: 59.6 shows as 1:00, and 3725 seconds as 1:02:05.
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

std::string ProgressLine(std::uint64_t rows, std::uint64_t bytes, std::uint64_t totalBytes, double seconds, int width)
{
    // A total of 0 bytes counts as all read; bytes past the total are held at 100%.
    const double share = totalBytes == 0 ? 1.0 : std::min(1.0, double(bytes) / double(totalBytes));
    char figures[128];
    const double rate = seconds > 0 ? double(rows) / seconds : 0.0;
    std::string left = "--:--";
    // Estimated at the pace so far: 30 seconds for a quarter of the bytes leaves 30 × 0.75 / 0.25
    // = 90 seconds, shown as 1:30.
    if (share > 0 && seconds > 0)
        left = Duration(seconds * (1.0 - share) / share);
    std::snprintf(figures, sizeof figures, "%3d%% %llu rows, %.0f rows/s, %s left", int(share * 100.0),
                  static_cast<unsigned long long>(rows), rate, left.c_str());
    std::string text = figures;
    // The bar takes what the figures leave, between 10 and 40 columns; the
    // last column stays free, or the terminal would wrap the line.
    const int barWidth = std::min(40, width - 1 - int(text.size()) - 3);
    if (barWidth >= 10) {
        const int filled = int(share * barWidth);
        text = '[' + std::string(std::size_t(filled), '#') + std::string(std::size_t(barWidth - filled), '.') + "] " +
               text;
    }
    // A terminal too narrow for the figures gets them cut to width - 1 columns, or to nothing when
    // width is under 1.
    if (int(text.size()) > width - 1)
        text.resize(std::size_t(std::max(0, width - 1)));
    return text;
}

Progress::Progress(int fd, std::uint64_t totalBytes) : fd_(fd), totalBytes_(totalBytes), start_(Now()) {}

void Progress::Update(std::uint64_t rows, std::uint64_t bytes)
{
    const double now = Now();
    // Calls within 0.2 seconds of the last drawing return at once, so Update can be called for
    // every row.
    if (now - lastDrawn_ < 0.2)
        return;
    lastDrawn_ = now;
    winsize size{};
    const int width = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // Back to the line's start, the bar, the rest of the line cleared.
    WriteAll(fd_, '\r' + ProgressLine(rows, bytes, totalBytes_, now - start_, width) + "\033[K");
    shown_ = true;
}

void Progress::Clear()
{
    if (shown_)
        WriteAll(fd_, "\r\033[K");
    shown_ = false;
}
