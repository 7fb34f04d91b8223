/*
 * Carries the bottom padding and keyboard inset down the item tree and decides what each route's
 * page sees of them. A scope packs both numbers into one point, x for padding and y for inset. The
 * hold reads the scope at the route's host, passes the reading through nextHeld and publishes the
 * outcome on the content. Between calls, held_ and last_ are its memory.
 */
#include "veltrin/navigation/keyboard_inset.h"

#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/route.h"

#include <QQuickWindow>

namespace veltrin::navigation {

KeyboardInsetScope::KeyboardInsetScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

KeyboardInsetScope *KeyboardInsetScope::qmlAttachedProperties(QObject *object) {
    return new KeyboardInsetScope(object);
}

KeyboardInsetScope *KeyboardInsetScope::on(QQuickItem *item) {
    return qobject_cast<KeyboardInsetScope *>(qmlAttachedPropertiesObject<KeyboardInsetScope>(item, true));
}

ScopeAttached *KeyboardInsetScope::existingOn(QQuickItem *item) const {
    return qobject_cast<KeyboardInsetScope *>(qmlAttachedPropertiesObject<KeyboardInsetScope>(item, false));
}

BottomInsets KeyboardInsetScope::insets() const {
    const QPointF value = current().toPointF();
    return {value.x(), value.y()};
}

void KeyboardInsetScope::publishInsets(const BottomInsets &insets) {
    // own_ starts at zero, so a scope that sets just one half publishes the other as 0, not the
    // value around it.
    own_ = insets;
    publish(QPointF(insets.padding, insets.inset));
}

void KeyboardInsetScope::setPadding(double padding) {
    own_.padding = padding;
    publishInsets(own_);
}

void KeyboardInsetScope::setInset(double inset) {
    own_.inset = inset;
    publishInsets(own_);
}

// ---------------------------------------------------------------------------

KeyboardInsetHold::KeyboardInsetHold(Route *route, QQuickItem *host, QQuickItem *content)
    : QObject(host), route_(route), host_(host), ambient_(KeyboardInsetScope::on(host)),
      published_(KeyboardInsetScope::on(content)) {
    auto *activity =
        qobject_cast<kit::PageActivityScope *>(qmlAttachedPropertiesObject<kit::PageActivityScope>(host, true));
    activity_ = activity;
    connect(ambient_, &KeyboardInsetScope::insetsChanged, this, &KeyboardInsetHold::update);
    connect(activity, &kit::PageActivityScope::activeChanged, this, &KeyboardInsetHold::update);
    connect(route, &Route::currentChanged, this, &KeyboardInsetHold::update);
    connect(host, &QQuickItem::windowChanged, this, &KeyboardInsetHold::watchWindow);
    watchWindow(host->window());
    update();
}

void KeyboardInsetHold::watchWindow(QQuickWindow *window) {
    disconnect(focus_);
    if (window) {
        // Focus coming inside releases a hold at once.
        focus_ = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
            if (held_ && focusInside()) {
                update();
            }
        });
    }
}

bool KeyboardInsetHold::focusInside() const {
    QQuickWindow *window = host_->window();
    QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
    // Focus resting on the window's content item or on a focus scope itself does not count as
    // typing in this page.
    return focus && focus != window->contentItem() && !(focus->flags() & QQuickItem::ItemIsFocusScope) &&
           host_->isAncestorOf(focus);
}

std::optional<BottomInsets> KeyboardInsetHold::nextHeld(const BottomInsets &current) const {
    if (focusInside()) {
        return std::nullopt;
    }
    const bool active = route_->isCurrent() && static_cast<kit::PageActivityScope *>(activity_)->active();
    // A standing hold is the ceiling; without one, an unused page starts from last_. With last_ at
    // inset 0 and the keyboard at 300, 300 > 0 keeps the page at 0. That hold outlasts the page
    // becoming active again, until focus comes inside or the inset is back down to 0.
    std::optional<BottomInsets> candidate = held_;
    if (!candidate && !active) {
        candidate = last_;
    }
    if (candidate && current.inset > candidate->inset) {
        // The keyboard rose elsewhere.
        return candidate;
    }
    if (!active) {
        // Follows a falling keyboard down.
        return current;
    }
    return std::nullopt;
}

void KeyboardInsetHold::update() {
    const BottomInsets current = ambient_->insets();
    // nextHeld reads last_ and held_ from the previous round, so last_ may change only after it.
    held_ = nextHeld(current);
    last_ = held_ ? *held_ : current;
    published_->publishInsets(last_);
}

} // namespace veltrin::navigation
