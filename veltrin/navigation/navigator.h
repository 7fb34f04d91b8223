#pragma once

// The navigator: a stack of routes over one area of a window. Pages and
// modal routes stand in the navigator in their order; popups and sheets
// in its overlay layer above every page (the root navigator's overlay is
// the window's). Each window has one root navigator (`Navigator.root:
// true`), found by window (rootOf); code without a page of its own reaches
// it there. The root navigator binds Escape without modifiers on its
// window to a back request (maybePop with BackRequest::escape).

#include "veltrin/navigation/pop_scope.h"
#include "veltrin/navigation/route.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veltrin::navigation {

class Navigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The first page (shown at once, never popped).
    Q_PROPERTY(QQmlComponent *initialPage READ initialPage WRITE setInitialPage NOTIFY initialPageChanged)
    Q_PROPERTY(bool root READ isRoot WRITE setRoot NOTIFY rootChanged)
    // The page surface colour the transitions paint with.
    Q_PROPERTY(QColor pageColor READ pageColor WRITE setPageColor NOTIFY pageColorChanged)
    // The canvas colour a settled container page stands on (the page
    // colour when not set).
    Q_PROPERTY(QColor canvasColor READ canvasColor WRITE setCanvasColor NOTIFY pageColorChanged)
    Q_PROPERTY(int depth READ depth NOTIFY routesChanged)
    // Every route held, those still leaving included: 1 once a closed
    // route's transition has finished and only the first page is left.
    Q_PROPERTY(int count READ count NOTIFY routesChanged)
    Q_PROPERTY(veltrin::navigation::Route *current READ current NOTIFY routesChanged)
    Q_PROPERTY(bool userGestureInProgress READ userGestureInProgress NOTIFY userGestureChanged)
    Q_PROPERTY(QQuickItem *overlay READ overlay CONSTANT)
public:
    explicit Navigator(QQuickItem *parent = nullptr);
    ~Navigator() override;

    QQmlComponent *initialPage() const { return initialPage_; }
    void setInitialPage(QQmlComponent *page);
    bool isRoot() const { return root_; }
    void setRoot(bool root);
    QColor pageColor() const { return pageColor_; }
    void setPageColor(const QColor &color);
    QColor canvasColor() const { return canvasColor_.isValid() ? canvasColor_ : pageColor_; }
    void setCanvasColor(const QColor &color);
    int depth() const;
    int count() const { return int(routes_.size()); }
    Route *current() const;
    const QList<Route *> &routes() const { return routes_; }
    QQuickItem *overlay() const { return overlay_; }
    // Where this navigator's popups and sheets stand: the window's overlay
    // (its root navigator's), else its own.
    QQuickItem *overlayLayer() const;

    // Pushes `route` (the navigator takes it); returns its result.
    RouteResult *push(Route *route);
    // Pops the current route with `result` (never the first page).
    Q_INVOKABLE bool pop(const QVariant &result = QVariant());
    // Pops `route` when it is the current one.
    bool popRoute(Route *route, const QVariant &result = QVariant());
    // A back press: closes the current route's newest back layer, else asks
    // its pop scopes, else pops. False when there is nothing to go back
    // from (the first page, no layer).
    Q_INVOKABLE bool maybePop();
    bool maybePop(BackRequest request);
    // Takes `route` off without a pop (a rebuild without it): no exit, its
    // result none.
    Q_INVOKABLE void removeRoute(veltrin::navigation::Route *route);
    bool canPop() const;

    bool userGestureInProgress() const { return gestures_ > 0; }
    void didStartUserGesture();
    void didStopUserGesture();

    // The nearest navigator around `item` (through the logical tree).
    static Navigator *of(QQuickItem *item);
    // The route whose content holds `item`.
    static Route *routeOf(QQuickItem *item);
    // The window's root navigator.
    static Navigator *rootOf(QQuickWindow *window);

signals:
    void initialPageChanged();
    void rootChanged();
    void pageColorChanged();
    void routesChanged();
    void userGestureChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void host(Route *route);
    void finalize(Route *route);
    void relink();
    void updateCovered();
    void watchWindow(QQuickWindow *window);

    QPointer<QQmlComponent> initialPage_;
    bool root_ = false;
    QColor pageColor_ = Qt::white;
    QColor canvasColor_;
    QList<Route *> routes_;
    QQuickItem *overlay_;
    int gestures_ = 0;
    bool completed_ = false;
    bool deliveringEscape_ = false;
    QPointer<QQuickWindow> window_;
};

// What screens call: `BaseNavigator.push(this, page)` opens a sub-page on
// the nearest navigator as a `CommonRoute` on the mobile layout and as a
// `CommonDesktopRoute` on the desktop one, where a route dropped without a
// result is pushed again after one frame from the same caller (the
// caller's result then comes from the page reopened).
class BaseNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit BaseNavigator(QObject *parent = nullptr) : QObject(parent) {}

    static RouteResult *pushFrom(QQuickItem *context, QQmlComponent *page, const QVariantMap &properties = {});
    // The mobile route for `page`.
    static Route *routeOf(QQmlComponent *page, const QVariantMap &properties = {});

    Q_INVOKABLE veltrin::navigation::RouteResult *push(QQuickItem *context, QQmlComponent *page,
                                                       const QVariantMap &properties = {}) {
        return pushFrom(context, page, properties);
    }
    Q_INVOKABLE bool pop(QQuickItem *context, const QVariant &result = QVariant());
    Q_INVOKABLE bool maybePop(QQuickItem *context);
    // A dialog on an alert route (`showFloatingDialog` in alert_route.h).
    Q_INVOKABLE veltrin::navigation::RouteResult *showFloatingDialog(QQuickItem *context, QQmlComponent *dialog,
                                                                     const QVariantMap &properties = {},
                                                                     bool dismissible = true);
    Q_INVOKABLE veltrin::navigation::Navigator *of(QQuickItem *context) const { return Navigator::of(context); }
    Q_INVOKABLE veltrin::navigation::Navigator *rootOf(QQuickItem *context) const;
};

} // namespace veltrin::navigation
