/*
 * Applies a batch of writes in order and emits changed at most once, after the last one, so that a
 * listener reads the finished map.
 */
#include "veltrin/forms/value_field_source.h"

namespace veltrin::forms {

ValueFieldSource::ValueFieldSource(QVariantMap values, QObject *parent)
    : FieldSource(parent), values_(std::move(values)) {}

void ValueFieldSource::write(const QList<FieldWrite> &writes) {
    bool any = false;
    for (const FieldWrite &write : writes) {
        // A missing key also reads as an invalid value, so contains is needed for storing an
        // invalid value under a new key.
        if (values_.value(write.key) == write.value && values_.contains(write.key))
            continue;
        values_.insert(write.key, write.value);
        any = true;
    }
    if (any)
        emit changed();
}

} // namespace veltrin::forms
