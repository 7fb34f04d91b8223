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

// The write side, for views that edit a record (a settings row): sets the
// named fields of a record's data from `fields` (field names, as
// toVariantMap gives them, in the same forms); a nested record takes a map
// of its own fields, merged into its value. Throws ArgumentError for an
// unknown field or one views cannot write (a date, a record list without a
// JSON reader); a value of the wrong kind fails as the JSON reader does,
// its path naming the field.
void assignVariantFields(const RecordView &view, void *data, const QVariantMap &fields);

// `record` with the field at the dotted `path` ("authentication.enable")
// set from `value`.
QVariantMap variantAtPath(QStringView path, const QVariant &value);
template <RecordType R> R withFieldVariant(const R &record, QStringView path, const QVariant &value) {
    typename R::Data data = record.recordData();
    assignVariantFields(R::recordView(), &data, variantAtPath(path, value));
    return R(std::move(data));
}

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
