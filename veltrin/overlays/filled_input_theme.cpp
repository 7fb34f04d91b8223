/*
 * Keeps an item's own overrides as a string-keyed map and publishes the whole map on each change.
 * The getters read the scope's current map instead of the item's own, so a key set further up can
 * reach them. A key missing there gives the getter's default, or undefined for the fill.
 */
#include "veltrin/overlays/filled_input_theme.h"

namespace veltrin::overlays {

FilledInputTheme::FilledInputTheme(QObject *owner) : ScopeAttached(owner) { resolve(); }

FilledInputTheme *FilledInputTheme::qmlAttachedProperties(QObject *object) { return new FilledInputTheme(object); }

ScopeAttached *FilledInputTheme::existingOn(QQuickItem *item) const {
    // The false stops the lookup from creating an attached object on an item that has none.
    return qobject_cast<FilledInputTheme *>(qmlAttachedPropertiesObject<FilledInputTheme>(item, false));
}

double FilledInputTheme::number(const char *key, double fallback) const {
    const QVariant value = current().toMap().value(QString::fromLatin1(key));
    return value.isValid() ? value.toDouble() : fallback;
}

QVariant FilledInputTheme::fillColor() const {
    const QVariant value = current().toMap().value(QStringLiteral("fillColor"));
    return value.isValid() ? QVariant(value.value<QColor>()) : QVariant();
}

void FilledInputTheme::setFillColor(const QVariant &color) {
    // undefined and null: the raised surface colour.
    if (!color.isValid() || color.isNull()) {
        // Dropping the key, instead of storing an empty value, leaves the published map without
        // any fill entry.
        own_.remove(QStringLiteral("fillColor"));
        publish(own_);
        return;
    }
    set("fillColor", color.value<QColor>());
}

void FilledInputTheme::set(const char *key, const QVariant &value) {
    own_.insert(QString::fromLatin1(key), value);
    publish(own_);
}

} // namespace veltrin::overlays
