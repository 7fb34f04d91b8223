#pragma once

// Routes: what a navigator holds. Each route owns its content item (made
// from a QQmlComponent), its animation controller on the window's clock,
// follows the animation of the route above as its secondary animation, and
// delivers one result. The kinds (page, modal, popup, sheet) decide where
// the route is hosted; the behaviours page routes share are parts the
// route is composed of (drag back, deferred push start, shared-axis page
// below), as `CommonRoute` and `CommonDesktopRoute` below.
//
// Life cycle: push (the navigator hosts the content, starts the entrance a
// frame late) -> didChangeNext (the route below follows the new route's
// animation) -> pop (the result is delivered, the exit runs) -> dispose
// (after the exit, or at once when dropped or when the navigator goes).

#include "veltrin/navigation/page_transition.h"
#include "veltrin/navigation/route_animation.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <qcoro/qcorotask.h>

namespace veltrin::navigation {

class Navigator;
class RouteHost;
class BackLayerScope;
class CommonPopScope;

// One result, delivered exactly once (none: an undefined value).
class RouteResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("results come from pushes")
    Q_PROPERTY(bool done READ done NOTIFY finished)
    Q_PROPERTY(QVariant value READ value NOTIFY finished)
public:
    explicit RouteResult(QObject *parent = nullptr) : QObject(parent) {}
    // Delivers none when nothing was delivered.
    ~RouteResult() override;
    bool done() const { return done_; }
    QVariant value() const { return value_; }
    // The first call delivers; later ones do nothing (returns whether
    // this one delivered).
    bool complete(const QVariant &value);
    // Waits for the result (at once when done). The object must live until
    // it is delivered, which every navigator guarantees.
    QCoro::Task<QVariant> wait();

signals:
    void finished(const QVariant &result);

private:
    bool done_ = false;
    QVariant value_;
};

// The state of a route that can be dragged back sideways.
struct DragBackPart {
    bool draggingBack = false;
    QPointer<QQuickItem> focusToRestore;
};

// The entrance starts one frame after the page is first laid out: the
// controller is muted at push and unmuted after that frame.
struct DeferredPushPart {
    bool enabled = true;
};

// The shared-axis page transition: whether the route below is a settled
// route of the same class (it fades itself).
struct SharedAxisPart {
    bool belowSettled = false;
};

class Route : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("routes are made by pushes")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QQuickItem *content READ content NOTIFY contentChanged)
    Q_PROPERTY(veltrin::navigation::RouteAnimation *animation READ animation CONSTANT)
    Q_PROPERTY(veltrin::navigation::RouteResult *result READ result CONSTANT)
    Q_PROPERTY(bool current READ isCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool draggingBack READ draggingBack NOTIFY draggingBackChanged)
    // A page with a route below it to go back to: its app bar shows the
    // back button.
    Q_PROPERTY(bool impliesAppBarDismissal READ impliesAppBarDismissal NOTIFY previousChanged)
public:
    enum Kind { Page, Modal, Popup, Sheet };
    Q_ENUM(Kind)

    Route(Kind kind, QObject *parent = nullptr);
    ~Route() override;

    Kind kind() const { return kind_; }
    // Popups and sheets stand in the overlay layer.
    bool inOverlay() const { return kind_ == Popup || kind_ == Sheet; }
    RouteAnimation *animation() const { return animation_; }
    RouteResult *result() const { return result_; }
    QQuickItem *content() const { return content_; }
    Navigator *navigator() const;
    RouteHost *host() const;
    bool isCurrent() const;
    // On the navigator and not popped.
    // Gone for good: its content was destroyed.
    bool isDisposed() const { return disposed_; }
    bool isActive() const;
    bool popped() const { return popped_; }
    Route *next() const { return next_; }
    // The animation of the route above this one follows (none when no
    // route above drives it).
    RouteAnimation *secondaryAnimation() const { return secondary_; }
    Route *previous() const { return previous_; }
    bool impliesAppBarDismissal() const { return kind_ == Page && previous_ != nullptr; }
    // Covers what lies below once shown (page routes and the container).
    virtual bool opaque() const { return kind_ == Page || kind_ == Modal; }
    // The route above drives this one's secondary animation (pages over
    // pages).
    virtual bool canTransitionTo(const Route *next) const { return kind_ == Page && next && next->kind_ == Page; }

    // What the content is made from (set before the push).
    void setComponent(QQmlComponent *component, const QVariantMap &properties = {});
    // Content made by the route itself (the container route's transition).
    void setContentItem(QQuickItem *item);

    // The parts (none for a plain route).
    DragBackPart *dragBack() { return hasDragBack_ ? &dragBack_ : nullptr; }
    DeferredPushPart *deferredPush() { return hasDeferredPush_ ? &deferredPush_ : nullptr; }
    SharedAxisPart *sharedAxis() { return hasSharedAxis_ ? &sharedAxis_ : nullptr; }

    // The transition at this moment.
    virtual TransitionFrame frame(const TransitionInputs &inputs) const;
    TransitionInputs inputs() const;

    // Local history (back closes these before the route pops), most
    // recent last.
    void addLocalHistoryEntry(BackLayerScope *entry);
    // Removes an entry without telling it (it is going away).
    void removeLocalHistoryEntry(BackLayerScope *entry);
    bool hasLocalHistory() const { return !localHistory_.isEmpty(); }
    // The newest entry, taken off (a back press closes it).
    BackLayerScope *takeLocalHistoryEntry();

    // The pop scopes inside the content; the newest that decides is asked
    // on a back press.
    void addPopGuard(CommonPopScope *guard);
    void removePopGuard(CommonPopScope *guard);
    CommonPopScope *popGuard() const;
    bool hasPopGuard() const { return popGuard() != nullptr; }

    // Drag back (route side).
    bool canDragBack() const;
    void startDragBack();
    // `delta`: a fraction of the width, positive in the back direction.
    void updateDragBack(double delta);
    // `velocity`: widths per second, positive in the back direction.
    void endDragBack(double velocity);
    // The detector went away during a drag.
    void abortDragBack();
    bool draggingBack() const { return hasDragBack_ && dragBack_.draggingBack; }

    // Called by the navigator.
    virtual void install(Navigator *navigator);
    virtual void didPush();
    virtual void didAdd(); // shown at once (the first page)
    virtual void didPop(const QVariant &result);
    virtual void didChangeNext(Route *next);
    virtual void didChangePrevious(Route *previous);
    // Stops ticking, drops the content, delivers none when nothing was
    // delivered.
    virtual void dispose();
    // Dropped from the navigator without a pop.
    void markDropped();
    bool dropped() const { return dropped_; }

