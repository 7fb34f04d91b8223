#pragma once

// A table of entries by their `name` (the registry's cells, the command
// table's commands): a later entry of the same name replaces the earlier
// one (tests), names come sorted.

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>

namespace veltrin::bind {

template <typename Entry> class NamedTable {
public:
    void add(Entry entry) {
        const QString name = entry.name;
        entries_.insert(name, std::move(entry));
    }
    const Entry *find(QStringView name) const {
        const auto found = entries_.constFind(name.toString());
        return found == entries_.cend() ? nullptr : &*found;
    }
    QStringList names() const {
        QStringList names = entries_.keys();
        names.sort();
        return names;
    }

private:
    QHash<QString, Entry> entries_;
};

} // namespace veltrin::bind
