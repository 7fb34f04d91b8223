#pragma once

// The persisted settings as a form's source. A field key is the settings
// cell's name and the field's dotted path ("appSetting.autoLaunch",
// "networkSetting.authentication.enable"); each cell is watched once, as a
// whole record, whatever the number of its rows, and each managed key once.
// Writes go through the settings write of the binding layer (the fields of
// one cell in one update), which refuses a field whose managed key is
// locked.

#include "veltrin/forms/field_source.h"

#include <QHash>
#include <QVariantMap>
#include <memory>

namespace veltrin::bind {
class CellValue;
}

namespace veltrin::forms {

class SettingsFieldSource : public FieldSource {
    Q_OBJECT
public:
    explicit SettingsFieldSource(QObject *parent = nullptr);
    ~SettingsFieldSource() override;

    QVariant value(const QString &key) const override;
    bool locked(const QString &managedKey) const override;
    // The first key the key table has for the key's cell and field.
    QString managedKeyOf(const QString &key) const override;
    void watchLocks(const QStringList &managedKeys) override;
    void write(const QList<FieldWrite> &writes) override;

    // The cell and the path of a key ("appSetting", "autoLaunch").
    static std::pair<QString, QString> split(const QString &key);

private:
    bind::CellValue *cellOf(const QString &cell) const;

    mutable QHash<QString, bind::CellValue *> cells_;
    QHash<QString, bind::CellValue *> locks_;
};

// The part of a record's variant form at a dotted path; null when missing.
QVariant valueAtPath(const QVariant &record, const QString &path);

} // namespace veltrin::forms
