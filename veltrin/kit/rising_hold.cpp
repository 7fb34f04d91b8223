/*
 * Turns a left press held long enough into a hold around a child item. Presses arrive either
 * through the child's filtered events or through the hold's own mouse events, and both feed
 * pressed(), moved() and ended(). pressed() starts the long-press timer, whose timeout starts the
 * rise timer, whose timeout completes the hold; pressAt_ marks a press still under way, and a
 * running rise timer is itself the holding state. The hold also takes its implicit size from its
 * first child and stretches that child to its own size.
 */
#include "veltrin/kit/rising_hold.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace veltrin::kit {

RisingHold::RisingHold(QQuickItem *parent) : QQuickItem(parent) {
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    riseTimer_.setSingleShot(true);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressAt_)
            startHold();
    });
    connect(&riseTimer_, &QTimer::timeout, this, &RisingHold::complete);
}

// Disposal abandons a hold without its cue: nothing is left to hear it.
RisingHold::~RisingHold() {
    longPress_.stop();
    riseTimer_.stop();
}

void RisingHold::setHoldEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    setFiltersChildMouseEvents(enabled);
    setAcceptedMouseButtons(enabled ? Qt::LeftButton : Qt::NoButton);
    // enabled_ is already false here, so handlers of the signals releaseHold() emits see the new
    // state.
    if (!enabled) {
        pressAt_.reset();
        longPress_.stop();
        releaseHold();
    }
    emit holdEnabledChanged();
}

void RisingHold::setDuration(int duration) {
    if (duration == duration_)
        return;
    duration_ = duration;
    emit durationChanged();
}

void RisingHold::startHold() {
    const bool was = holding();
    // Reads the duration now: a later setDuration() does not change a hold already rising. At 500
    // ms or less the timer runs 0 ms and completes from the event loop, not inside this call.
    riseTimer_.start(rise());
    emit cue();
    if (!was)
        emit holdingChanged();
}

void RisingHold::releaseHold() {
    // Release and ungrab can both report the end of one press, and the early return keeps the
    // second from sending another cue. It also covers a completed hold, whose timer has stopped.
    if (!riseTimer_.isActive())
        return;
    riseTimer_.stop();
    emit cue();
    emit holdingChanged();
}

// A single-shot timer is inactive by the time it reports, so holding() already reads false when
// holdingChanged goes out.
void RisingHold::complete() {
    emit holdingChanged();
    emit pulse();
    emit held();
}

void RisingHold::pressed(QPointF scenePos) {
    pressAt_ = scenePos;
    longPress_.start();
}

void RisingHold::moved(QPointF scenePos) {
    // Moving away before the press is recognised is no long press.
    if (!pressAt_ || !longPress_.isActive())
        return;
    const QPointF d = scenePos - *pressAt_;
    if (d.manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        longPress_.stop();
        pressAt_.reset();
    }
}

void RisingHold::ended() {
    pressAt_.reset();
    longPress_.stop();
    releaseHold();
}

bool RisingHold::childMouseEventFilter(QQuickItem *, QEvent *event) {
    // Watches the presses that go to the control without taking them.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pressed(mouse->scenePosition());
        break;
    }
    case QEvent::MouseMove:
        moved(static_cast<QMouseEvent *>(event)->scenePosition());
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::UngrabMouse:
        ended();
        break;
    default:
        break;
    }
    return false;
}

void RisingHold::mousePressEvent(QMouseEvent *event) {
    pressed(event->scenePosition());
    event->accept();
}

void RisingHold::mouseMoveEvent(QMouseEvent *event) { moved(event->scenePosition()); }

void RisingHold::mouseReleaseEvent(QMouseEvent *) { ended(); }

void RisingHold::mouseUngrabEvent() { ended(); }

// The view is its child: the child's implicit size is the hold's, and the
// child fills the hold.
void RisingHold::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        followChild();
}

void RisingHold::followChild() {
    const QList<QQuickItem *> items = childItems();
    QQuickItem *child = items.isEmpty() ? nullptr : items.first();
    if (child == child_)
        return;
    disconnect(childWidth_);
    disconnect(childHeight_);
    child_ = child;
    if (child_) {
        // Only a polish is requested, so changes of width and height in one frame lead to one
        // updatePolish().
        childWidth_ = connect(child_, &QQuickItem::implicitWidthChanged, this, [this] { polish(); });
        childHeight_ = connect(child_, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
    }
    polish();
}

void RisingHold::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (child_)
        child_->setSize(size());
}

void RisingHold::updatePolish() {
    if (!child_)
        return;
    setImplicitSize(child_->implicitWidth(), child_->implicitHeight());
    child_->setSize(size());
}

} // namespace veltrin::kit
