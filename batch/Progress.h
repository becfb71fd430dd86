// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// A progress bar on a terminal: rows, rows per second and the time left,
// judged by the share of the input's bytes read.

// The bar's text for a line of `width` columns, without the line's start
// or end; `seconds` is the time since the run began.
std::string ProgressLine(std::uint64_t rows, std::uint64_t bytes, std::uint64_t totalBytes, double seconds,
                         int width);

class Progress {
public:
    Progress(int fd, std::uint64_t totalBytes);
    // Redraws at most a few times a second.
    void Update(std::uint64_t rows, std::uint64_t bytes);
    // Takes the bar off the line, so that what follows starts on a clean one.
    void Clear();

private:
    int fd_;
    std::uint64_t totalBytes_;
    double start_;
    double lastDrawn_ = 0;
    bool shown_ = false;
};
