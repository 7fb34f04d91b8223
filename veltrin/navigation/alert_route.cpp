#include "veltrin/navigation/alert_route.h"

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_animation.h"

#include <QPointer>

namespace veltrin::navigation {

AlertRoute::AlertRoute(bool dismissible, QObject *parent) : Route(Popup, parent), dismissible_(dismissible) {
    animation()->setDurations(AlertPopIn::kDurationMs, AlertPopIn::kDurationMs);
    connect(animation(), &RouteAnimation::valueChanged, this, &AlertRoute::popInChanged);
    connect(animation(), &RouteAnimation::statusChanged, this, &AlertRoute::statusChanged);
}

double AlertRoute::popIn() const {
    const double t = animation()->value();
    return reverseCurve_ ? AlertPopIn::flippedCurve(t) : AlertPopIn::curve(t);
}

void AlertRoute::statusChanged() {
    // The curve's direction is taken when a run starts from an end and kept
    // until it reaches one: a dialog popped while it comes in goes back
    // along the curve it came by, without a jump.
    const RouteAnimation::Status status = animation()->status();
    if (status == RouteAnimation::Dismissed || status == RouteAnimation::Completed) {
        curveDirection_.reset();
    } else if (!curveDirection_) {
        curveDirection_ = status;
    }
    reverseCurve_ = curveDirection_ == RouteAnimation::Reverse;
    if (status == RouteAnimation::Reverse) {
        popIn_.reversing(popIn());
    } else {
        popIn_.running();
    }
    emit popInChanged();
}

bool AlertRoute::dismiss() {
    Navigator *nav = navigator();
    return dismissible_ && nav && nav->popRoute(this, QVariant());
}

TransitionFrame AlertRoute::frame(const TransitionInputs &inputs) const {
    // The content draws its own scrim and card; it takes no input while
    // popping.
    TransitionFrame f;
    f.takesInput = !popped();
    Q_UNUSED(inputs);
    return f;
}

RouteResult *showFloatingDialog(QQuickItem *context, QQmlComponent *dialog, const QVariantMap &properties,
                                bool dismissible) {
    Navigator *nav = Navigator::of(context);
    if (!nav || !dialog) {
        return nullptr;
    }
    auto *route = new AlertRoute(dismissible);
    route->setComponent(dialog, properties);
    return nav->push(route);
}

QCoro::Task<QVariant> floatingDialog(QQuickItem *context, QQmlComponent *dialog, QVariantMap properties,
                                     bool dismissible) {
    QPointer<RouteResult> result = showFloatingDialog(context, dialog, properties, dismissible);
    if (!result) {
        co_return QVariant();
    }
    const QVariant value = co_await result->wait();
    co_return value;
}

} // namespace veltrin::navigation
