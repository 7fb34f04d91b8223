#pragma once

// The typed entries of the override machinery, for the .cpp files of the
// sections (they need the complete JSON type).

#include "veltrin/common/json.h"
#include "veltrin/config/section_overrides.h"

namespace veltrin {

template <OverrideKey E>
Json overrideJsonOf(const Json &sectionJson, const OrderedSet<E> &keys, const OrderedSet<E> &keepEmpty = {}) {
    return overrides::emitKeys(sectionJson, enumTable<E>().wireNames, keyTexts(keys), keyTexts(keepEmpty));
}

template <OverrideKey E>
std::optional<OrderedSet<E>> applyOverrideYamlOf(std::string_view text, Json &sectionJson, const QString &label,
                                                 const overrides::FieldNormalizer &normalizeField = {}) {
    const auto touched = overrides::apply(text, sectionJson, label, enumTable<E>().wireNames, normalizeField);
    if (!touched)
        return std::nullopt;
    return keysFromTexts<E>(*touched);
}

// For readers of records that hold sections: a section stored as a map is
// read by `read` (its tolerant reader, so damage inside costs only the
// damaged values) and taken out of `map`, leaving the strict reader the
// field's default to be replaced; any other non-null value stays for the
// strict reader to refuse.
template <typename T, typename Read> std::optional<T> takeSection(Json &map, const char *key, Read read) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_object())
        return std::nullopt;
    T value = read(*it);
    map.erase(key);
    return value;
}

} // namespace veltrin
