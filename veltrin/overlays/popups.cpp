/*
 * Shows a popup by handing its body component to a shared frame component, which the navigator
 * then puts on a route. `open` turns the QML option map into typed route options and passes them
 * to `show`, which both QML and C++ openers go through. The body and its properties travel as two
 * properties of the frame.
 */
#include "veltrin/overlays/popups.h"

#include "veltrin/common/logger.h"

#include <QHash>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <algorithm>

namespace veltrin::overlays {

namespace {

// One frame component per engine, made on first use.
QQmlComponent *frameComponent(QQmlEngine *engine) {
    // The engine owns its component, so the QPointer turns null when the engine dies. A later
    // engine at the same address then gets a new component instead of a dangling one.
    static QHash<QQmlEngine *, QPointer<QQmlComponent>> frames;
    QPointer<QQmlComponent> &frame = frames[engine];
    if (!frame) {
        frame = new QQmlComponent(engine,
                                  QUrl(QStringLiteral("qrc:/qt-project.org/imports/Veltrin/Overlays/PopupFrame.qml")),
                                  QQmlComponent::PreferSynchronous, engine);
        // A component that failed to load stays cached, so its error is logged once per engine.
        if (frame->isError()) {
            commonPrint().log(QStringLiteral("popup frame: ") + frame->errorString(), LogLevel::warning);
        }
    }
    return frame;
}

} // namespace

navigation::CommonPopupRoute *Popups::show(QQuickItem *context, QQmlComponent *popup, const QVariantMap &properties,
                                           const navigation::CommonPopupRoute::Options &options) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // Callers get null when the context is missing or belongs to no QML engine, or when there is
    // no body.
    if (!engine || !popup) {
        return nullptr;
    }
    QVariantMap frameProperties;
    frameProperties.insert(QStringLiteral("popup"), QVariant::fromValue(popup));
    frameProperties.insert(QStringLiteral("popupProperties"), properties);
    return navigation::showPopup(context, frameComponent(engine), options, frameProperties);
}

navigation::CommonPopupRoute *Popups::open(QQuickItem *context, QQmlComponent *popup, const QVariantMap &properties,
                                           const QRectF &anchor, const QVariantMap &options) {
    navigation::CommonPopupRoute::Options o;
    o.anchor = anchor;
    // An absent placement reads as 0, and the clamp keeps the cast within 0..2: 7 becomes 2.
    o.placement = navigation::PopupPlacement(std::clamp(options.value(QStringLiteral("placement"), 0).toInt(), 0, 2));
    // Set only when the key is present; otherwise the default in Options stands, as for
    // `sourceColor` below.
    if (options.contains(QStringLiteral("avoid"))) {
        o.avoid = options.value(QStringLiteral("avoid")).toRectF();
    }
    o.modal = options.value(QStringLiteral("modal"), true).toBool();
    o.snapshot = options.value(QStringLiteral("snapshot"), false).toBool();
    if (options.contains(QStringLiteral("sourceColor"))) {
        o.sourceColor = options.value(QStringLiteral("sourceColor")).value<QColor>();
    }
    return show(context, popup, properties, o);
}

} // namespace veltrin::overlays
