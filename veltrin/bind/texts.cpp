/*
 * Relays the catalogue's locale change as this object's own signal, so that bindings reread
 * `revision` and `localeName`.
 */
#include "veltrin/bind/texts.h"

namespace veltrin::bind {

Texts::Texts(QObject *parent) : QObject(parent) {
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &Texts::localeChanged);
}

QString Texts::text(const QString &key, const QVariantList &args) const { return texts_.text(key, args); }

} // namespace veltrin::bind
