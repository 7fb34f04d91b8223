#include "veltrin/common/parallel.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

namespace veltrin {

void forEachSlice(int slices, int maxThreads, const std::function<void(int)> &work) {
    std::atomic<int> next{0};
    auto take = [&] {
        for (int slice; (slice = next.fetch_add(1, std::memory_order_relaxed)) < slices;)
            work(slice);
    };
    QSemaphore finished;
    int helpers = 0;
    const int wanted = std::min(maxThreads, slices) - 1;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (; helpers < wanted; ++helpers) {
        // A helper that starts after the slices ran out just finishes.
        if (!pool->tryStart([&] {
                take();
                finished.release();
            }))
            break;
    }
    take();
    // Every helper that was started still reads this frame: wait for all.
    finished.acquire(helpers);
}

int cpuThreads() { return std::max(1, QThread::idealThreadCount()); }

} // namespace veltrin
