/*
 * Pairs a list in order of use with a hash of iterators into it, so that finding, moving and
 * dropping an entry need no walk through the list. List, hash and size_ must change together,
 * under the one mutex.
 */
#include "veltrin/icons/icon_bytes_cache.h"

namespace veltrin::icons {

std::optional<std::optional<QByteArray>> IconBytesCache::get(const QString &key) {
    const QMutexLocker lock(&mutex_);
    const auto found = index_.constFind(key);
    if (found == index_.constEnd())
        return std::nullopt;
    // Splicing moves the node without invalidating its iterator, so the index needs no update.
    order_.splice(order_.end(), order_, *found);
    return (*found)->bytes;
}

void IconBytesCache::put(const QString &key, const std::optional<QByteArray> &bytes) {
    const QMutexLocker lock(&mutex_);
    // The old value goes first, or its bytes would stay counted in size_.
    removeLocked(key);
    Entry entry{key, bytes};
    const qint64 length = lengthOf(entry);
    if (length > capacity_)
        return;
    order_.push_back(std::move(entry));
    index_.insert(key, std::prev(order_.end()));
    size_ += length;
    // With a capacity of 10 and entries of 6 and 3, adding 4 makes 13; dropping the 6 leaves 7.
    while (size_ > capacity_ && !order_.empty()) {
        size_ -= lengthOf(order_.front());
        index_.remove(order_.front().key);
        order_.pop_front();
    }
}

void IconBytesCache::remove(const QString &key) {
    const QMutexLocker lock(&mutex_);
    removeLocked(key);
}

// The caller must already hold mutex_, which is not recursive.
void IconBytesCache::removeLocked(const QString &key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    size_ -= lengthOf(**found);
    order_.erase(*found);
    index_.erase(found);
}

bool IconBytesCache::contains(const QString &key) const {
    const QMutexLocker lock(&mutex_);
    return index_.contains(key);
}

qint64 IconBytesCache::size() const {
    const QMutexLocker lock(&mutex_);
    return size_;
}

void IconBytesCache::clear() {
    const QMutexLocker lock(&mutex_);
    order_.clear();
    index_.clear();
    size_ = 0;
}

IconBytesCache &remoteIcons() {
    static IconBytesCache cache;
    return cache;
}

IconBytesCache &decodedIcons() {
    static IconBytesCache cache;
    return cache;
}

} // namespace veltrin::icons
