/*
 * Once QML has finished building the item, its attached BackLayerScope is handed a JavaScript
 * closure that emits closeRequested() on this item, so the layer's owner decides how to close it.
 */
#include "veltrin/scaffold/app_bar_layer.h"

#include "veltrin/navigation/pop_scope.h"

#include <QQmlEngine>

namespace veltrin::scaffold {

AppBarLayer::AppBarLayer(QQuickItem *parent) : QQuickItem(parent) {}

void AppBarLayer::componentComplete() {
    QQuickItem::componentComplete();
    // Null for an item created outside a QML engine; nothing is registered then.
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        return;
    }
    auto *scope =
        qobject_cast<navigation::BackLayerScope *>(qmlAttachedPropertiesObject<navigation::BackLayerScope>(this, true));
    if (!scope) {
        return;
    }
    // The layer's close as a function the route calls on back.
    const QJSValue make =
        engine->evaluate(QStringLiteral("(function(o) { return function() { o.closeRequested(); }; })"));
    scope->setOnClose(make.call({engine->newQObject(this)}));
}

} // namespace veltrin::scaffold
