/*
 * Keeps the commands by name, where Command::run looks them up.
 */
#include "veltrin/bind/command_table.h"

namespace veltrin::bind {

void CommandTable::add(CommandEntry entry) {
    // Copied out first, since moving the entry may empty its name.
    const QString name = entry.name;
    entries_.insert(name, std::move(entry));
}

const CommandEntry *CommandTable::find(QStringView name) const {
    const auto found = entries_.constFind(name.toString());
    return found == entries_.cend() ? nullptr : &*found;
}

QStringList CommandTable::names() const {
    QStringList names = entries_.keys();
    names.sort();
    return names;
}

} // namespace veltrin::bind
