/*
 * Checks that forEachSlice runs each slice exactly once on at most four threads, and that it
 * finishes on the calling thread alone when the global pool has nothing to spare. The first test
 * records run counts and thread ids; the second blocks the pool's only thread for as long as the
 * call lasts.
 */
#include "veltrin/common/parallel.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <vector>

using namespace veltrin;

namespace {

TEST(ForEachSlice, RunsEverySliceOnceAcrossThreads) {
    for (const int slices : {0, 1, 3, 64}) {
        std::vector<std::atomic<int>> runs(std::size_t(std::max(slices, 1)));
        std::mutex mutex;
        std::set<Qt::HANDLE> threads;
        std::atomic<Qt::HANDLE> first{nullptr};
        std::atomic<bool> shared{false};
        forEachSlice(slices, 4, [&](int s) {
            runs[std::size_t(s)].fetch_add(1);
            Qt::HANDLE expected = nullptr;
            const Qt::HANDLE self = QThread::currentThreadId();
            // The first thread to arrive stores its id. A later call on that thread fails the
            // exchange but finds its own id in expected; only a different thread sets shared.
            if (!first.compare_exchange_strong(expected, self) && expected != self)
                shared = true;
            // The first slice holds its thread until another thread has
            // taken a slice (or a generous while has passed).
            for (int wait = 0; s == 0 && slices == 64 && !shared && wait < 5000; ++wait)
                QThread::msleep(1);
            std::lock_guard lock(mutex);
            threads.insert(self);
        });
        for (int s = 0; s < slices; ++s)
            EXPECT_EQ(runs[std::size_t(s)].load(), 1) << "slice " << s << " of " << slices;
        EXPECT_LE(threads.size(), std::size_t(4));
        // With a single pool thread, nothing guarantees that a second thread gets a slice in time.
        if (slices == 64 && QThreadPool::globalInstance()->maxThreadCount() > 1) {
            EXPECT_GT(threads.size(), std::size_t(1));
        }
    }
}

TEST(ForEachSlice, DoesAllTheWorkItselfWhenThePoolIsBusy) {
    QThreadPool *pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started, release;
    pool->start([&] {
        started.release();
        release.acquire();
    });
    // Waits until the blocking task really occupies the pool's thread; otherwise that thread could
    // still take slices.
    started.acquire();
    std::set<Qt::HANDLE> threads;
    int done = 0;
    // The pool is released only after this call, so waiting for a pool thread in here would never
    // end. The plain counter is enough because a single thread does the work.
    forEachSlice(8, 4, [&](int) {
        ++done;
        threads.insert(QThread::currentThreadId());
    });
    EXPECT_EQ(done, 8);
    EXPECT_EQ(threads, std::set<Qt::HANDLE>{QThread::currentThreadId()});
    release.release();
    // The task uses the semaphores on this stack, so it must finish before they go. The pool is
    // shared by the process and gets its old size back.
    pool->waitForDone();
    pool->setMaxThreadCount(before);
}

} // namespace
