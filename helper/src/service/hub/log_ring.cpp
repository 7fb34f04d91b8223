/*
 * Keeps the newest lines in a deque behind one mutex; snapshot hands out copies, so callers read
 * them without the lock.
 */
#include "helper/src/service/hub/log_ring.h"

namespace orbelith::helper {

void LogRing::push(std::string line) {
    std::lock_guard lock(mutex_);
    while (lines_.size() >= kCapacity)
        lines_.pop_front();
    lines_.push_back(std::move(line));
}

std::vector<std::string> LogRing::snapshot() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

} // namespace orbelith::helper
