/*
 * Keeps a stack of routes and moves them through push, pop and removal. A push installs the route,
 * appends it to routes_ and gives its host a size, a z and a keyboard hold. A pop marks the route
 * but leaves it in the list while its exit runs; the Dismissed status then leads to finalize,
 * which takes it out and relinks its neighbours. Root navigators register per window in a shared
 * map and turn Escape into a back press. On the desktop layout, BaseNavigator wraps a push so that
 * the caller's result survives a dropped route being opened again.
 */
#include "veltrin/navigation/navigator.h"

#include "veltrin/navigation/alert_route.h"

#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/keyboard_inset.h"
#include "veltrin/navigation/pop_scope.h"
#include "veltrin/navigation/route_host.h"
#include "veltrin/ui/logical_tree.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>

namespace veltrin::navigation {

namespace {

// Shared by all navigators in the process. The values are guarded pointers, so an entry whose
// navigator is gone reads as null.
QHash<QQuickWindow *, QPointer<Navigator>> &roots() {
    static QHash<QQuickWindow *, QPointer<Navigator>> map;
    return map;
}

// The layer of popups and sheets: above every page, never taking input
// itself.
class OverlayLayer : public QQuickItem {
public:
    // Hosts take their index in the stack as z, so this value keeps the layer above them.
    explicit OverlayLayer(QQuickItem *parent) : QQuickItem(parent) { setZ(1e6); }
};

} // namespace

Navigator::Navigator(QQuickItem *parent) : QQuickItem(parent), overlay_(new OverlayLayer(this)) {}

Navigator::~Navigator() {
    // Another navigator may have registered for this window since; its entry must stay.
    if (window_ && roots().value(window_) == this) {
        roots().remove(window_);
    }
    // Every route a caller waits for is completed (none), top first.
    const QList<Route *> routes = routes_;
    // Emptied before the routes are disposed of: a handler that gets back to finalize then finds
    // no index and returns, so no route is deleted twice.
    routes_.clear();
    for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
        (*it)->dispose();
        delete *it;
    }
}

void Navigator::setInitialPage(QQmlComponent *page) {
    if (page == initialPage_) {
        return;
    }
    initialPage_ = page;
    emit initialPageChanged();
    // A page set after completion on an empty stack still has to be built; with a route already
    // there, the new component is just stored.
    if (completed_ && routes_.isEmpty() && page) {
        componentComplete();
    }
}

void Navigator::setRoot(bool root) {
    if (root == root_) {
        return;
    }
    root_ = root;
    watchWindow(window());
    emit rootChanged();
}

void Navigator::setPageColor(const QColor &color) {
    if (color == pageColor_) {
        return;
    }
    pageColor_ = color;
    emit pageColorChanged();
    for (Route *route : routes_) {
        if (route->host()) {
            route->host()->apply();
        }
    }
}

void Navigator::setCanvasColor(const QColor &color) {
    if (color == canvasColor_) {
        return;
    }
    canvasColor_ = color;
    emit pageColorChanged();
    for (Route *route : routes_) {
        emit route->transitionChanged();
    }
}

QQuickItem *Navigator::overlayLayer() const {
    Navigator *root = rootOf(window());
    return root ? root->overlay() : overlay_;
}

// Popped routes that are still leaving are not counted. With two routes and the top one on its way
// out, depth is 1 while count is 2.
int Navigator::depth() const {
    int n = 0;
    for (Route *route : routes_) {
        n += route->popped() ? 0 : 1;
    }
    return n;
}

Route *Navigator::current() const {
    for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
        if (!(*it)->popped()) {
            return *it;
        }
    }
    return nullptr;
}

bool Navigator::canPop() const { return depth() > 1; }

void Navigator::componentComplete() {
    QQuickItem::componentComplete();
    completed_ = true;
    // A navigator on a page that is not shown runs no route animation: its
    // routes wait, and carry on when the page is shown again.
    auto *activity =
        qobject_cast<kit::PageActivityScope *>(qmlAttachedPropertiesObject<kit::PageActivityScope>(this, true));
    // Muting, not stopping, keeps the routes' animation state for the moment the page becomes
    // active.
    connect(activity, &kit::PageActivityScope::activeChanged, this, [this, activity] {
        for (Route *route : routes_) {
            route->animation()->setMuted(!activity->active());
        }
    });
    overlay_->setSize(size());
    if (initialPage_ && routes_.isEmpty()) {
        // The first page: a plain page route, shown at once; on the phone
        // layout it slides aside under a shared-axis page.
        auto *route = new Route(Route::Page, this);
        if (kit::ViewScope::isMobileOf(this)) {
            route->withSharedAxis();
        }
        route->setComponent(initialPage_);
        route->install(this);
        routes_.append(route);
        host(route);
        route->didAdd();
        emit routesChanged();
    }
}

