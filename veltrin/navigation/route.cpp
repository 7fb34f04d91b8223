/*
 * Carries a route through its life on a navigator: install builds the host and content, didAdd or
 * didPush brings it in, didPop completes the result and starts the exit, and dispose takes it out
 * of the scene. Changes in its own animation, in that of the route above and in the user gesture
 * all arrive at transitionChanged, which makes the host apply the state again; inputs() collects
 * that state and frame() turns it into what is shown. A back drag moves the same animation by
 * hand, then either pops the route or lets it settle back. The result is completed once, whichever
 * of pop, disposal or destruction comes first.
 */
#include "veltrin/navigation/route.h"

#include "veltrin/common/logger.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/pop_scope.h"
#include "veltrin/navigation/route_host.h"
#include "veltrin/ui/logical_tree.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

namespace veltrin::navigation {

namespace {
constexpr double kScrubMin = 0.000001;
constexpr double kScrubMax = 0.999999;
constexpr int kDragSettleMs = 350;
} // namespace

// Whoever still waits when the result is destroyed gets an empty value instead of waiting forever.
RouteResult::~RouteResult() { complete(QVariant()); }

bool RouteResult::complete(const QVariant &value) {
    // The first value wins, so the empty completion in dispose() cannot replace what a pop
    // delivered. The flag is set before the signal, so a slot that calls complete() again is
    // turned away.
    if (done_) {
        return false;
    }
    done_ = true;
    value_ = value;
    emit finished(value_);
    return true;
}

namespace {

// Resumes its coroutine on the next event loop turn after the result came,
// with the value kept here: the result object itself may be gone by then
// (its navigator was destroyed).
struct ResultAwaiter {
    RouteResult *result;
    QVariant value;
    bool await_ready() const { return result->done(); }
    void await_suspend(std::coroutine_handle<> handle) {
        QObject::connect(result, &RouteResult::finished, [this, handle](const QVariant &v) {
            value = v;
            // Resuming directly would run the caller's code inside complete(), in the middle of
            // didPop and before the exit has started.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    QVariant await_resume() const { return result && value.isValid() ? value : QVariant(); }
};

} // namespace

QCoro::Task<QVariant> RouteResult::wait() {
    if (done_) {
        co_return value_;
    }
    ResultAwaiter awaiter;
    awaiter.result = this;
    // Nothing after this point reads a member: the value sits in the awaiter, which lives in the
    // coroutine's own frame.
    const QVariant value = co_await awaiter;
    co_return value;
}

void afterFrame(QQuickWindow *window, QObject *context, std::function<void()> fn) {
    // With no window there is no frame to wait for, so the next event loop turn has to do.
    if (!window) {
        QTimer::singleShot(0, context, std::move(fn));
        return;
    }
    // The frame that shows the current state begins with afterAnimating;
    // the call runs once the loop is back, after that frame's sync.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QQuickWindow::afterAnimating, context,
        [connection, fn = std::move(fn)] {
            // The signal comes with each frame, so the connection ends itself at its first call.
            // Its handle is shared because it is assigned after the lambda has already been built.
            QObject::disconnect(*connection);
            fn();
        },
        Qt::QueuedConnection);
    // An idle window draws nothing, and without this request the signal might not come.
    window->update();
}

// ---------------------------------------------------------------------------

Route::Route(Kind kind, QObject *parent)
    : QObject(parent), kind_(kind), animation_(new RouteAnimation(this)), result_(new RouteResult(this)) {
    connect(animation_, &RouteAnimation::valueChanged, this, &Route::transitionChanged);
    connect(animation_, &RouteAnimation::statusChanged, this, &Route::transitionChanged);
}

Route::~Route() {
    if (!disposed_) {
        dispose();
    }
}

Navigator *Route::navigator() const { return navigator_.data(); }

RouteHost *Route::host() const { return host_.data(); }

// A popped route counts as inactive even while its exit is still running on screen.
bool Route::isActive() const { return !navigator_.isNull() && !popped_ && !disposed_; }

bool Route::isCurrent() const { return navigator_ && navigator_->current() == this; }

void Route::setComponent(QQmlComponent *component, const QVariantMap &properties) {
    component_ = component;
    properties_ = properties;
}

void Route::setContentItem(QQuickItem *item) {
    content_ = item;
    if (host_ && item) {
        // Owned by the host as a page made from the component is, so it
        // goes when the route is disposed.
        item->setParent(host_->contentHolder());
        // The two parents do different jobs: the QObject parent above owns the item, and this one
        // puts it into the scene.
        item->setParentItem(host_->contentHolder());
        item->setSize(host_->contentHolder()->size());
    }
    emit contentChanged();
}

void Route::install(Navigator *navigator) {
    navigator_ = navigator;
    // The result outlives the route (a caller may read it after the exit):
    // it lives as long as the navigator.
    result_->setParent(navigator);
    host_ = new RouteHost(this, inOverlay() ? navigator->overlayLayer() : navigator);
    host_->setParent(this);
    if (inOverlay() && host_->parentItem() != navigator->overlay()) {
        // Drawn in the window's overlay, read where it was pushed.
        setLogicalParent(host_, navigator);
    }
    animation_->setWindow(navigator->window());
    connect(navigator, &QQuickItem::windowChanged, animation_, &RouteAnimation::setWindow);
    connect(navigator, &Navigator::userGestureChanged, this, &Route::transitionChanged);
    connect(this, &Route::transitionChanged, host_.data(), &RouteHost::apply);
    // The content comes after the host because it is created inside the host's contentHolder and
    // takes its size. The explicit apply that follows shows the starting state without waiting for
    // a transition signal.
    makeContent();
    host_->apply();
}

QQuickItem *createItem(QQmlComponent *component, QQuickItem *parent, const QVariantMap &properties) {
    // The context is looked for in three places: where the component was declared, then the parent
    // item, then the engine's root.
    QQmlContext *context = component->creationContext();
    if (!context) {
        context = qmlContext(parent);
    }
    if (!context && component->engine()) {
        // A component made in C++ (a popup's frame, a sheet's own view) has no
        // creation context, nor has a host made in C++.
        context = component->engine()->rootContext();
    }
    if (!context) {
        commonPrint().log(QStringLiteral("navigation: a page has no context to be made in"), LogLevel::warning);
        return nullptr;
    }
    QObject *object = component->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        commonPrint().log(QStringLiteral("navigation: a page could not be made: ") + component->errorString(),
                          LogLevel::warning);
        // Covers both failures: an object that is no visual item is freed, and for null the delete
        // does nothing.
        delete object;
        return nullptr;
    }
    // Keeps the JavaScript garbage collector from deleting the page; its parent owns it from here
    // on.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // As initial properties: a plain write would be undone by the page's own
    // default when that is an expression (evaluated at completion).
    QVariantMap given;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // Names the page does not declare are left out, so a page without a `route` property can
        // still be made by makeContent.
        if (item->metaObject()->indexOfProperty(name.constData()) >= 0) {
            given.insert(it.key(), it.value());
        }
    }
    component->setInitialProperties(item, given);
    item->setParent(parent);
    item->setParentItem(parent);
    item->setSize(parent->size());
    // Completion comes last so that bindings and completion handlers already see the parent, the
    // size and the given properties.
    component->completeCreate();
    return item;
}

void Route::makeContent() {
    // Content that was set by hand is kept, and a route without a component stays empty.
    if (!component_ || content_) {
        return;
    }
    QVariantMap properties = properties_;
    // Inserted after the copy, so it replaces a `route` entry given by the caller.
    properties.insert(QStringLiteral("route"), QVariant::fromValue<QObject *>(this));
    content_ = createItem(component_, host_->contentHolder(), properties);
    emit contentChanged();
}

// Goes straight to the end value, so an added route appears in place without an entrance.
void Route::didAdd() { animation_->setValue(1); }

void Route::runEntrance() { animation_->forward(); }
void Route::runExit() { animation_->reverse(); }

void Route::didPush() {
    if (!hasDeferredPush_) {
        runEntrance();
        return;
    }
    // The first frame lays the page out at 0; the entrance runs from the
    // next one, unless the navigator's page is inactive.
    animation_->setMuted(true);
    runEntrance();
    afterFrame(navigator_ ? navigator_->window() : nullptr, this,
               [this] { animation_->setMuted(navigator_ && !kit::PageActivityScope::isActiveOf(navigator_)); });
}

void Route::didPop(const QVariant &result) {
    // Set before the result completes, so that slots reacting to the result already find the route
    // inactive.
    popped_ = true;
    result_->complete(result);
    // A pop may arrive while didPush still holds the animation muted for its first frame, so that
    // is lifted before the exit starts.
    animation_->setMuted(false);
    runExit();
    emit currentChanged();
}

void Route::didChangeNext(Route *next) {
    next_ = next;
    // The route moves along with the one above it if canTransitionTo allows the pair; otherwise it
    // stays still.
    followSecondary(next && canTransitionTo(next) ? next : nullptr);
    emit currentChanged();
}

void Route::didChangePrevious(Route *previous) {
    if (previous_ == previous)
        return;
    previous_ = previous;
    emit previousChanged();
}

void Route::followSecondary(Route *next) {
    RouteAnimation *animation = next ? next->animation() : nullptr;
    if (animation == secondary_) {
        return;
    }
    if (secondary_) {
        // Drops the old animation's connections, or a route that is no longer above would go on
        // triggering redraws here.
        disconnect(secondary_, nullptr, this, nullptr);
    }
    secondary_ = animation;
    if (secondary_) {
        connect(secondary_, &RouteAnimation::valueChanged, this, &Route::transitionChanged);
        connect(secondary_, &RouteAnimation::statusChanged, this, &Route::transitionChanged);
    }
    emit transitionChanged();
}

TransitionInputs Route::inputs() const {
    TransitionInputs in;
    in.animation = {animation_->value(), animation_->status()};
    // With no route followed above, the secondary part keeps its default values.
    if (secondary_) {
        in.secondary = {secondary_->value(), secondary_->status()};
    }
    in.belowSettled = hasSharedAxis_ && sharedAxis_.belowSettled;
    in.userGesture = navigator_ && navigator_->userGestureInProgress();
    in.draggingBack = draggingBack();
    in.rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    return in;
}

TransitionFrame Route::frame(const TransitionInputs &in) const {
    if (hasSharedAxis_) {
        return sharedAxisFrame(in);
    }
    TransitionFrame f;
    // The default transition is a plain fade: a value of 0.3 shows the page at 0.3 opacity, and
    // input stops while it reverses.
    f.itemOpacity = in.animation.value;
    f.takesInput = in.animation.status != RouteAnimation::Reverse;
    return f;
}

void Route::addLocalHistoryEntry(BackLayerScope *entry) {
    if (!localHistory_.contains(entry)) {
        localHistory_.append(entry);
    }
}

void Route::removeLocalHistoryEntry(BackLayerScope *entry) { localHistory_.removeAll(entry); }

BackLayerScope *Route::takeLocalHistoryEntry() {
    // The entry added last is taken first; entries that have become null are dropped on the way.
    while (!localHistory_.isEmpty()) {
        QPointer<BackLayerScope> entry = localHistory_.takeLast();
        if (entry) {
            return entry;
        }
    }
    return nullptr;
}

void Route::addPopGuard(CommonPopScope *guard) {
    if (!guards_.contains(guard)) {
        guards_.append(guard);
    }
}

void Route::removePopGuard(CommonPopScope *guard) { guards_.removeAll(guard); }

CommonPopScope *Route::popGuard() const {
    // Searches from the guard added last, so the newest one that decides has the say.
    for (auto it = guards_.crbegin(); it != guards_.crend(); ++it) {
        if (*it && (*it)->decides()) {
            return *it;
        }
    }
    return nullptr;
}

bool Route::canDragBack() const {
    if (!hasDragBack_ || !isCurrent() || !navigator_ || navigator_->userGestureInProgress()) {
        return false;
    }
    // What a back gesture may not skip: the first page, a back layer, a
    // pop scope that decides.
    if (navigator_->routes().indexOf(const_cast<Route *>(this)) <= 0 || hasLocalHistory() || hasPopGuard()) {
        return false;
    }
    // A drag starts from rest: this page fully in and the followed one, if there is one, fully
    // out.
    return animation_->status() == RouteAnimation::Completed &&
           (!secondary_ || secondary_->status() == RouteAnimation::Dismissed);
}

void Route::startDragBack() {
    // Set before the navigator is told, because inputs() reads it when the gesture change leads to
    // a redraw.
    dragBack_.draggingBack = true;
    QQuickItem *focus = navigator_ && navigator_->window() ? navigator_->window()->activeFocusItem() : nullptr;
    // Focus is remembered when it lies inside this route, as focus elsewhere is not this drag's to
    // restore.
    dragBack_.focusToRestore = focus && host_ && host_->isAncestorOf(focus) ? focus : nullptr;
    dragBackStarted();
    if (navigator_) {
        navigator_->didStartUserGesture();
    }
    emit draggingBackChanged();
    emit transitionChanged();
}

void Route::updateDragBack(double delta) {
    // A positive delta moves towards closing: 1 - 0.25 = 0.75. The clamp keeps the value just
    // short of both ends, so a drag by itself does not arrive at 0 or 1.
    animation_->setValue(std::clamp(animation_->value() - delta, kScrubMin, kScrubMax));
}

void Route::endDragBack(double velocity) {
    bool pop = false;
    if (isCurrent()) {
        // A fast release goes by direction: 1.5 pops even at 0.9, and -1.5 returns even at 0.2.
        // Below a speed of 1 the position decides, so 0.4 pops and 0.6 returns.
        pop = std::abs(velocity) >= 1 ? velocity > 0 : animation_->value() <= 0.5;
    } else {
        // Another route may have become current during the drag; this one then finishes leaving if
        // it was popped and settles back if it is still active.
        pop = !isActive();
    }
    if (pop) {
        if (isCurrent()) {
            navigator_->popRoute(this);
        }
        // Replaces the ordinary exit started by the pop with the shorter settling motion from
        // where the finger let go.
        if (animation_->isAnimating()) {
            animation_->animateTo(0, kDragSettleMs, curves::emphasized);
        }
    } else {
        animation_->animateTo(1, kDragSettleMs, curves::emphasized);
    }
    // If nothing is moving, no status change will come to end the drag, so it ends here.
    if (!animation_->isAnimating()) {
        finishDragBack();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(animation_, &RouteAnimation::statusChanged, this, [this, connection] {
        // The status can also change while the motion is still running; the drag ends, and the
        // connection with it, at the first change that finds it stopped.
        if (!animation_->isRunning()) {
            disconnect(*connection);
            finishDragBack();
        }
    });
}

void Route::finishDragBack() {
    // Ends a drag once, which keeps the navigator's start and stop calls in pairs; after
    // abortDragBack the flag is already off and this does nothing.
    if (!dragBack_.draggingBack) {
        return;
    }
    dragBack_.draggingBack = false;
    dragBackEnded();
    if (navigator_) {
        navigator_->didStopUserGesture();
    }
    emit draggingBackChanged();
    emit transitionChanged();
    QPointer<QQuickItem> focus = dragBack_.focusToRestore;
    dragBack_.focusToRestore.clear();
    if (focus) {
        afterFrame(navigator_ ? navigator_->window() : nullptr, this, [this, focus] {
            // Checked again because a frame has passed: the item may be gone, another route may be
            // current, or the focus may have come back by itself.
            if (focus && isCurrent() && !(focus->hasActiveFocus())) {
                focus->forceActiveFocus();
            }
        });
    }
}

void Route::abortDragBack() {
    if (!dragBack_.draggingBack || !navigator_) {
        return;
    }
    dragBack_.draggingBack = false;
    dragBack_.focusToRestore.clear();
    dragBackEnded();
    emit draggingBackChanged();
    QPointer<Navigator> navigator = navigator_;
    // The navigator is the context here, not the route: the route may be destroyed before the
    // frame, and the gesture must still be ended.
    afterFrame(navigator->window(), navigator, [navigator] {
        if (navigator) {
            navigator->didStopUserGesture();
        }
    });
}

void Route::markDropped() {
    dropped_ = true;
    emit wasDropped();
}

void Route::dispose() {
    if (disposed_) {
        return;
    }
    // Set first, so that a slot called during the steps below cannot start a second disposal.
    disposed_ = true;
    animation_->stop();
    followSecondary(nullptr);
    if (host_) {
        host_->release();
        // Out of the scene now; deleted once the event that got here is
        // over (the route's own content may have asked for it).
        host_->setVisible(false);
        host_->setParentItem(nullptr);
        host_->deleteLater();
        host_ = nullptr;
        // The content belongs to the host's contentHolder and goes with it, so the pointer is
        // cleared at the same time.
        content_ = nullptr;
    }
    // Has no effect after a pop; a route removed without one gives its waiters an empty value.
    result_->complete(QVariant());
    emit disposed();
}

// ---------------------------------------------------------------------------

CommonRoute::CommonRoute(QObject *parent) : Route(Page, parent) {
    withDragBack();
    withDeferredPush();
    withSharedAxis();
    animation()->setDurations(450, 450);
}

TransitionFrame CommonRoute::frame(const TransitionInputs &in) const { return sharedAxisFrame(in); }

void CommonRoute::didChangePrevious(Route *previous) {
    Route::didChangePrevious(previous);
    auto *below = qobject_cast<CommonRoute *>(previous);
    bool settled = false;
    if (below) {
        const TransitionInputs inputs = below->inputs();
        // Judged at the moment the previous route changes and kept in the shared axis part, from
        // which inputs() reads it later. A previous route of another type counts as not settled.
        settled = inputs.animation.status == RouteAnimation::Completed &&
                  inputs.secondary.status == RouteAnimation::Dismissed;
    }
    if (auto *part = sharedAxis()) {
        part->belowSettled = settled;
    }
    emit transitionChanged();
}

// Takes back drags and deferred pushes as CommonRoute does, but without a shared axis part, so
// belowSettled stays false in its inputs.
CommonDesktopRoute::CommonDesktopRoute(QObject *parent) : Route(Page, parent) {
    withDragBack();
    withDeferredPush();
    animation()->setDurations(200, 200);
}

TransitionFrame CommonDesktopRoute::frame(const TransitionInputs &in) const { return desktopFadeFrame(in); }

} // namespace veltrin::navigation
