#pragma once

// Views with long live lists or costly entrance work hold that work back
// while their page slides in or out or is dragged back, or while a sheet
// that holds their page moves. The carrying routes of an item are its own
// route and, while that route stands in a sheet's own page navigator, the
// route that shows that sheet, and so on outwards.
//
//   RouteMotion.isRouteMoving(item), RouteMotion.isRouteArriving(item)
//   RouteMotion.whenRouteSettled(item, function() { ... })   (QML)
//   RouteMotionHold hold(item); hold.updateWhenRouteSettled(update);   (C++)

#include "veltrin/navigation/route.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

namespace veltrin::sheets {

// The carrying routes, innermost first.
std::vector<navigation::Route *> routesCarrying(QQuickItem *item);

// The motion of an item's carrying routes at one moment: their own and
// secondary animations, the sheet cover of the outermost, and the user
// gestures of their navigators.
class RouteMotionSet {
public:
    explicit RouteMotionSet(QQuickItem *item);
    bool isMoving() const;
    // Calls `changed` on every status change of the animations and every
    // change of a gesture flag (never on value ticks); returns the
    // connections.
    QList<QMetaObject::Connection> listen(QObject *receiver, const std::function<void()> &changed) const;

private:
    std::vector<QPointer<navigation::RouteAnimation>> animations_;
    std::vector<QPointer<navigation::Navigator>> navigators_;
};

bool isRouteMoving(QQuickItem *item);
// Whether a carrying route is still coming in (its entrance not begun or
// its animation running).
bool isRouteArriving(QQuickItem *item);
// Calls `settled` once every carrying route has finished its transition
// (at once when none moves); nothing when `context` is gone by then.
void whenRouteSettled(QQuickItem *item, QObject *context, std::function<void()> settled);

// Holds a view's updates while its routes move: an update runs at once when
// nothing moves, else it is parked (only the latest) until a status change
// or a gesture end after which nothing moves.
class RouteMotionHold : public QObject {
    Q_OBJECT
public:
    explicit RouteMotionHold(QQuickItem *item, QObject *parent = nullptr);
    ~RouteMotionHold() override;
    void updateWhenRouteSettled(std::function<void()> update);
    bool holding() const { return parked_ != nullptr; }
    // The item moved to another route: the motion is built again.
    void refresh();

private:
    void release();
    void detach();

    QPointer<QQuickItem> item_;
    QPointer<navigation::Route> route_;
    std::unique_ptr<RouteMotionSet> motion_;
    QList<QMetaObject::Connection> connections_;
    std::unique_ptr<std::function<void()>> parked_;
};

class RouteMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit RouteMotion(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool isRouteMoving(QQuickItem *item) const { return sheets::isRouteMoving(item); }
    Q_INVOKABLE bool isRouteArriving(QQuickItem *item) const { return sheets::isRouteArriving(item); }
    Q_INVOKABLE void whenRouteSettled(QQuickItem *item, const QJSValue &settled);
};

} // namespace veltrin::sheets