void Navigator::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    overlay_->setSize(next.size());
    for (Route *route : routes_) {
        // Hosts in the overlay layer are skipped because host() ties them to the size of that
        // layer, which may belong to another navigator.
        if (route->host() && route->host()->parentItem() != overlayLayer()) {
            route->host()->setSize(next.size());
        }
    }
}

void Navigator::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        watchWindow(data.window);
    }
}

// Leaves the former window before entering the new one, so the filter and the map entry exist for
// one window at a time. A navigator that is not root remembers the window but neither registers
// nor filters. When two roots share a window, the later one takes the entry.
void Navigator::watchWindow(QQuickWindow *window) {
    if (window_) {
        window_->removeEventFilter(this);
        if (roots().value(window_) == this) {
            roots().remove(window_);
        }
    }
    window_ = window;
    if (window_ && root_) {
        roots().insert(window_, this);
        window_->installEventFilter(this);
    }
}

bool Navigator::eventFilter(QObject *watched, QEvent *event) {
    // sendEvent below brings the same key through this filter again; the flag lets that second
    // pass reach the items instead of recursing.
    if (watched != window_ || event->type() != QEvent::KeyPress || deliveringEscape_) {
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out, so Escape carrying it still counts as plain, while
    // Shift+Escape is left alone.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    // The focused item and its parents come first (an editor may close its
    // completion); unhandled, Escape is a back press.
    if (window_->activeFocusItem()) {
        // Key events start out accepted, so the flag is cleared first; if it is set afterwards, an
        // item took the key.
        key->setAccepted(false);
        deliveringEscape_ = true;
        QCoreApplication::sendEvent(window_, key);
        deliveringEscape_ = false;
        if (key->isAccepted()) {
            return true;
        }
    }
    // The key is consumed even when there is nothing to go back to.
    maybePop(BackRequest::escape);
    key->accept();
    return true;
}

// Needs a route that is installed, since its host is used unchecked, and that is already in
// routes_, since its index becomes the z.
void Navigator::host(Route *route) {
    RouteHost *host = route->host();
    QQuickItem *area = route->inOverlay() ? host->parentItem() : this;
    host->setSize(area->size());
    if (area != this) {
        // In the window's overlay: as large as it.
        const auto follow = [host, area] { host->setSize(area->size()); };
        // The host is the context of both connections, so they end with it.
        connect(area, &QQuickItem::widthChanged, host, follow);
        connect(area, &QQuickItem::heightChanged, host, follow);
    }
    host->setZ(routes_.indexOf(route));
    RouteScope::on(host)->setRoute(route);
    new KeyboardInsetHold(route, host, host->contentHolder());
    // A popped route leaves the list once its exit reaches Dismissed. Other status changes can
    // only alter what covers what: a finished entrance hides the pages below, a starting exit
    // shows them again.
    connect(route->animation(), &RouteAnimation::statusChanged, this, [this, route] {
        if (route->popped() && route->animation()->status() == RouteAnimation::Dismissed) {
            finalize(route);
        } else {
            updateCovered();
        }
    });
    connect(route, &Route::draggingBackChanged, this, &Navigator::updateCovered);
    updateCovered();
}

RouteResult *Navigator::push(Route *route) {
    // Read before the append, after which current() would give the new route itself.
    Route *below = current();
    route->setParent(this);
    route->install(this);
    routes_.append(route);
    host(route);
    route->didChangePrevious(below);
    if (below) {
        below->didChangeNext(route);
    }
    route->didPush();
    emit routesChanged();
    return route->result();
}

bool Navigator::pop(const QVariant &result) {
    Route *top = current();
    if (!top || !canPop()) {
        return false;
    }
    return popRoute(top, result);
}

bool Navigator::popRoute(Route *route, const QVariant &result) {
    // Popping is refused for a route that is not on top and for the last one left: at depth 1,
    // canPop is false.
    if (route != current() || !canPop()) {
        return false;
    }
    route->didPop(result);
    // The popped route is still in routes_, but current() skips it and so yields the one now
    // uncovered.
    if (Route *below = current()) {
        below->setCurrentChanged();
    }
    updateCovered();
    emit routesChanged();
    return true;
}

bool Navigator::maybePop() { return maybePop(BackRequest::press); }

// True means the press was used up, not that a route closed: a back layer may have gone instead,
// or a guard may have been asked and decided to stay. The order matters, as a layer must close
// before the guard is troubled. When no entry can be taken, the press goes on to the guard.
bool Navigator::maybePop(BackRequest request) {
    Route *top = current();
    if (!top) {
        return false;
    }
    if (top->hasLocalHistory()) {
        if (BackLayerScope *entry = top->takeLocalHistoryEntry()) {
            entry->removedByBack();
            return true;
        }
    }
    if (CommonPopScope *guard = top->popGuard()) {
        guard->attemptPop(top, request);
        return true;
    }
    if (!canPop()) {
        return false;
    }
    return popRoute(top);
}

void Navigator::removeRoute(Route *route) {
    // Index 0 is the first page, which stays for the navigator's whole life.
    if (!routes_.contains(route) || routes_.indexOf(route) == 0) {
        return;
    }
    // The drop is marked before finalize disposes of the route, so listeners can tell it from a
    // dismissal by the time the result arrives.
    route->markDropped();
    finalize(route);
}

// The single way out of the list for a popped or removed route. A second call for the same route
// finds no index and does nothing. wasCurrent has to be read before the removal, and deletion is
// deferred because the call can come from a signal of the route's own animation.
void Navigator::finalize(Route *route) {
    const qsizetype index = routes_.indexOf(route);
    if (index < 0) {
        return;
    }
    const bool wasCurrent = route == current();
    routes_.removeAt(index);
    route->dispose();
    route->deleteLater();
    relink();
    if (wasCurrent) {
        if (Route *top = current()) {
            top->setCurrentChanged();
        }
    }
    updateCovered();
    emit routesChanged();
}

// Restores neighbours and z after a removal. Taking B out of A, B, C gives A the next route C,
// gives C the previous route A and moves C from z 2 to 1. Routes whose neighbours did not change
// are not notified.
void Navigator::relink() {
    for (qsizetype i = 0; i < routes_.size(); ++i) {
        Route *route = routes_[i];
        Route *above = i + 1 < routes_.size() ? routes_[i + 1] : nullptr;
        Route *below = i > 0 ? routes_[i - 1] : nullptr;
        if (route->next() != above) {
            route->didChangeNext(above);
        }
        if (route->previous() != below) {
            route->didChangePrevious(below);
        }
        if (route->host()) {
            route->host()->setZ(i);
        }
    }
}

void Navigator::updateCovered() {
    // Routes under a shown opaque route are not drawn (they keep their
    // state).
    bool covered = false;
    for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
        Route *route = *it;
        if (route->host()) {
            route->host()->setVisible(!covered);
        }
        // A route hides those below only once it fills the area for good. For page A, settled
        // opaque page B and popup C, the walk from the top shows C and B and hides A. As soon as B
        // is popped or dragged, A is drawn again beneath it.
        if (!covered && route->opaque() && !route->popped() && !route->draggingBack() &&
            route->animation()->status() == RouteAnimation::Completed) {
            covered = true;
        }
    }
}

