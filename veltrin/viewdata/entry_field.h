#pragma once

// One labelled text that an entry dialog edits, with its check.

#include "veltrin/records/record.h"
#include "veltrin/viewdata/callback.h"

namespace veltrin {

// The entered text (absent before any entry) to an error message; no
// message means the text is valid.
using FieldValidator = Callback<std::optional<QString>(const std::optional<QString> &text)>;

#define VELTRIN_ENTRY_FIELD_FIELDS(F, R)                                                                               \
    R(QString, label)                                                                                                  \
    F(QString, value, {})                                                                                              \
    F(FieldValidator, validator, {})

class Field {
    VELTRIN_RECORD(Field, VELTRIN_ENTRY_FIELD_FIELDS)
public:
    // The validator's verdict; no validator accepts everything.
    std::optional<QString> validate(const std::optional<QString> &text) const;
};

} // namespace veltrin
