#pragma once

// The typed entries of the override machinery, for the .cpp files of the
// sections (they need the complete JSON type).

#include "veltrin/models/json.h"
#include "veltrin/models/section_overrides.h"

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

} // namespace veltrin
