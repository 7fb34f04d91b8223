#include "veltrin/ui/scope.h"

#include "veltrin/ui/logical_tree.h"

namespace veltrin {

ScopeAttached::ScopeAttached(QObject *owner) : QObject(owner), item_(qobject_cast<QQuickItem *>(owner)) {}

ScopeAttached::~ScopeAttached() {
    for (const auto &connection : watched_) {
        disconnect(connection);
    }
}

void ScopeAttached::publish(const QVariant &value) {
    const bool wasPublishing = publishes_;
    publishes_ = true;
    own_ = value;
    if (!wasPublishing) {
        // Readers below may now resolve to this item.
        resolveAllOfKind();
    } else {
        resolve();
    }
    emit publishedChanged();
}

void ScopeAttached::unpublish() {
    if (!publishes_) {
        return;
    }
    publishes_ = false;
    own_ = QVariant();
    resolveAllOfKind();
    emit publishedChanged();
}

void ScopeAttached::watchPath() {
    for (const auto &connection : watched_) {
        disconnect(connection);
    }
    watched_.clear();
    if (publisher_) {
        watched_.append(connect(publisher_, &ScopeAttached::publishedChanged, this, &ScopeAttached::resolve));
    }
    // Any re-parenting on the way up to the publisher (or to the root) can
    // change which publisher is nearest.
    for (QQuickItem *step = item_; step && (!publisher_ || step != publisher_->item()); step = logicalParent(step)) {
        watched_.append(connect(step, &QQuickItem::parentChanged, this, &ScopeAttached::resolve));
    }
}

void ScopeAttached::resolve() {
    QPointer<ScopeAttached> publisher;
    if (item_) {
        for (QQuickItem *up = logicalParent(item_); up; up = logicalParent(up)) {
            ScopeAttached *candidate = existingOn(up);
            if (candidate && candidate->publishes()) {
                publisher = candidate;
                break;
            }
        }
    }
    if (publisher != publisher_ || watched_.isEmpty()) {
        publisher_ = publisher;
        watchPath();
    }
    const QVariant next = publishes_ ? own_ : (publisher_ ? publisher_->current() : fallback());
    const QVariant previous = current_;
    current_ = next;
    if (!resolvedOnce_) {
        resolvedOnce_ = true;
        return;
    }
    if (updateShouldNotify(previous, next)) {
        notifyDependants();
    }
}

SurfaceScope::SurfaceScope(QObject *owner) : ScopeAttached(owner) {
    ScopeKind<SurfaceScope>::live().append(this);
    resolve();
}

SurfaceScope::~SurfaceScope() { ScopeKind<SurfaceScope>::live().removeOne(this); }

SurfaceScope *SurfaceScope::qmlAttachedProperties(QObject *object) { return new SurfaceScope(object); }

ScopeAttached *SurfaceScope::existingOn(QQuickItem *item) const {
    return qobject_cast<SurfaceScope *>(qmlAttachedPropertiesObject<SurfaceScope>(item, false));
}

void BooleanScope::setActive(bool active) {
    if (active == publishes()) {
        return;
    }
    if (active) {
        publish(true);
    } else {
        unpublish();
    }
    emit activeChanged();
}

ElevatedSurface::ElevatedSurface(QObject *owner) : BooleanScope(owner) {
    ScopeKind<ElevatedSurface>::live().append(this);
    resolve();
}

ElevatedSurface::~ElevatedSurface() { ScopeKind<ElevatedSurface>::live().removeOne(this); }

ElevatedSurface *ElevatedSurface::qmlAttachedProperties(QObject *object) { return new ElevatedSurface(object); }

ScopeAttached *ElevatedSurface::existingOn(QQuickItem *item) const {
    return qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(item, false));
}

} // namespace veltrin