void Navigator::didStartUserGesture() {
    // Gestures are counted, so overlapping ones signal just at the first start and the last stop.
    // A stop without a start is ignored.
    if (++gestures_ == 1) {
        emit userGestureChanged();
    }
}

void Navigator::didStopUserGesture() {
    if (gestures_ > 0 && --gestures_ == 0) {
        emit userGestureChanged();
    }
}

Route *Navigator::routeOf(QQuickItem *item) {
    for (QQuickItem *at = item; at; at = logicalParent(at)) {
        if (auto *host = qobject_cast<RouteHost *>(at)) {
            return host->route();
        }
    }
    return nullptr;
}

Navigator *Navigator::of(QQuickItem *item) {
    for (QQuickItem *at = item; at; at = logicalParent(at)) {
        if (auto *host = qobject_cast<RouteHost *>(at)) {
            // The host is asked before the walk goes on: a popup stands in the root navigator's
            // overlay, and its parents would lead to the root instead of the navigator that pushed
            // it.
            if (host->route()->navigator()) {
                return host->route()->navigator();
            }
        }
        if (auto *navigator = qobject_cast<Navigator *>(at)) {
            return navigator;
        }
    }
    return nullptr;
}

Navigator *Navigator::rootOf(QQuickWindow *window) { return window ? roots().value(window).data() : nullptr; }

