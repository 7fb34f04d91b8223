#pragma once

// Where a form's values live: the persisted settings now
// (settings_field_source.h), an override or a proxy definition later. The
// form model reads values and locks by field key and hands every write of
// one gesture or one save over at once, so a source that can change
// several fields in one update does.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace veltrin::forms {

struct FieldWrite {
    QString key;
    QVariant value;
    QString managedKey;
};

class FieldSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored value of a field key; null for an unknown key or while
    // the value has not come.
    virtual QVariant value(const QString &key) const = 0;
    // Whether a managed key is locked (managed and not taken over).
    virtual bool locked(const QString &managedKey) const {
        Q_UNUSED(managedKey);
        return false;
    }
    // The managed key of a field that names none (the key table's for a
    // settings field); empty when no key stands for it.
    virtual QString managedKeyOf(const QString &key) const {
        Q_UNUSED(key);
        return {};
    }
    // Starts following these managed keys (the form's locked rows).
    virtual void watchLocks(const QStringList &managedKeys) { Q_UNUSED(managedKeys); }
    // Writes every field of `writes`, in one update where the source can.
    virtual void write(const QList<FieldWrite> &writes) = 0;

signals:
    // A value or a lock changed (the model compares its rows).
    void changed();
    // A write failed: the user-facing text.
    void failed(const QString &error);
};

} // namespace veltrin::forms
