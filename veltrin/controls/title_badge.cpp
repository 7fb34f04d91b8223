/*
 * Creates the attached object that carries a title's lock, and looks up one already attached to an
 * item.
 */
#include "veltrin/controls/title_badge.h"

#include <QQmlEngine>

namespace veltrin::controls {

TitleBadge::TitleBadge(QObject *owner) : ScopeAttached(owner) { resolve(); }

TitleBadge *TitleBadge::qmlAttachedProperties(QObject *object) { return new TitleBadge(object); }

ScopeAttached *TitleBadge::existingOn(QQuickItem *item) const {
    // Passing false makes the lookup return null instead of attaching a new badge.
    return qobject_cast<TitleBadge *>(qmlAttachedPropertiesObject<TitleBadge>(item, false));
}

} // namespace veltrin::controls
