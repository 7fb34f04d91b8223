#include "veltrin/bind/cell_registry.h"

namespace veltrin::bind {

void CellRegistry::add(CellEntry entry) {
    const QString name = entry.name;
    entries_.insert(name, std::move(entry));
}

const CellEntry *CellRegistry::find(QStringView name) const {
    const auto found = entries_.constFind(name.toString());
    return found == entries_.cend() ? nullptr : &*found;
}

QStringList CellRegistry::names() const {
    QStringList names = entries_.keys();
    names.sort();
    return names;
}

QString CellRegistry::nameOf(const QString &cellName) {
    static const QString suffix = QStringLiteral("Provider");
    return cellName.endsWith(suffix) ? cellName.chopped(suffix.size()) : cellName;
}

} // namespace veltrin::bind
