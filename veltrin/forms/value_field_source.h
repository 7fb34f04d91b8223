#pragma once

// A form's values kept in the form itself: a form that edits one entry and
// hands it back when it closes (a rule, a named URL) writes no state, so
// its rows read and write this map. A write changes the map and tells the
// form at once.

#include "veltrin/forms/field_source.h"

#include <QVariantMap>

namespace veltrin::forms {

class ValueFieldSource : public FieldSource {
    Q_OBJECT
public:
    explicit ValueFieldSource(QVariantMap values = {}, QObject *parent = nullptr);

    QVariant value(const QString &key) const override { return values_.value(key); }
    void write(const QList<FieldWrite> &writes) override;

    const QVariantMap &values() const { return values_; }

private:
    QVariantMap values_;
};

} // namespace veltrin::forms
