/*
 * Publishes a size class and a glass wish as one two-entry list, and reads the list in force back
 * into button measures. Setters remember this item's own parts and republish the whole pair.
 */
#include "veltrin/controls/tonal_button_theme.h"

#include <QQmlEngine>

namespace veltrin::controls {

TonalButtonTheme::TonalButtonTheme(QObject *owner) : ScopeAttached(owner) { resolve(); }

TonalButtonTheme *TonalButtonTheme::qmlAttachedProperties(QObject *object) { return new TonalButtonTheme(object); }

ScopeAttached *TonalButtonTheme::existingOn(QQuickItem *item) const {
    return qobject_cast<TonalButtonTheme *>(qmlAttachedPropertiesObject<TonalButtonTheme>(item, false));
}

double TonalButtonTheme::extentOf(Size size) {
    switch (size) {
    case Bar:
        return 44;
    case Docked:
        return 48;
    case Compact:
        return 32;
    // Section shares the final return, which also gives the function a value after the switch.
    case Section:
        break;
    }
    return 36;
}

double TonalButtonTheme::iconSizeOf(Size size) { return size == Bar || size == Docked ? 24 : 20; }

TonalButtonTheme::Size TonalButtonTheme::size() const {
    const QVariantList value = current().toList();
    // A value that is not a pair reads as the default size.
    return value.size() == 2 ? Size(value.at(0).toInt()) : Section;
}

bool TonalButtonTheme::glassOf() const {
    const QVariantList value = current().toList();
    return value.size() == 2 && value.at(1).toBool();
}

void TonalButtonTheme::setSize(Size size) {
    ownSize_ = size;
    republish();
}

void TonalButtonTheme::setGlass(bool glass) {
    ownGlass_ = glass;
    republish();
}

void TonalButtonTheme::republish() {
    // Both parts go out together, so setting only the size to Bar publishes Bar with glass false,
    // not the glass of a theme further up.
    publish(QVariantList{int(ownSize_.value_or(Section)), ownGlass_.value_or(false)});
}

} // namespace veltrin::controls
