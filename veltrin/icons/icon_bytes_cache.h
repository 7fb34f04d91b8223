#pragma once

// Recently used picture bytes in memory, least recently used first, within
// a byte budget. An entry may hold nothing (a data text that did not
// decode), which counts 0 bytes. A value longer than the budget is never
// kept: storing one removes the key.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <list>
#include <optional>

namespace veltrin::icons {

inline constexpr qint64 kIconCacheBytes = 16 * 1024 * 1024;

class IconBytesCache {
public:
    explicit IconBytesCache(qint64 capacity = kIconCacheBytes) : capacity_(capacity) {}

    // The held value, marked most recently used; none when absent.
    std::optional<std::optional<QByteArray>> get(const QString &key);
    void put(const QString &key, const std::optional<QByteArray> &bytes);
    void remove(const QString &key);
    // Without changing the order.
    bool contains(const QString &key) const;
    qint64 size() const;
    qint64 capacity() const { return capacity_; }
    void clear();

private:
    struct Entry {
        QString key;
        std::optional<QByteArray> bytes;
    };
    void removeLocked(const QString &key);
    static qint64 lengthOf(const Entry &entry) { return entry.bytes ? entry.bytes->size() : 0; }

    mutable QMutex mutex_;
    qint64 capacity_;
    qint64 size_ = 0;
    std::list<Entry> order_; // least recent first
    QHash<QString, std::list<Entry>::iterator> index_;
};

// The two caches of the process: fetched pictures by address, and pictures
// decoded from data texts by the whole text.
IconBytesCache &remoteIcons();
IconBytesCache &decodedIcons();

} // namespace veltrin::icons
