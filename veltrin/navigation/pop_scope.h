#pragma once

// Back handling. `RouteScope` is published by every route's host: an
// item below reads the route it stands in (re-resolved when it moves).
// `CommonPopScope` lets a page decide whether it may be left (an editor with
// unsaved changes asks first) and run a follow-up after it left;
// `BackLayerScope` makes a transient layer of a page (search, an editing
// mode) the first thing a back press closes. The navigator's maybePop
// consults both; Escape without modifiers at the window is a back press on
// the window's root navigator.

#include "veltrin/ui/scope.h"

#include <QJSValue>
#include <QPointer>
#include <QtQml/qqml.h>

namespace veltrin::navigation {

class Route;

class RouteScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("RouteScope is an attached type")
    QML_ATTACHED(veltrin::navigation::RouteScope)
    Q_PROPERTY(veltrin::navigation::Route *route READ route NOTIFY routeChanged)
public:
    explicit RouteScope(QObject *owner);
    static RouteScope *qmlAttachedProperties(QObject *object);
    // The reader on `item` (made when missing).
    static RouteScope *on(QQuickItem *item);

    Route *route() const;
    void setRoute(Route *route);

signals:
    void routeChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue<QObject *>(nullptr); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit routeChanged(); }
};

// What asked to go back: a back press (the app bar's back, a drag, a
// platform back) or the Escape key. Escape never leaves the first page of
// a navigator, and the decider of a first page is told it came from Escape
// (the home closes a page's sub-page on it, never the window).
enum class BackRequest { press, escape };

// `CommonPopScope.onPop: function(request) { return answer }` on a page's
// item: a back request asks it ("back", or "escape" for the Escape key);
// the answer is a flag, or a result object (a `RouteResult`, such as a
// confirmation dialog's) whose truthy value allows leaving. Then the route
// pops and `afterPop` runs. Without `onPop` it never blocks.
class CommonPopScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CommonPopScope is an attached type")
    QML_ATTACHED(veltrin::navigation::CommonPopScope)
    Q_PROPERTY(QJSValue onPop READ onPop WRITE setOnPop NOTIFY changed)
    Q_PROPERTY(QJSValue afterPop READ afterPop WRITE setAfterPop NOTIFY changed)
public:
    explicit CommonPopScope(QObject *owner);
    ~CommonPopScope() override;
    static CommonPopScope *qmlAttachedProperties(QObject *object);

    QJSValue onPop() const { return onPop_; }
    void setOnPop(const QJSValue &fn);
    QJSValue afterPop() const { return afterPop_; }
    void setAfterPop(const QJSValue &fn);
    bool decides() const { return onPop_.isCallable(); }
    // A back request reached this scope's route: ask, then pop when allowed.
    void attemptPop(Route *route, BackRequest request = BackRequest::press);

signals:
    void changed();

private:
    void followRoute();
    void leave(Route *route);

    QQuickItem *item_;
    RouteScope *scope_ = nullptr;
    QPointer<Route> route_;
    QJSValue onPop_;
    QJSValue afterPop_;
};

// `BackLayerScope.onClose: function() { ... }` on an item of an open layer:
// while its page is active the layer holds an entry on its route, and the
// next back press calls `onClose` instead of leaving the page. The entry
// is registered after the frame (two changes in one frame register one);
// a layer removed from the tree takes its entry with it without `onClose`,
// and a page made inactive closes its layer.
class BackLayerScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BackLayerScope is an attached type")
    QML_ATTACHED(veltrin::navigation::BackLayerScope)
    Q_PROPERTY(QJSValue onClose READ onClose WRITE setOnClose NOTIFY onCloseChanged)
    Q_PROPERTY(bool registered READ registered NOTIFY registeredChanged)
public:
    explicit BackLayerScope(QObject *owner);
    ~BackLayerScope() override;
    static BackLayerScope *qmlAttachedProperties(QObject *object);

    QJSValue onClose() const { return onClose_; }
    void setOnClose(const QJSValue &fn);
    bool registered() const { return registered_; }
    // The navigator removed the entry (a back press).
    void removedByBack();

signals:
    void onCloseChanged();
    void registeredChanged();

private:
    void dependenciesChanged();
    void removeSilently();
    void setRegistered(bool registered);

    QQuickItem *item_;
    RouteScope *scope_ = nullptr;
    QObject *activity_ = nullptr;
    QPointer<Route> route_;
    bool seen_ = false;
    bool active_ = true;
    bool registered_ = false;
    int generation_ = 0;
    QJSValue onClose_;
};

} // namespace veltrin::navigation
