/*
 * Publishes a frost colour and fill factor together as a two-element list and reads the nearest
 * such list back. The fallback is an invalid value, whose list is empty, so a size of two is how
 * the readers recognise a scope. Setting either property publishes both, the other with its
 * current or default value.
 */
#include "veltrin/glass/frost_scope.h"

#include <algorithm>

namespace veltrin::glass {

FrostScope::FrostScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

FrostScope::~FrostScope() = default;

FrostScope *FrostScope::qmlAttachedProperties(QObject *object) { return new FrostScope(object); }

ScopeAttached *FrostScope::existingOn(QQuickItem *item) const {
    return qobject_cast<FrostScope *>(qmlAttachedPropertiesObject<FrostScope>(item, false));
}

void FrostScope::setColor(const QColor &color) {
    color_ = color;
    republish();
}

void FrostScope::setFill(double fill) {
    fill_ = fill;
    republish();
}

void FrostScope::republish() { publish(QVariantList{color_, fill_}); }

bool FrostScope::updateShouldNotify(const QVariant &previous, const QVariant &next) const {
    const QVariantList a = previous.toList();
    const QVariantList b = next.toList();
    if (a.size() != 2 || b.size() != 2) {
        return a.size() != b.size();
    }
    const double fa = a[1].toDouble();
    const double fb = b[1].toDouble();
    // Written as a negated equality so that a NaN fill counts as a change.
    return a[0].value<QColor>() != b[0].value<QColor>() || !(fa == fb);
}

bool FrostScope::present() const { return current().toList().size() == 2; }

QColor FrostScope::frostColor() const {
    const QVariantList v = current().toList();
    return v.size() == 2 ? v[0].value<QColor>() : QColor(Qt::transparent);
}

double FrostScope::frostFill() const {
    const QVariantList v = current().toList();
    return v.size() == 2 ? v[1].toDouble() : 1.0;
}

QColor FrostScope::fillOf(const QColor &color) const {
    if (!present()) {
        return color;
    }
    // Content painted in the frost's own colour would cover the frost a second time, so it
    // disappears.
    if (color == frostColor()) {
        return Qt::transparent;
    }
    QColor thinned = color;
    // An alpha of 0.8 with a fill of 0.5 becomes 0.4. The clamp is needed because setFill takes
    // any number.
    thinned.setAlphaF(float(std::clamp(color.alphaF() * frostFill(), 0.0, 1.0)));
    return thinned;
}

} // namespace veltrin::glass
