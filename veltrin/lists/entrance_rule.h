#pragma once

// Whether a one-shot entrance (the empty-state picture, the placeholder's
// staggered items) is skipped and its end shown at once: while motion is
// reduced, or while the route that carries the item is still moving (an
// entrance under a page that slides in would be lost in the slide).

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::lists {

bool skipsEntrance(QQuickItem *item);
// The route carrying `item` is offstage or its transition runs.
bool isRouteArriving(QQuickItem *item);

class EntranceRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit EntranceRule(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool skips(QQuickItem *item) const { return skipsEntrance(item); }
};

} // namespace veltrin::lists
