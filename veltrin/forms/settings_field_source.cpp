/*
 * Serves form fields from settings cells, where a field key names a cell and a dotted path inside
 * its value. Reads create a watched CellValue per cell on first use and keep it, so later changes
 * are passed on as changed. Writes are grouped by cell and run as commands, whose errors come back
 * through failed.
 */
#include "veltrin/forms/settings_field_source.h"

#include "veltrin/bind/cell_value.h"
#include "veltrin/bind/command.h"
#include "veltrin/profiles/managed_settings.h"

namespace veltrin::forms {

QVariant valueAtPath(const QVariant &record, const QString &path) {
    QVariant at = record;
    for (QStringView part : QStringView(path).split(u'.')) {
        // Skipping empty parts makes an empty path return the whole record.
        if (part.isEmpty())
            continue;
        // A path that runs on past a plain or missing value gives an invalid variant.
        if (at.typeId() != QMetaType::QVariantMap)
            return {};
        at = at.toMap().value(part.toString());
    }
    return at;
}

SettingsFieldSource::SettingsFieldSource(QObject *parent) : FieldSource(parent) {}

SettingsFieldSource::~SettingsFieldSource() = default;

std::pair<QString, QString> SettingsFieldSource::split(const QString &key) {
    // Only the first dot splits: "a.b.c" gives cell "a" and path "b.c", and "a" gives an empty
    // path.
    const qsizetype dot = key.indexOf(u'.');
    if (dot < 0)
        return {key, QString()};
    return {key.left(dot), key.mid(dot + 1)};
}

bind::CellValue *SettingsFieldSource::cellOf(const QString &cell) const {
    if (bind::CellValue *watched = cells_.value(cell))
        return watched;
    // Reading is const but may create the watcher, which needs a non-const parent; as a child it
    // is deleted with this source.
    auto *watched = new bind::CellValue(const_cast<SettingsFieldSource *>(this));
    watched->classBegin();
    watched->setCell(cell);
    // Its first value is the one being read: no change to report.
    watched->componentComplete();
    connect(watched, &bind::CellValue::valueChanged, this, &FieldSource::changed);
    cells_.insert(cell, watched);
    return watched;
}

QVariant SettingsFieldSource::value(const QString &key) const {
    const auto [cell, path] = split(key);
    return valueAtPath(cellOf(cell)->value(), path);
}

bool SettingsFieldSource::locked(const QString &managedKey) const {
    // A key not yet passed to watchLocks reads as unlocked.
    const bind::CellValue *lock = locks_.value(managedKey);
    return lock && lock->value().toBool();
}

QString SettingsFieldSource::managedKeyOf(const QString &key) const {
    const auto [cell, path] = split(key);
    return managedKeysOfField(cell, path).value(0);
}

void SettingsFieldSource::watchLocks(const QStringList &managedKeys) {
    for (const QString &key : managedKeys) {
        if (key.isEmpty() || locks_.contains(key))
            continue;
        auto *lock = new bind::CellValue(this);
        lock->classBegin();
        lock->setCell(QStringLiteral("settingLocked"));
        lock->setArgument(key);
        lock->componentComplete();
        connect(lock, &bind::CellValue::valueChanged, this, &FieldSource::changed);
        locks_.insert(key, lock);
    }
}

void SettingsFieldSource::write(const QList<FieldWrite> &writes) {
    // The fields of one cell go in one update; the settings action finds
    // each field's managed key itself.
    QStringList cells;
    QHash<QString, QVariantMap> fields;
    for (const FieldWrite &change : writes) {
        const auto [cell, path] = split(change.key);
        if (!fields.contains(cell))
            cells.append(cell);
        // A second write to the same path replaces the first.
        fields[cell].insert(path, change.value);
    }
    for (const QString &cell : cells) {
        const QVariantMap &changed = fields.value(cell);
        auto *command = new bind::Command(this);
        // Connected before run, so a command that finishes at once is still heard. Deletion is
        // deferred because the command is the one emitting the signal.
        connect(command, &bind::Command::finished, this, [this, command] {
            if (!command->error().isEmpty())
                emit failed(command->error());
            command->deleteLater();
        });
        // Writes to a.x, b.y and a.z become a patch of a with x and z, then a single write of y in
        // b.
        if (changed.size() == 1) {
            command->setName(QStringLiteral("settings.write"));
            command->run({cell, changed.firstKey(), changed.first()});
        } else {
            command->setName(QStringLiteral("settings.patch"));
            command->run({cell, changed});
        }
    }
}

} // namespace veltrin::forms
