#pragma once

// Records as views read them: each field of a record as a QVariant that
// QML can read, by index or by name, and the whole record as a map of its
// fields. The values come from the record's field table (`recordView()`),
// so a record shown by a view needs nothing of its own.
#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

#include <QVariant>
#include <QVariantMap>

namespace veltrin {

class DateTime;

namespace rec {

// null for QML (not undefined): an absent optional field.
QVariant nullVariant();
// A QDateTime (a JavaScript Date in QML) of the same instant.
QVariant dateVariant(const DateTime &value);
// null, booleans, numbers, texts, lists and maps; an object's members in a
// map (sorted by key, as every QVariantMap).
QVariant jsonToVariant(const Json &value);
// The record's fields by name, from its type-free view and its data.
QVariantMap toVariantMap(const RecordView &view, const void *data);

template <RecordType R> QStringList fieldNames() { return R::recordView().names; }

// The field at `index` (declaration order); an invalid QVariant for an
// index out of range.
template <RecordType R> QVariant fieldVariant(const R &record, int index) {
    const RecordView &view = R::recordView();
    if (index < 0 || std::size_t(index) >= view.values.size())
        return QVariant();
    return view.values[std::size_t(index)](&record.recordData());
}

// The field named `name` (the field's name, not its JSON key); an invalid
// QVariant for a name the record does not have.
template <RecordType R> QVariant fieldVariant(const R &record, QStringView name) {
    return fieldVariant(record, R::recordView().indexOf(name));
}

template <RecordType R> QVariantMap toVariantMap(const R &record) {
    return toVariantMap(R::recordView(), &record.recordData());
}

} // namespace rec
} // namespace veltrin
