#pragma once

// The route every confirmation, message and small form is shown on: a
// popup route in the window's overlay layer (not opaque: the page stays
// visible under the scrim), 404 ms each way, whose content reads the
// pop-in from it: `popIn` (the animation curved by the alert spring,
// flipped in reverse) drives the scrim and the card's fade, `scale` the
// card's size (1.2 down to 1; frozen while popped, so a closing dialog
// only fades). The content's barrier calls `dismiss()`, which pops with no
// value when the dialog is dismissible.

#include "veltrin/navigation/alert_layout.h"
#include "veltrin/navigation/route.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace veltrin::navigation {

class AlertRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("alert routes are made by showFloatingDialog")
    Q_PROPERTY(double popIn READ popIn NOTIFY popInChanged)
    Q_PROPERTY(double scale READ scale NOTIFY popInChanged)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
public:
    explicit AlertRoute(bool dismissible, QObject *parent = nullptr);

    double popIn() const;
    double scale() const { return popIn_.scale(popIn()); }
    bool dismissible() const { return dismissible_; }
    // The barrier was tapped: pops with no value when dismissible.
    Q_INVOKABLE bool dismiss();

    TransitionFrame frame(const TransitionInputs &inputs) const override;
    bool opaque() const override { return false; }

signals:
    void popInChanged();

private:
    void statusChanged();

    bool dismissible_;
    AlertPopIn popIn_;
    std::optional<int> curveDirection_; // a RouteAnimation::Status
    bool reverseCurve_ = false;
};

// Pushes `dialog` (made with `properties`) on an alert route of the
// navigator nearest `context`; the result is the value the dialog is
// popped with (none when dismissed or dropped).
RouteResult *showFloatingDialog(QQuickItem *context, QQmlComponent *dialog, const QVariantMap &properties = {},
                                bool dismissible = true);
// The same, awaited.
QCoro::Task<QVariant> floatingDialog(QQuickItem *context, QQmlComponent *dialog, QVariantMap properties = {},
                                     bool dismissible = true);

} // namespace veltrin::navigation
