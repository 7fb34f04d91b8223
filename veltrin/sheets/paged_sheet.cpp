/*
 * Computes the height of a sheet from the stack of pages inside it. The routes report pushes, pops
 * and back drags to their navigator, which describes a transition as two height functions and the
 * animation that drives them. preferredHeight evaluates that description on demand, and changed,
 * called on page height changes and animation ticks, emits only when the result differs. A
 * transition ends in settle, which drops the description and lets one page alone decide the
 * height.
 */
#include "veltrin/sheets/paged_sheet.h"

#include "veltrin/kit/motion.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/sheets/sheet_functions.h"

#include <cmath>

namespace veltrin::sheets {

using navigation::Navigator;
using navigation::Route;
using navigation::RouteAnimation;

// Null when the route has no navigator or stands in one of another kind, so each caller checks the
// result.
SheetPagesNavigator *PagedSheetRoute::pages() const { return qobject_cast<SheetPagesNavigator *>(navigator()); }

void PagedSheetRoute::didPush() {
    // The base class goes first, because the navigator then reads the animation's status and value
    // as the push left them.
    CommonRoute::didPush();
    if (SheetPagesNavigator *nav = pages()) {
        nav->didPush(this);
    }
}

void PagedSheetRoute::didPop(const QVariant &result) {
    CommonRoute::didPop(result);
    if (SheetPagesNavigator *nav = pages()) {
        nav->didPopRoute(this);
    }
}

void PagedSheetRoute::dragBackStarted() {
    if (SheetPagesNavigator *nav = pages()) {
        nav->didStartDragBack(this);
    }
}

void PagedSheetRoute::dragBackEnded() {
    if (SheetPagesNavigator *nav = pages()) {
        nav->didEndDragBack(this);
    }
}

SheetPagesNavigator::SheetPagesNavigator(QQuickItem *parent) : Navigator(parent) {
    connect(this, &Navigator::routesChanged, this, &SheetPagesNavigator::track);
}

SheetPagesNavigator::~SheetPagesNavigator() {
    // The navigator's own destructor disposes the routes after this one's
    // members are gone: nothing may reach them then.
    for (const QMetaObject::Connection &c : std::as_const(routeConnections_)) {
        disconnect(c);
    }
    for (const QMetaObject::Connection &c : std::as_const(driverConnections_)) {
        disconnect(c);
    }
}

// An implicit height of 0 or less counts as unknown, so a page that is not laid out yet cannot
// collapse the sheet.
double SheetPagesNavigator::heightOf(Route *route) const {
    QQuickItem *content = route ? route->content() : nullptr;
    const double h = content ? content->implicitHeight() : 0;
    return h > 0 ? h : kInfinite;
}

// Falls back to the last finite height while either end of a transition, or the settled page, is
// unmeasured; the sheet then keeps its size instead of jumping to infinity. With ends 300 and 500,
// a linear driver at 0.25 gives 350.
double SheetPagesNavigator::preferredHeight() const {
    double value = kInfinite;
    if (interpolation_) {
        const Interpolation &i = *interpolation_;
        RouteAnimation *driver = i.driver;
        // 0 while the driving route has not started (its entrance waits).
        const double t = driver && !(driver->muted() && driver->isAnimating()) ? driver->value() : 0;
        const double from = i.from();
        // `to` is evaluated only when `from` is known, since it may calculate with that same page
        // height, as a pop from a partial position does.
        const double to = std::isfinite(from) ? i.to() : kInfinite;
        if (std::isfinite(from) && std::isfinite(to)) {
            const double f = i.curved ? kit::Curves::transform(kit::Curves::EaseInOutCubic, t) : t;
            value = from + (to - from) * f;
        }
    } else {
        value = heightOf(settled_);
    }
    if (std::isfinite(value)) {
        lastFinite_ = value;
        return value;
    }
    return lastFinite_;
}

// shown_ and lastFinite_ both start infinite, so no signal goes out before a page has been
// measured.
void SheetPagesNavigator::changed() {
    const double now = preferredHeight();
    if (now != shown_) {
        shown_ = now;
        emit preferredHeightChanged();
    }
}

void SheetPagesNavigator::track() {
    // Every page reports its natural height; the first page (shown at once)
    // is the settled one.
    for (Route *route : routes()) {
        // track runs on every change of the routes and on every push, so pages already connected
        // are passed over. A page without content is left for a later call.
        if (tracked_.contains(route) || !route->content()) {
            continue;
        }
        tracked_.insert(
            route, connect(route->content(), &QQuickItem::implicitHeightChanged, this, &SheetPagesNavigator::changed));
        routeConnections_ << tracked_.value(route);
        // The route is being destroyed here, so its pointer serves only as a hash key and is not
        // dereferenced.
        routeConnections_ << connect(route, &QObject::destroyed, this, [this, route] {
            tracked_.remove(route);
            changed();
        });
        if (!settled_ && !interpolation_ && route->animation()->status() == RouteAnimation::Completed) {
            settled_ = route;
        }
    }
    changed();
}

// Ends any transition, cutting its driver first so that later ticks no longer arrive. `route` may
// be null: heightOf then gives infinity and the last finite height stays.
void SheetPagesNavigator::settle(Route *route) {
    for (const QMetaObject::Connection &c : std::as_const(driverConnections_)) {
        disconnect(c);
    }
    driverConnections_.clear();
    interpolation_.reset();
    settled_ = route;
    changed();
}

// Replaces the running transition. Callers that continue from the height on screen must read
// preferredHeight before this call, as the old description is gone afterwards.
void SheetPagesNavigator::interpolate(Interpolation interpolation) {
    for (const QMetaObject::Connection &c : std::as_const(driverConnections_)) {
        disconnect(c);
    }
    driverConnections_.clear();
    if (interpolation.driver) {
        driverConnections_ << connect(interpolation.driver, &RouteAnimation::valueChanged, this,
                                      &SheetPagesNavigator::changed);
    }
    interpolation_ = std::move(interpolation);
    // The new number lets didEndDragBack see whether the drag's own interpolation is still the
    // running one.
    ++interpolations_;
    changed();
}

void SheetPagesNavigator::didPush(Route *route) {
    track();
    if (route->animation()->status() == RouteAnimation::Completed) {
        settle(route);
        return;
    }
    // Frozen as a number, so a push that interrupts another transition starts from the height
    // shown at that moment. The target is a function instead, and follows a page that is measured
    // or resized during the glide.
    const double start = preferredHeight();
    QPointer<Route> pushed = route;
    interpolate({[start] { return start; }, [this, pushed] { return heightOf(pushed); }, route->animation(), true});
    driverConnections_ << connect(route->animation(), &RouteAnimation::statusChanged, this, [this, pushed] {
        // A page that was covered by another before its entrance ended must not take the height
        // back.
        if (pushed && pushed->animation()->status() == RouteAnimation::Completed && pushed->isCurrent()) {
            settle(pushed);
        }
    });
}

void SheetPagesNavigator::didPopRoute(Route *route) {
    if (route == dragged_) {
        return; // the drag back drives the height to the page below
    }
    Route *below = current();
    if (!below) {
        return;
    }
    RouteAnimation *animation = route->animation();
    QPointer<Route> uncovered = below;
    // Nothing is left to glide when the animation is already at its start, so the page below takes
    // over at once.
    if (animation->status() == RouteAnimation::Dismissed || animation->value() <= 0) {
        settle(below);
        return;
    }
    const double v = animation->value();
    const double start = preferredHeight();
    Interpolation i;
    i.driver = animation;
    // A pop runs the driver down from v towards 0, so `from` is the page being uncovered and `to`
    // the height at the beginning.
    i.from = [this, uncovered] { return heightOf(uncovered); };
    if (v >= 1) {
        i.to = [start] { return start; };
        i.curved = true;
    } else {
        // A pop that continues from a partial position (a released drag):
        // the line through the current height at v, without a jump.
        i.to = [this, uncovered, start, v] {
            // Solves b + (to - b) * v = start for `to`. With start 400, b 300 and v 0.5 it gives
            // 500: the line passes 400 at 0.5 and reaches 300 at 0. v is above 0 here because of
            // the early return, and the solution fits only the linear reading, hence curved =
            // false.
            const double b = heightOf(uncovered);
            return (start - b * (1 - v)) / v;
        };
        i.curved = false;
    }
    interpolate(std::move(i));
    driverConnections_ << connect(animation, &RouteAnimation::statusChanged, this, [this, animation, uncovered] {
        if (animation->status() == RouteAnimation::Dismissed && uncovered && uncovered->isCurrent()) {
            settle(uncovered);
        }
    });
}

void SheetPagesNavigator::didStartDragBack(Route *route) {
    Route *below = route->previous();
    if (!below) {
        return;
    }
    const double start = preferredHeight();
    QPointer<Route> uncovered = below;
    // From here until the drag ends, didPopRoute ignores this route, so a pop that results from
    // the drag does not start a second interpolation.
    dragged_ = route;
    interpolate(
        {[this, uncovered] { return heightOf(uncovered); }, [start] { return start; }, route->animation(), false});
    // Must follow interpolate, which raises the count. If the drag recorded 3 and a push has since
    // made it 4, the end of the drag leaves the push alone.
    dragInterpolation_ = interpolations_;
}

void SheetPagesNavigator::didEndDragBack(Route *route) {
    if (route != dragged_) {
        return;
    }
    dragged_ = nullptr;
    // The drag's motion has run to its end (kept or popped): the height of
    // the page that is current now, when nothing else took over.
    if (interpolation_ && dragInterpolation_ == interpolations_) {
        settle(current());
    }
}

bool isSheetPage(QQuickItem *context) { return qobject_cast<SheetPagesNavigator *>(Navigator::of(context)) != nullptr; }

navigation::RouteResult *showInSheet(QQuickItem *context, QQmlComponent *page) {
    if (auto *pages = qobject_cast<SheetPagesNavigator *>(Navigator::of(context))) {
        // Inside a sheet a null page pushes nothing and returns null; elsewhere it is handed on to
        // showSheet.
        if (!page) {
            return nullptr;
        }
        auto *route = new PagedSheetRoute();
        route->setComponent(page);
        return pages->push(route);
    }
    return Sheets().showSheet(context, page);
}

} // namespace veltrin::sheets
