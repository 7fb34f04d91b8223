#pragma once

#include <QList>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltrin {

// A bounded list for observable state (log lines, requests, DNS queries,
// traffic samples). Appending makes a new value over the same storage with
// a higher version, so it compares unequal to the previous value and
// watchers are notified, while no entry is copied. Equality is storage
// identity plus version, never the entries.
template <typename T> class FixedList {
public:
    explicit FixedList(int maxLength, QList<T> list = {})
        : maxLength_(maxLength), storage_(std::make_shared<Storage>()) {
        storage_->entries.assign(list.begin(), list.end());
        trim();
    }

    int maxLength() const { return maxLength_; }
    int version() const { return version_; }
    qsizetype size() const { return qsizetype(storage_->entries.size()); }
    bool isEmpty() const { return storage_->entries.empty(); }

    // Appends in place; the value's version does not change.
    void add(T entry) {
        storage_->entries.push_back(std::move(entry));
        trim();
        storage_->view.reset();
    }

    FixedList append(T entry) {
        add(std::move(entry));
        return FixedList(maxLength_, storage_, version_ + 1);
    }

    // Writes each given entry at its position; out-of-range positions throw.
    FixedList replace(const std::vector<std::pair<qsizetype, T>> &entries) {
        for (const auto &[index, value] : entries)
            storage_->entries.at(size_t(index)) = value;
        storage_->view.reset();
        return FixedList(maxLength_, storage_, version_ + 1);
    }

    void clear() {
        storage_->entries.clear();
        storage_->view.reset();
    }

    // An independent value: same capacity, a copy of the entries, version 0.
    FixedList copyWith() const {
        QList<T> copy(storage_->entries.begin(), storage_->entries.end());
        return FixedList(maxLength_, std::move(copy));
    }

    // The entries oldest first, built at most once per change.
    const QList<T> &list() const {
        if (!storage_->view)
            storage_->view.emplace(storage_->entries.begin(), storage_->entries.end());
        return *storage_->view;
    }

    const T &operator[](qsizetype index) const { return storage_->entries.at(size_t(index)); }

    bool operator==(const FixedList &other) const { return storage_ == other.storage_ && version_ == other.version_; }

    friend size_t qHash(const FixedList &l, size_t seed = 0) {
        return qHashMulti(seed, quintptr(l.storage_.get()), l.version_);
    }

private:
    struct Storage {
        std::deque<T> entries;
        std::optional<QList<T>> view;
    };

    FixedList(int maxLength, std::shared_ptr<Storage> storage, int version)
        : maxLength_(maxLength), storage_(std::move(storage)), version_(version) {}

    void trim() {
        if (maxLength_ == 0)
            return;
        while (storage_->entries.size() > size_t(maxLength_))
            storage_->entries.pop_front();
    }

    int maxLength_;
    std::shared_ptr<Storage> storage_;
    int version_ = 0;
};

// Keeps showing entries that fell out of a bounded list while a view is not
// following the newest entries: `shown` is what the view shows, `fresh` the
// list's current entries. Entries are the same when `keyOf` gives equal keys
// or, without it, when they compare equal. Keys are unique within a list
// (the keyed views rely on it), so a kept entry whose key is in `fresh`
// too (a list that changed its order) is left to `fresh`.
template <typename T, typename Key = T>
QList<T> retainTrimmedHead(const QList<T> &shown, const QList<T> &fresh, qsizetype maxLength,
                           std::function<Key(const T &)> keyOf = {}) {
    if (shown.isEmpty() || fresh.isEmpty())
        return fresh;
    auto same = [&](const T &x, const T &y) {
        if (keyOf)
            return keyOf(x) == keyOf(y);
        return x == y;
    };
    qsizetype p = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (same(shown[i], fresh.first())) {
            p = i;
            break;
        }
    }
    if (p == 0)
        return fresh;
    QList<T> out = p > 0 ? shown.first(p) : shown;
    if (keyOf) {
        QSet<Key> freshKeys;
        freshKeys.reserve(fresh.size());
        for (const T &entry : fresh)
            freshKeys.insert(keyOf(entry));
        out.removeIf([&](const T &entry) { return freshKeys.contains(keyOf(entry)); });
    }
    out += fresh;
    if (out.size() > maxLength)
        out = out.first(maxLength);
    return out;
}

} // namespace veltrin
