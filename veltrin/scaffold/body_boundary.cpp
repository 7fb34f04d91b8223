/*
 * Keeps one item the size of its parent and scrolls keyboard-focused items out from under the bar.
 * BodyBoundary re-targets its size connections whenever its parent changes. FocusClearOfBar
 * listens to its window's focus changes, waits for the next frame, then has reveal() shift the
 * nearest vertical scrollable by the covered height. It acts only while FocusMovedByKey reports a
 * move, and holds one attach() on that shared instance for its lifetime.
 */
#include "veltrin/scaffold/body_boundary.h"

#include "veltrin/kit/page_focus.h"

#include <QQuickWindow>
#include <algorithm>

namespace veltrin::scaffold {

// The base constructor sets the parent before this class's itemChange() override can be reached,
// so the first parent has to be picked up here.
BodyBoundary::BodyBoundary(QQuickItem *parent) : QQuickItem(parent) { follow(); }

void BodyBoundary::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged) {
        follow();
    }
}

void BodyBoundary::follow() {
    if (parent_) {
        // Without this, resizing a former parent would still run the fill connected to it.
        disconnect(parent_, nullptr, this, nullptr);
    }
    parent_ = parentItem();
    if (!parent_) {
        return;
    }
    const auto fill = [this] {
        if (parent_) {
            setSize(parent_->size());
        }
    };
    connect(parent_, &QQuickItem::widthChanged, this, fill);
    connect(parent_, &QQuickItem::heightChanged, this, fill);
    // The signals report later changes only; the current size has to be taken once by hand.
    fill();
}

FocusClearOfBar::FocusClearOfBar(QQuickItem *parent) : QQuickItem(parent) {
    kit::FocusMovedByKey::instance()->attach();
}

FocusClearOfBar::~FocusClearOfBar() { kit::FocusMovedByKey::instance()->detach(); }

void FocusClearOfBar::setBarInset(double inset) {
    if (barInset_ != inset) {
        barInset_ = inset;
        emit barInsetChanged();
    }
}

void FocusClearOfBar::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange) {
        return;
    }
    // Also runs when the item leaves its scene: data.window is then null and no connection
    // remains.
    disconnect(connection_);
    window_ = data.window;
    if (window_) {
        connection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusClearOfBar::focusChanged);
    }
}

void FocusClearOfBar::focusChanged() {
    if (!window_ || !kit::FocusMovedByKey::instance()->moved()) {
        return;
    }
    QQuickItem *focused = window_->activeFocusItem();
    // Only the nearest guard above the focused item acts.
    QQuickItem *guard = focused;
    // Each guard in the window receives the signal, so nested ones would otherwise both scroll for
    // one focus change. With no focused item the walk ends at null and nothing happens.
    while (guard && !qobject_cast<FocusClearOfBar *>(guard)) {
        guard = guard->parentItem();
    }
    if (guard != this) {
        return;
    }
    QPointer<QQuickItem> target = focused;
    QPointer<FocusClearOfBar> self = this;
    // Both pointers are guarded because either item may be destroyed before the frame arrives.
    connect(
        window_, &QQuickWindow::afterAnimating, this,
        [self, target] {
            if (self && target) {
                self->reveal(target);
            }
        },
        Qt::SingleShotConnection);
    // Requests the frame that the connection waits for; an idle window might not draw one
    // otherwise.
    window_->update();
}

bool isVerticalScrollable(QQuickItem *item) {
    if (!item || !item->inherits("QQuickFlickable")) {
        return false;
    }
    const QVariant orientation = item->property("orientation");
    // Views with an orientation are judged by it; other flickables count as vertical unless
    // limited to horizontal flicking.
    if (orientation.isValid()) {
        return orientation.toInt() == Qt::Vertical;
    }
    return item->property("flickableDirection").toInt() != 1 /* HorizontalFlick */;
}

QQuickItem *nearestVerticalScrollable(QQuickItem *item) {
    // Starts at the parent, so a focused list is never its own result.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (isVerticalScrollable(p)) {
            return p;
        }
    }
    return nullptr;
}

void FocusClearOfBar::reveal(QQuickItem *focused) {
    QQuickItem *list = nearestVerticalScrollable(focused);
    if (!focused || !list || !window()) {
        return;
    }
    const double barBottom = mapToScene(QPointF(0, 0)).y() + barInset_;
    const double overlap = barBottom - focused->mapToScene(QPointF(0, 0)).y();
    // A list that starts at or below the bar's bottom edge cannot have items covered by it. In a
    // top-to-bottom list, a bar bottom at 64 and an item at 40 overlap by 24, so contentY goes
    // from 200 to 176.
    if (overlap <= 0 || list->mapToScene(QPointF(0, 0)).y() >= barBottom) {
        return;
    }
    // A list that grows upward scrolls the other way.
    const bool upward = list->property("verticalLayoutDirection").toInt() == 1;
    const double originY = list->property("originY").toDouble();
    // Content shorter than the list gives maxY equal to originY, which keeps the clamp's bounds in
    // order.
    const double maxY = originY + std::max(0.0, list->property("contentHeight").toDouble() - list->height());
    const double y = list->property("contentY").toDouble() + (upward ? overlap : -overlap);
    list->setProperty("contentY", std::clamp(y, originY, maxY));
}

} // namespace veltrin::scaffold