// ---------------------------------------------------------------------------

namespace {

// One desktop push: the caller's result, completed once, across reopens
// of a route its navigator dropped.
class DesktopPush : public QObject {
public:
    DesktopPush(QQuickItem *context, QQmlComponent *page, QVariantMap properties, RouteResult *completer)
        : QObject(completer), context_(context), page_(page), properties_(std::move(properties)),
          completer_(completer) {}

    void open(Navigator *navigator) {
        auto *route = new CommonDesktopRoute();
        route->setComponent(page_, properties_);
        // The drop has to be noted before the route's result finishes, or that empty result would
        // reach the caller as the answer.
        connect(route, &Route::wasDropped, this, [this, navigator = QPointer<Navigator>(navigator)] {
            dropped_ = true;
            reopenAfterFrame(navigator ? navigator->window() : nullptr);
        });
        connect(route->result(), &RouteResult::finished, this, [this](const QVariant &value) {
            if (!dropped_) {
                completer_->complete(value);
            }
        });
        navigator->push(route);
    }

private:
    void reopenAfterFrame(QQuickWindow *window) {
        afterFrame(window, this, [this] {
            // Cleared for the next round, so that the reopened route's result counts. If the
            // caller, its navigator or the page is gone by now, the caller gets an empty value and
            // does not wait forever.
            dropped_ = false;
            Navigator *navigator = context_ ? Navigator::of(context_) : nullptr;
            if (!navigator || !page_) {
                completer_->complete(QVariant());
                return;
            }
            if (kit::ViewScope::isMobileOf(context_)) {
                // The layout changed meanwhile: the page reopens as a phone
                // page.
                RouteResult *result = navigator->push(BaseNavigator::routeOf(page_, properties_));
                // From here the phone route answers directly; if it is dropped in turn, it is not
                // opened again.
                connect(result, &RouteResult::finished, completer_, &RouteResult::complete);
                return;
            }
            open(navigator);
        });
    }

    QPointer<QQuickItem> context_;
    QPointer<QQmlComponent> page_;
    QVariantMap properties_;
    RouteResult *completer_;
    bool dropped_ = false;
};

} // namespace

Route *BaseNavigator::routeOf(QQmlComponent *page, const QVariantMap &properties) {
    auto *route = new CommonRoute();
    route->setComponent(page, properties);
    return route;
}

// Returns null when there is no navigator or page. On the phone layout the caller gets the route's
// own result, on the desktop one a separate result that can outlast several routes.
RouteResult *BaseNavigator::pushFrom(QQuickItem *context, QQmlComponent *page, const QVariantMap &properties) {
    Navigator *navigator = Navigator::of(context);
    if (!navigator || !page) {
        return nullptr;
    }
    if (kit::ViewScope::isMobileOf(context)) {
        return navigator->push(routeOf(page, properties));
    }
    // Lives with the navigator, which completes every route when it goes.
    auto *completer = new RouteResult(navigator);
    auto *push = new DesktopPush(context, page, properties, completer);
    push->open(navigator);
    return completer;
}

bool BaseNavigator::pop(QQuickItem *context, const QVariant &result) {
    Navigator *navigator = Navigator::of(context);
    return navigator && navigator->pop(result);
}

bool BaseNavigator::maybePop(QQuickItem *context) {
    Navigator *navigator = Navigator::of(context);
    return navigator && navigator->maybePop();
}

Navigator *BaseNavigator::rootOf(QQuickItem *context) const {
    return context ? Navigator::rootOf(context->window()) : nullptr;
}

RouteResult *BaseNavigator::showFloatingDialog(QQuickItem *context, QQmlComponent *dialog,
                                               const QVariantMap &properties, bool dismissible) {
    return navigation::showFloatingDialog(context, dialog, properties, dismissible);
}

} // namespace veltrin::navigation
