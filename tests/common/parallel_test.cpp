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
        forEachSlice(slices, 4, [&](int s) {
            runs[std::size_t(s)].fetch_add(1);
            QThread::usleep(200); // long enough for helpers to join in
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThreadId());
        });
        for (int s = 0; s < slices; ++s)
            EXPECT_EQ(runs[std::size_t(s)].load(), 1) << "slice " << s << " of " << slices;
        EXPECT_LE(threads.size(), std::size_t(4));
        if (slices == 64 && QThreadPool::globalInstance()->maxThreadCount() > 1)
            EXPECT_GT(threads.size(), std::size_t(1));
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
    started.acquire();
    std::set<Qt::HANDLE> threads;
    int done = 0;
    forEachSlice(8, 4, [&](int) {
        ++done;
        threads.insert(QThread::currentThreadId());
    });
    EXPECT_EQ(done, 8);
    EXPECT_EQ(threads, std::set<Qt::HANDLE>{QThread::currentThreadId()});
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(before);
}

} // namespace
