/*
 * Finds out whether the pages that carry an item are in motion, and delays work until they rest.
 * The answers all start from routesCarrying, which walks from the item's route outwards through
 * enclosing sheets. RouteMotionSet keeps a snapshot of the animations and gestures found there,
 * and RouteMotionHold listens to such a snapshot to release its parked update. whenRouteSettled
 * uses no snapshot of motion: it waits for one route after another.
 */
#include "veltrin/sheets/route_settling.h"

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/sheets/paged_sheet.h"
#include "veltrin/sheets/sheet_route.h"

namespace veltrin::sheets {

using navigation::Navigator;
using navigation::Route;
using navigation::RouteAnimation;

// A page inside a sheet gives its own route and then the sheet's; a page in an ordinary navigator
// gives one route. The walk ends at the first navigator that is not a SheetPagesNavigator. A null
// item gives an empty list.
std::vector<Route *> routesCarrying(QQuickItem *item) {
    std::vector<Route *> routes;
    Route *route = item ? Navigator::routeOf(item) : nullptr;
    while (route) {
        routes.push_back(route);
        auto *pages = qobject_cast<SheetPagesNavigator *>(route->navigator());
        route = pages ? Navigator::routeOf(pages) : nullptr;
    }
    return routes;
}

// The set is fixed once built: routes that come to carry the item later are not in it, and
// pointers to destroyed objects turn null, which is why the other methods test each one.
RouteMotionSet::RouteMotionSet(QQuickItem *item) {
    const std::vector<Route *> routes = routesCarrying(item);
    for (Route *route : routes) {
        animations_.emplace_back(route->animation());
        if (RouteAnimation *secondary = route->secondaryAnimation()) {
            animations_.emplace_back(secondary);
        }
        if (route->navigator()) {
            navigators_.emplace_back(route->navigator());
        }
    }
    if (!routes.empty()) {
        if (RouteAnimation *cover = SheetCover::of(routes.back())->following()) {
            animations_.emplace_back(cover);
        }
    }
}

bool RouteMotionSet::isMoving() const {
    for (const auto &animation : animations_) {
        if (animation && animation->isRunning()) {
            return true;
        }
    }
    // A finger holding a page still counts as motion even when no animation runs.
    for (const auto &navigator : navigators_) {
        if (navigator && navigator->userGestureInProgress()) {
            return true;
        }
    }
    return false;
}

// One transition can call `changed` several times, also while something else still moves, so the
// handler has to ask isMoving itself, as RouteMotionHold::release does. The connections end with
// `receiver`.
QList<QMetaObject::Connection> RouteMotionSet::listen(QObject *receiver, const std::function<void()> &changed) const {
    QList<QMetaObject::Connection> connections;
    for (const auto &animation : animations_) {
        if (animation) {
            connections << QObject::connect(animation, &RouteAnimation::statusChanged, receiver, changed);
        }
    }
    for (const auto &navigator : navigators_) {
        if (navigator) {
            connections << QObject::connect(navigator, &Navigator::userGestureChanged, receiver, changed);
        }
    }
    return connections;
}

bool isRouteMoving(QQuickItem *item) { return RouteMotionSet(item).isMoving(); }

// Narrower than isRouteMoving: secondary animations, the sheet cover and gestures do not count.
// The muted test adds an entrance that is still waiting and so is not running yet.
bool isRouteArriving(QQuickItem *item) {
    for (Route *route : routesCarrying(item)) {
        RouteAnimation *animation = route->animation();
        if (animation->isRunning() || (animation->isAnimating() && animation->muted())) {
            return true;
        }
    }
    return false;
}

namespace {

// Waits for the routes in turn, innermost first.
void settleFrom(std::vector<QPointer<Route>> routes, size_t index, QPointer<QObject> context,
                std::shared_ptr<std::function<void()>> settled) {
    // Passes over routes that are gone or at rest. Each is examined only when its turn comes, so
    // an outer route that finished while an inner one was awaited costs no further wait.
    while (index < routes.size() && (!routes[index] || !routes[index]->animation()->isAnimating())) {
        ++index;
    }
    if (!context) {
        return;
    }
    if (index >= routes.size()) {
        (*settled)();
        return;
    }
    RouteAnimation *animation = routes[index]->animation();
    // The handler has to cut its own connection, which exists only after connect returns; the
    // shared pointer lets it read the value assigned then.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(animation, &RouteAnimation::statusChanged, context.data(),
                                   [routes, index, context, settled, connection, animation] {
                                       // Still running after the status change, so keep waiting on
                                       // the same connection.
                                       if (animation->isRunning()) {
                                           return;
                                       }
                                       QObject::disconnect(*connection);
                                       settleFrom(routes, index + 1, context, settled);
                                   });
}

} // namespace

void whenRouteSettled(QQuickItem *item, QObject *context, std::function<void()> settled) {
    std::vector<QPointer<Route>> routes;
    for (Route *route : routesCarrying(item)) {
        routes.emplace_back(route);
    }
    settleFrom(std::move(routes), 0, context, std::make_shared<std::function<void()>>(std::move(settled)));
}

void RouteMotion::whenRouteSettled(QQuickItem *item, const QJSValue &settled) {
    QJSValue callback = settled;
    // The item is also the context, so the callback is dropped when the item is destroyed, and a
    // null item never calls it. A value that is not a function is ignored.
    sheets::whenRouteSettled(item, item, [callback]() mutable {
        if (callback.isCallable()) {
            callback.call();
        }
    });
}

RouteMotionHold::RouteMotionHold(QQuickItem *item, QObject *parent) : QObject(parent), item_(item) { refresh(); }

// A parked update is discarded here, not run: its view may be going away too.
RouteMotionHold::~RouteMotionHold() {
    detach();
    parked_.reset();
}

void RouteMotionHold::detach() {
    for (const QMetaObject::Connection &c : std::as_const(connections_)) {
        disconnect(c);
    }
    connections_.clear();
    motion_.reset();
}

void RouteMotionHold::refresh() {
    Route *route = item_ ? Navigator::routeOf(item_) : nullptr;
    // Views may call refresh often; the set is rebuilt only when the item's route differs. A
    // parked update survives the rebuild, as detach leaves it alone.
    if (motion_ && route == route_) {
        return;
    }
    detach();
    route_ = route;
    motion_ = std::make_unique<RouteMotionSet>(item_);
    connections_ = motion_->listen(this, [this] { release(); });
}

void RouteMotionHold::updateWhenRouteSettled(std::function<void()> update) {
    if (motion_ && motion_->isMoving()) {
        parked_ = std::make_unique<std::function<void()>>(std::move(update));
        return;
    }
    // Dropped before the new update runs, so an older parked one cannot run later and overwrite
    // its result.
    parked_.reset();
    update();
}

void RouteMotionHold::release() {
    if (!parked_ || (motion_ && motion_->isMoving())) {
        return;
    }
    // Moved out before the call, so an update that calls updateWhenRouteSettled again can park a
    // new one without destroying the function that is running.
    const std::unique_ptr<std::function<void()>> update = std::move(parked_);
    (*update)();
}

} // namespace veltrin::sheets
