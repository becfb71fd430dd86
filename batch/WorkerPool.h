// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// Threads that run tasks in the order given, each task's end (and what it
// raised) told by its future. The threads take no signals: a signal goes to
// the thread that reads the input and writes the output, whose waits it must
// interrupt.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Tasks not begun are dropped; those running are finished.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    std::future<void> Submit(std::function<void()> task);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
