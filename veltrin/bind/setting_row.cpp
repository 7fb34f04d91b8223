/*
 * Works out a row's managed key on each read, so a key from the table follows later changes of
 * cell or field.
 */
#include "veltrin/bind/setting_row.h"

#include "veltrin/profiles/managed_settings.h"

namespace veltrin::bind {

QString SettingRow::managedKey() const {
    if (!managedKey_.isEmpty())
        return managedKey_;
    const QStringList keys = managedKeysOfField(cell_, field_);
    return keys.isEmpty() ? QString() : keys.first();
}

// Setting an empty key brings the table lookup back.
void SettingRow::setManagedKey(const QString &key) {
    if (key == managedKey_)
        return;
    managedKey_ = key;
    emit changed();
}

} // namespace veltrin::bind
