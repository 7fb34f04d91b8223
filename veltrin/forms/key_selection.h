#pragma once

// The selection of a page's rows by key: it starts empty and goes with the
// page. Select all is a toggle (everything selected already clears it);
// keys whose rows are gone leave it.

#include <QSet>
#include <QStringList>

namespace veltrin::forms {

class KeySelection {
public:
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const QString &key) const { return keys_.contains(key); }
    void toggle(const QString &key) {
        if (!keys_.remove(key))
            keys_.insert(key);
    }
    void toggleAll(const QStringList &all) {
        const QSet<QString> every(all.begin(), all.end());
        keys_ = keys_.contains(every) ? QSet<QString>() : every;
    }
    void clear() { keys_.clear(); }
    // Keeps only the keys still listed; true when some went.
    bool retain(const QStringList &listed) {
        const qsizetype before = keys_.size();
        for (auto it = keys_.begin(); it != keys_.end();)
            it = listed.contains(*it) ? std::next(it) : keys_.erase(it);
        return keys_.size() != before;
    }
    // The selected keys in the list's order.
    QStringList in(const QStringList &listed) const {
        QStringList out;
        for (const QString &key : listed)
            if (keys_.contains(key))
                out.append(key);
        return out;
    }
    // The listed keys that are not selected, in order.
    QStringList without(const QStringList &listed) const {
        QStringList out;
        for (const QString &key : listed)
            if (!keys_.contains(key))
                out.append(key);
        return out;
    }

private:
    QSet<QString> keys_;
};

} // namespace veltrin::forms
