/*
 * Recomputes the inside flag when the target, its window or that window's focus item changes, with
 * one connection for each of the two signals watched, replaced on every switch.
 */
#include "veltrin/ui/focus_watch.h"

#include <QQuickWindow>

namespace veltrin {

void FocusWatch::setTarget(QQuickItem *target) {
    if (target == target_) {
        return;
    }
    // Without this, window changes of the old target would still call watchWindow().
    disconnect(windowConnection_);
    target_ = target;
    if (target_) {
        windowConnection_ = connect(target_, &QQuickItem::windowChanged, this, &FocusWatch::watchWindow);
    }
    emit targetChanged();
    watchWindow();
}

void FocusWatch::watchWindow() {
    disconnect(focusConnection_);
    if (target_ && target_->window()) {
        focusConnection_ = connect(target_->window(), &QQuickWindow::activeFocusItemChanged, this, &FocusWatch::check);
    }
    check();
}

void FocusWatch::check() {
    QQuickItem *focused = target_ && target_->window() ? target_->window()->activeFocusItem() : nullptr;
    // The target is compared separately because isAncestorOf() does not count an item as its own
    // ancestor.
    const bool inside = focused && (focused == target_ || target_->isAncestorOf(focused));
    if (inside != inside_) {
        inside_ = inside;
        emit insideChanged();
    }
}

} // namespace veltrin
