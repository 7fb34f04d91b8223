/*
 * Ties items in a page to the route they stand in, so that a back request can be refused, delayed
 * or used up by a layer. RouteScope supplies the route, and the other two scopes listen to its
 * change signal and move their registration when the item changes route. CommonPopScope registers
 * as a guard and pops the route itself once the script's answer allows it. BackLayerScope
 * registers a history entry after the frame, and only while its page is active.
 */
#include "veltrin/navigation/pop_scope.h"

#include "veltrin/common/logger.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"

namespace veltrin::navigation {

RouteScope::RouteScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

RouteScope *RouteScope::qmlAttachedProperties(QObject *object) { return new RouteScope(object); }

RouteScope *RouteScope::on(QQuickItem *item) {
    return qobject_cast<RouteScope *>(qmlAttachedPropertiesObject<RouteScope>(item, true));
}

// Passing false means no scope is created by asking; an item without one gives null.
ScopeAttached *RouteScope::existingOn(QQuickItem *item) const {
    return qobject_cast<RouteScope *>(qmlAttachedPropertiesObject<RouteScope>(item, false));
}

Route *RouteScope::route() const { return qobject_cast<Route *>(current().value<QObject *>()); }

void RouteScope::setRoute(Route *route) { publish(QVariant::fromValue<QObject *>(route)); }

// ---------------------------------------------------------------------------

CommonPopScope::CommonPopScope(QObject *owner) : QObject(owner), item_(qobject_cast<QQuickItem *>(owner)) {
    if (item_) {
        scope_ = RouteScope::on(item_);
        connect(scope_, &RouteScope::routeChanged, this, &CommonPopScope::followRoute);
        // The signal reports later changes only, so the route already in force is picked up here.
        followRoute();
    }
}

CommonPopScope::~CommonPopScope() {
    if (route_) {
        route_->removePopGuard(this);
    }
}

CommonPopScope *CommonPopScope::qmlAttachedProperties(QObject *object) { return new CommonPopScope(object); }

void CommonPopScope::setOnPop(const QJSValue &fn) {
    onPop_ = fn;
    emit changed();
}

void CommonPopScope::setAfterPop(const QJSValue &fn) {
    afterPop_ = fn;
    emit changed();
}

// Keeps the guard on at most one route: it leaves the old one before joining the new one. A
// destroyed route reads as null through the QPointer, so nothing is removed from it.
void CommonPopScope::followRoute() {
    Route *route = scope_ ? scope_->route() : nullptr;
    if (route == route_) {
        return;
    }
    if (route_) {
        route_->removePopGuard(this);
    }
    route_ = route;
    if (route_) {
        route_->addPopGuard(this);
    }
}

// Needs a callable `onPop`, which decides() tells: calling anything else yields undefined, which
// counts as a refusal. A function that returns nothing or throws also keeps the page open.
void CommonPopScope::attemptPop(Route *route, BackRequest request) {
    QJSValue answer =
        onPop_.call({QJSValue(request == BackRequest::escape ? QStringLiteral("escape") : QStringLiteral("back"))});
    if (answer.isError()) {
        commonPrint().log(QStringLiteral("CommonPopScope.onPop failed: ") + answer.toString(), LogLevel::warning);
        return;
    }
    // The answer may come long after the request, for example from a dialog. By then the scope or
    // route may be gone or another route may be on top, so all of this is checked again before
    // leaving.
    QPointer<Route> target(route);
    QPointer<CommonPopScope> self(this);
    const auto decide = [self, target](const QVariant &allowed) {
        if (self && target && target->isCurrent() && allowed.toBool()) {
            self->leave(target);
        }
    };
    if (auto *pending = qobject_cast<RouteResult *>(answer.toQObject())) {
        if (pending->done()) {
            decide(pending->value());
        } else {
            connect(pending, &RouteResult::finished, this, decide);
        }
        return;
    }
    decide(answer.toBool());
}

void CommonPopScope::leave(Route *route) {
    // `afterPop` runs only when the navigator reports that the route was popped.
    if (!route->navigator() || !route->navigator()->popRoute(route)) {
        return;
    }
    if (afterPop_.isCallable()) {
        QJSValue done = afterPop_.call();
        if (done.isError()) {
            commonPrint().log(QStringLiteral("CommonPopScope.afterPop failed: ") + done.toString(), LogLevel::warning);
        }
    }
}

// ---------------------------------------------------------------------------

BackLayerScope::BackLayerScope(QObject *owner) : QObject(owner), item_(qobject_cast<QQuickItem *>(owner)) {
    if (!item_) {
        return;
    }
    scope_ = RouteScope::on(item_);
    connect(scope_, &RouteScope::routeChanged, this, &BackLayerScope::dependenciesChanged);
    auto *activity =
        qobject_cast<kit::PageActivityScope *>(qmlAttachedPropertiesObject<kit::PageActivityScope>(item_, true));
    activity_ = activity;
    connect(activity, &kit::PageActivityScope::activeChanged, this, &BackLayerScope::dependenciesChanged);
    dependenciesChanged();
}

BackLayerScope::~BackLayerScope() {
    ++generation_;
    // Takes the entry off the route, which would otherwise keep a pointer to a destroyed layer.
    removeSilently();
}

BackLayerScope *BackLayerScope::qmlAttachedProperties(QObject *object) { return new BackLayerScope(object); }

void BackLayerScope::setOnClose(const QJSValue &fn) {
    onClose_ = fn;
    emit onCloseChanged();
}

void BackLayerScope::dependenciesChanged() {
    Route *route = scope_->route();
    const bool active = static_cast<kit::PageActivityScope *>(activity_)->active();
    // `seen_` lets the first call through even when the route is null and the page active, which
    // equals the initial field values.
    if (seen_ && route == route_ && active == active_) {
        return;
    }
    removeSilently();
    seen_ = true;
    route_ = route;
    active_ = active;
    // Each change outdates the callbacks queued before it. Two changes in one frame queue
    // generations 1 and 2; the first callback finds 2 and returns, so one entry at most is added.
    const int generation = ++generation_;
    QQuickWindow *window = item_->window();
    afterFrame(window, this, [this, generation] {
        if (generation != generation_) {
            return;
        }
        if (active_ && route_) {
            route_->addLocalHistoryEntry(this);
            setRegistered(true);
        } else if (!active_ && onClose_.isCallable()) {
            onClose_.call();
        }
    });
}

void BackLayerScope::removedByBack() {
    // The flag is cleared before the script runs, so if `onClose` tears the layer down,
    // removeSilently finds nothing left to remove.
    setRegistered(false);
    if (onClose_.isCallable()) {
        QJSValue done = onClose_.call();
        if (done.isError()) {
            commonPrint().log(QStringLiteral("BackLayerScope.onClose failed: ") + done.toString(), LogLevel::warning);
        }
    }
}

void BackLayerScope::removeSilently() {
    if (registered_) {
        if (route_) {
            route_->removeLocalHistoryEntry(this);
        }
        setRegistered(false);
    }
}

void BackLayerScope::setRegistered(bool registered) {
    if (registered != registered_) {
        registered_ = registered;
        emit registeredChanged();
    }
}

} // namespace veltrin::navigation
