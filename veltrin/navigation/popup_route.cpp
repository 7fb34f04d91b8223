/*
 * Runs a popup from opening to the action picked in it, and lays it out inside its frame.
 * showPopup creates the route and pushes it; the route's animation then drives the platter flag
 * through updatePlatter, and didPop sets the closing time. Picked actions of a snapshot route are
 * queued until the route is disposed. PopupLayout is separate from the route: its setters write
 * into one layout delegate and request a polish, and updatePolish does the sizing and placing in a
 * single pass.
 */
#include "veltrin/navigation/popup_route.h"

#include "veltrin/common/logger.h"
#include "veltrin/navigation/navigator.h"

#include <QJSEngine>
#include <algorithm>

namespace veltrin::navigation {

namespace {

// Calls a function from QML; a thrown error is logged, not lost.
QJSValue callLogged(QJSValue fn, const char *what) {
    const QJSValue result = fn.call();
    // A function that throws hands its error back as the call's result, so callers still receive a
    // value and must check its type themselves.
    if (result.isError()) {
        commonPrint().log(QStringLiteral("popup route: %1 failed: %2").arg(QLatin1String(what), result.toString()),
                          LogLevel::warning);
    }
    return result;
}

} // namespace

CommonPopupRoute::CommonPopupRoute(const Options &options, QObject *parent) : Route(Popup, parent), options_(options) {
    animation()->setDurations(kForwardMs, options_.snapshot ? kSnapshotReverseMs : kReverseMs);
    connect(animation(), &RouteAnimation::statusChanged, this, &CommonPopupRoute::updatePlatter);
    connect(animation(), &RouteAnimation::valueChanged, this, &CommonPopupRoute::updatePlatter);
    // A picked action waits for the closing morph: it runs once the route
    // is gone (its content with it).
    connect(this, &Route::disposed, this, [this] {
        const QList<QJSValue> picked = std::exchange(picked_, {});
        for (const QJSValue &action : picked) {
            callLogged(action, "a picked action");
        }
    });
}

void CommonPopupRoute::setAnchorRect(const QRectF &rect) {
    if (rect == options_.anchor) {
        return;
    }
    options_.anchor = rect;
    emit anchorRectChanged();
}

void CommonPopupRoute::setSnapshot(QQuickItem *snapshot) {
    if (snapshot_ == snapshot) {
        return;
    }
    snapshot_ = snapshot;
    emit snapshotChanged();
}

void CommonPopupRoute::unfold() {
    if (unfolded_) {
        return;
    }
    unfolded_ = true;
    updatePlatter();
    // `unfolded` notifies through platterChanged too, so the signal is sent here even when
    // updatePlatter left the platter as it was.
    emit platterChanged();
}

void CommonPopupRoute::updatePlatter() {
    bool platter = platter_;
    const RouteAnimation::Status status = animation()->status();
    // While closing, a snapshot route turns the platter on, and a route without one keeps what it
    // had: on if it was closed half way through the opening, off if it had opened fully. In the
    // other states the platter is on until the opening completes or a level unfolds.
    if (status == RouteAnimation::Reverse) {
        if (options_.snapshot) {
            platter = true;
        }
    } else {
        platter = status != RouteAnimation::Completed && !unfolded_;
    }
    if (platter != platter_) {
        platter_ = platter;
        emit platterChanged();
    }
}

void CommonPopupRoute::setTopCard(const QJSValue &fn) {
    topCard_ = fn;
    emit topCardChanged();
}

std::optional<QRectF> CommonPopupRoute::topCardRect() const {
    if (!topCard_.isCallable()) {
        return std::nullopt;
    }
    const QJSValue value = callLogged(topCard_, "topCard");
    const QVariant rect = value.toVariant();
    // An undefined result, a value that is no rectangle and an empty rectangle all count as having
    // no card.
    if (rect.canConvert<QRectF>() && value.isObject()) {
        const QRectF r = rect.toRectF();
        if (!r.isEmpty()) {
            return r;
        }
    }
    return std::nullopt;
}

void CommonPopupRoute::runPicked(const QJSValue &action) {
    if (!action.isCallable()) {
        return;
    }
    // Waits for the closing morph, unless the route has already gone (a
    // dismissal without motion disposes it at once): then it runs now.
    if (!options_.snapshot || !navigator() || isDisposed()) {
        callLogged(action, "a picked action");
        return;
    }
    picked_.append(action);
}

void CommonPopupRoute::afterFrame(const QJSValue &fn) {
    Navigator *nav = navigator();
    // The qualified name is needed because this method hides the free function. The route is
    // passed as context, so the call is dropped if the route is destroyed first; without a
    // navigator the window is null and a zero timer stands in for the frame.
    navigation::afterFrame(nav ? nav->window() : nullptr, this, [fn] {
        if (fn.isCallable()) {
            callLogged(fn, "afterFrame");
        }
    });
}

bool CommonPopupRoute::dismiss() {
    Navigator *nav = navigator();
    return nav && isCurrent() && nav->popRoute(this, QVariant());
}

TransitionFrame CommonPopupRoute::frame(const TransitionInputs &inputs) const {
    // The frame draws the whole motion itself; a closing popup takes no
    // input.
    Q_UNUSED(inputs);
    TransitionFrame f;
    // Follows the pop itself and not the animation's status, so input stops as soon as the route
    // is popped.
    f.takesInput = !popped();
    return f;
}

void CommonPopupRoute::didPop(const QVariant &result) {
    // The way back from wherever the opening had got to takes the whole
    // time: the reverse runs v of the way at base / v.
    const int base = options_.snapshot ? kSnapshotReverseMs : kReverseMs;
    // Popped at 0.5 with a base of 200 ms, the full reverse is set to 400 ms, and the half that is
    // left takes 200. The floor of 0.001 prevents a division by zero. The durations must be set
    // before Route::didPop, which starts the exit.
    const double v = std::max(animation()->value(), 0.001);
    animation()->setDurations(kForwardMs, int(std::lround(base / v)));
    Route::didPop(result);
}

CommonPopupRoute *showPopup(QQuickItem *context, QQmlComponent *frame, const CommonPopupRoute::Options &options,
                            const QVariantMap &properties) {
    Navigator *nav = Navigator::of(context);
    if (!nav || !frame) {
        return nullptr;
    }
    auto *route = new CommonPopupRoute(options);
    // The component has to be there before the push, since Route::install makes the content from
    // it.
    route->setComponent(frame, properties);
    nav->push(route);
    return route;
}

// ---------------------------------------------------------------------------

PopupLayout::PopupLayout(QQuickItem *parent) : QQuickItem(parent) { delegate_.pin = &pin_; }

void PopupLayout::setPopup(QQuickItem *popup) {
    if (popup_ == popup) {
        return;
    }
    if (popup_) {
        // The old popup must stop requesting layouts here once it has been replaced.
        disconnect(popup_, nullptr, this, nullptr);
    }
    popup_ = popup;
    if (popup_) {
        // The implicit size is watched, not the actual one: updatePolish sets the actual size, and
        // listening to that would request another pass from within the pass.
        connect(popup_, &QQuickItem::implicitWidthChanged, this, &PopupLayout::changed);
        connect(popup_, &QQuickItem::implicitHeightChanged, this, &PopupLayout::changed);
    }
    emit popupChanged();
    changed();
}

void PopupLayout::setAnchor(const QRectF &anchor) {
    if (delegate_.anchor == anchor) {
        return;
    }
    delegate_.anchor = anchor;
    emit layoutChanged();
    changed();
}

void PopupLayout::setPlacement(int placement) {
    if (int(delegate_.placement) == placement) {
        return;
    }
    // Numbers come from QML and may lie outside the enum, so they are brought to the nearest end:
    // 7 becomes 2, BelowPoint.
    delegate_.placement = PopupPlacement(std::clamp(placement, 0, 2));
    emit layoutChanged();
    changed();
}

void PopupLayout::setAvoid(const QRectF &avoid) {
    if (avoid_ == avoid) {
        return;
    }
    avoid_ = avoid;
    // The rectangle is kept in avoid_ even while hasAvoid_ is off, so the two properties can be
    // set in either order.
    delegate_.avoid = hasAvoid_ ? std::optional<QRectF>(avoid_) : std::nullopt;
    emit layoutChanged();
    changed();
}

void PopupLayout::setHasAvoid(bool has) {
    if (hasAvoid_ == has) {
        return;
    }
    hasAvoid_ = has;
    delegate_.avoid = hasAvoid_ ? std::optional<QRectF>(avoid_) : std::nullopt;
    emit layoutChanged();
    changed();
}

void PopupLayout::setInsetTop(double v) {
    if (delegate_.insets.top() == v) {
        return;
    }
    delegate_.insets.setTop(v);
    emit layoutChanged();
    changed();
}

void PopupLayout::setInsetBottom(double v) {
    if (delegate_.insets.bottom() == v) {
        return;
    }
    delegate_.insets.setBottom(v);
    emit layoutChanged();
    changed();
}

void PopupLayout::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    // The delegate works from the overlay's size alone, so a plain move needs no new layout.
    if (next.size() != previous.size()) {
        changed();
    }
}

// Several property writes before the next frame end in one updatePolish, so the pin is not filled
// from a half-updated set of values.
void PopupLayout::changed() { polish(); }

void PopupLayout::updatePolish() {
    const QSizeF overlay = size();
    const QSizeF max = delegate_.maxChildSize(overlay);
    if (max != max_) {
        max_ = max;
        // Sent before the implicit sizes are read below, so a popup whose size is bound to
        // maxWidth or maxHeight can adapt within this same pass.
        emit placed();
    }
    if (!popup_) {
        return;
    }
    const QSizeF child(std::min(popup_->implicitWidth(), max.width()),
                       std::min(popup_->implicitHeight(), max.height()));
    popup_->setSize(child);
    // Gets the size after limiting. When just the popup's size has changed, the delegate and
    // overlay still match the pin and the top-right corner stays.
    popup_->setPosition(delegate_.childPosition(overlay, child));
}

} // namespace veltrin::navigation
