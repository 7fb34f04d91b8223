/*
 * Decides by the type a variant holds whether an edited value counts as empty, and names the
 * section for descriptions that give none.
 */
#include "veltrin/views/settings/override_fields.h"

#include "veltrin/forms/form_model.h"

namespace veltrin::settings_views {

bool isEmptyOverrideValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::QStringList:
        return value.toStringList().isEmpty();
    case QMetaType::QVariantList:
        return value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    // A switch at false or a number at 0 is still an override.
    default:
        return false;
    }
}

QString defaultOverrideSection() { return forms::formText(QStringLiteral("options")); }

} // namespace veltrin::settings_views
