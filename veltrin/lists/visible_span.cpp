/*
 * Tracks which vertical stretch of the parent item lies in view and signals when it changes.
 * Rewiring finds the viewport and connects to everything that can move the parent within it; each
 * such signal leads to a new measurement, while a change of ancestors starts the wiring over.
 */
#include "veltrin/lists/visible_span.h"

#include <QQuickWindow>

namespace veltrin::lists {

VisibleSpan::VisibleSpan(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
    // Needed for a parent passed to the constructor: while the base class is being built, virtual
    // calls do not yet reach this class's itemChange().
    rewire();
}

VisibleSpan::~VisibleSpan() { disconnectAll(); }

void VisibleSpan::disconnectAll() {
    for (const QMetaObject::Connection &connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
}

void VisibleSpan::rewire() {
    disconnectAll();
    viewport_ = nullptr;
    QQuickItem *target = parentItem();
    // Every ancestor up to the scrolling one: its moves (the content item's
    // is the scroll) and a new parent anywhere on the way.
    for (QQuickItem *item = target; item; item = item->parentItem()) {
        // The parent itself does not count as its own viewport, even when it scrolls. The class is
        // matched by name, which also accepts derived types such as ListView.
        if (item != target && item->inherits("QQuickFlickable")) {
            viewport_ = item;
            connections_.push_back(connect(item, &QQuickItem::heightChanged, this, &VisibleSpan::measure));
            // Positions are measured relative to the viewport, so moves further up do not matter.
            break;
        }
        connections_.push_back(connect(item, &QQuickItem::yChanged, this, &VisibleSpan::measure));
        connections_.push_back(connect(item, &QQuickItem::parentChanged, this, &VisibleSpan::rewire));
    }
    if (!viewport_ && window())
        connections_.push_back(connect(window(), &QWindow::heightChanged, this, &VisibleSpan::measure));
    measure();
}

void VisibleSpan::measure() {
    QQuickItem *target = parentItem();
    qreal top = 0;
    qreal bottom = 0;
    qreal height = 0;
    if (target && viewport_) {
        height = viewport_->height();
        // With a viewport 600 high and the parent's top at -200, the span is 200 to 800; with the
        // top at 700, both ends are 0.
        const qreal at = target->mapToItem(viewport_, QPointF(0, 0)).y();
        top = std::max<qreal>(0, -at);
        bottom = std::max<qreal>(0, height - at);
    } else if (target && window()) {
        height = window()->height();
        const qreal at = target->mapToScene(QPointF(0, 0)).y();
        top = std::max<qreal>(0, -at);
        bottom = std::max<qreal>(0, height - at);
    }
    // Moves that leave the span as it was, such as those of a parent still wholly below the view,
    // emit nothing.
    if (top == top_ && bottom == bottom_ && height == viewportHeight_)
        return;
    top_ = top;
    bottom_ = bottom;
    viewportHeight_ = height;
    emit spanChanged();
}

void VisibleSpan::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // The wiring starts at the parent, so this item's own change of parent or window is caught
    // only here.
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        rewire();
}

} // namespace veltrin::lists
