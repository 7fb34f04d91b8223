#pragma once

// Opening popups from QML (singleton `Popups`): `open` pushes a popup route
// on the navigator nearest `context` with the popup's body made from
// `popup` (given `properties`, and `route` and `maxHeight` when it declares
// them) inside the popup frame, which places it by the anchor, morphs it
// in and out and dismisses it on a tap outside. `options`: `placement` (a
// PopupPlacement), `avoid` (a scene rect), `modal` (default true),
// `snapshot` (the route waits for a snapshot of its anchor: the opener
// sets `route.snapshot`), `sourceColor`.

#include "veltrin/navigation/popup_route.h"

#include <QObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace veltrin::overlays {

class Popups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // `anchor` in scene coordinates.
    Q_INVOKABLE veltrin::navigation::CommonPopupRoute *open(QQuickItem *context, QQmlComponent *popup,
                                                            const QVariantMap &properties, const QRectF &anchor,
                                                            const QVariantMap &options = {});
    // The same from C++.
    static navigation::CommonPopupRoute *show(QQuickItem *context, QQmlComponent *popup, const QVariantMap &properties,
                                              const navigation::CommonPopupRoute::Options &options);
};

} // namespace veltrin::overlays
