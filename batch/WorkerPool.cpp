// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerPool.h"

#include <pthread.h>
#include <signal.h>

WorkerPool::WorkerPool(unsigned threads)
{
    // Started with every signal blocked, which the threads inherit; the
    // calling thread's mask is put back at once.
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits the mask of the thread creating it, so blocking here keeps every
    // worker from taking signals.
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back(&WorkerPool::Work, this);
    } catch (...) {
        // Workers already started are stopped and joined before rethrowing, since destroying a
        // joinable std::thread ends the program.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued tasks are destroyed unrun, so their futures report a broken promise instead of
        // waiting forever.
        tasks_.clear();
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

std::future<void> WorkerPool::Submit(std::function<void()> task)
{
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::Work()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Stopping wins over a non-empty queue, so no task starts once the pool is being
            // destroyed.
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run outside the lock so other workers take tasks meanwhile; what it raises goes to its
        // future.
        task();
    }
}