signals:
    void contentChanged();
    void currentChanged();
    void draggingBackChanged();
    void previousChanged();
    // The route left its navigator without a pop (removed, or the
    // navigator rebuilt without it); emitted before its result.
    void wasDropped();
    // The route's own or secondary animation moved: transitions update.
    void transitionChanged();
    void disposed();

protected:
    void withDragBack() { hasDragBack_ = true; }
    void withDeferredPush() { hasDeferredPush_ = true; }
    void withSharedAxis() { hasSharedAxis_ = true; }
    virtual void finishDragBack();
    // The entrance and the exit runs of the route's animation (linear at
    // its durations unless a route drives them otherwise, a spring say).
    virtual void runEntrance();
    virtual void runExit();
    // The route's own steps at the start and the end of a drag back.
    virtual void dragBackStarted() {}
    virtual void dragBackEnded() {}
    void setCurrentChanged() { emit currentChanged(); }

private:
    friend class Navigator;
    void makeContent();
    void followSecondary(Route *next);

    Kind kind_;
    RouteAnimation *animation_;
    RouteResult *result_;
    QPointer<Navigator> navigator_;
    // Owned by the route (drawn in the navigator or the window's overlay,
    // which may go first).
    QPointer<RouteHost> host_;
    QQuickItem *content_ = nullptr;
    QPointer<QQmlComponent> component_;
    QVariantMap properties_;
    Route *next_ = nullptr;
    Route *previous_ = nullptr;
    QPointer<RouteAnimation> secondary_;
    QList<QPointer<BackLayerScope>> localHistory_;
    QList<QPointer<CommonPopScope>> guards_;
    bool popped_ = false;
    bool disposed_ = false;
    bool dropped_ = false;
    bool hasDragBack_ = false;
    bool hasDeferredPush_ = false;
    bool hasSharedAxis_ = false;
    DragBackPart dragBack_;
    DeferredPushPart deferredPush_;
    SharedAxisPart sharedAxis_;
};

// The page route of the mobile layout: a 450 ms shared-axis transition,
// drag back, the entrance a frame late.
class CommonRoute : public Route {
    Q_OBJECT
public:
    explicit CommonRoute(QObject *parent = nullptr);
    TransitionFrame frame(const TransitionInputs &inputs) const override;
    void didChangePrevious(Route *previous) override;
};

// The page route of the desktop layout: a 200 ms fade, drag back, the
// entrance a frame late.
class CommonDesktopRoute : public Route {
    Q_OBJECT
public:
    explicit CommonDesktopRoute(QObject *parent = nullptr);
    TransitionFrame frame(const TransitionInputs &inputs) const override;
};

// Makes an item of `component` in `parent` (sized as it), setting those of
// `properties` its root declares; null (logged) when it cannot be made.
QQuickItem *createItem(QQmlComponent *component, QQuickItem *parent, const QVariantMap &properties);

// Runs `fn` on the GUI thread after the window's next frame was swapped
// (at once on the next event loop turn when there is no window). Nothing
// runs when `context` is gone by then.
void afterFrame(QQuickWindow *window, QObject *context, std::function<void()> fn);

} // namespace veltrin::navigation
