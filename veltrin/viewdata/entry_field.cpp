/*
 * Expands the Field record and runs its optional validator on a text.
 */
#include "veltrin/viewdata/entry_field.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Field, VELTRIN_ENTRY_FIELD_FIELDS)

std::optional<QString> Field::validate(const std::optional<QString> &text) const {
    // Without a validator there is nothing to call, so every text passes.
    if (!validator())
        return std::nullopt;
    return validator()(text);
}

} // namespace veltrin
