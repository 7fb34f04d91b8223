/*
 * Posts messages through one installable function and runs queued jobs in order on a worker
 * thread. Posts share a reader-writer lock, while installing a function takes it exclusively and
 * so waits for running posts to end. Worker's thread starts with the first job, and stop() ends it
 * for good.
 */
#include "nimbrel/lib/runtime.h"

#include <shared_mutex>

namespace nimbrel {

namespace {
std::shared_mutex postMutex;
NimbrelPostFn postFunction = nullptr;
} // namespace

// Once this returns, no post is still inside the previous function. The posting function must not
// call this, or it would deadlock on its own shared lock.
void setPostFunction(NimbrelPostFn post) {
    std::unique_lock lock(postMutex);
    postFunction = post;
}

bool postToPort(std::int64_t port, const wire::Bytes &message) {
    std::shared_lock lock(postMutex);
    if (!postFunction || port <= 0)
        return false;
    return postFunction(port, message.data(), message.size());
}

void Worker::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    jobs_.push_back(std::move(job));
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void Worker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        wake_.notify_all();
    }
    // A job that stops its own worker skips the join, as a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void Worker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job may call submit().
        job();
    }
}

wire::Bytes handleReply(const RefCounted *object) {
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Outcome::success));
    w.handle(object, object->externalSize());
    return w.take();
}

} // namespace nimbrel
