/*
 * Turns mouse events into one tracked press, from two sources: the filter sees what goes to child
 * items, the own handlers what lands on the area. Both feed `handle`, where tracking_ decides
 * which events belong to the press. A press leads to `started`, any number of `slid`, then either
 * `ended` or `canceled`.
 */
#include "veltrin/overlays/row_press_area.h"

#include <QMouseEvent>

namespace veltrin::overlays {

RowPressArea::RowPressArea(QQuickItem *parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    // Without this, childMouseEventFilter is not called and presses on inner items go unseen.
    setFiltersChildMouseEvents(true);
}

void RowPressArea::setTracking(bool tracking) {
    if (tracking_ != tracking) {
        tracking_ = tracking;
        emit trackingChanged();
    }
}

void RowPressArea::cancel() {
    // An ungrab that arrives after the release finds tracking_ already false, so an ended press is
    // not also reported as canceled.
    if (tracking_) {
        setTracking(false);
        emit canceled();
    }
}

bool RowPressArea::handle(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF scene) {
    switch (type) {
    case QEvent::MouseButtonPress:
        // Only the primary button alone, one press at a time.
        if (tracking_ || button != Qt::LeftButton || buttons != Qt::LeftButton) {
            return false;
        }
        // State changes before the signal, here and on release, so a handler of `started` reads
        // `tracking` as true and may call `cancel`.
        setTracking(true);
        emit started(scene);
        return true;
    case QEvent::MouseMove:
        if (!tracking_) {
            return false;
        }
        emit slid(scene);
        return true;
    case QEvent::MouseButtonRelease:
        // Releasing another button leaves the press running.
        if (!tracking_ || button != Qt::LeftButton) {
            return false;
        }
        setTracking(false);
        emit ended(scene);
        return true;
    default:
        return false;
    }
}

bool RowPressArea::childMouseEventFilter(QQuickItem *item, QEvent *event) {
    Q_UNUSED(item);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The result is dropped because the child gets the event either way. Scene positions stay
        // comparable whichever item received it.
        handle(event->type(), mouse->button(), mouse->buttons(), mouse->scenePosition());
        break;
    }
    case QEvent::UngrabMouse:
    case QEvent::TouchCancel:
        cancel();
        break;
    default:
        break;
    }
    // The item inside keeps the event.
    return false;
}

void RowPressArea::mousePressEvent(QMouseEvent *event) {
    // An ignored press passes to the items beneath; an accepted one makes this item the grabber,
    // which brings it the moves and the release.
    if (!handle(event->type(), event->button(), event->buttons(), event->scenePosition())) {
        event->ignore();
    }
}

void RowPressArea::mouseMoveEvent(QMouseEvent *event) {
    handle(event->type(), event->button(), event->buttons(), event->scenePosition());
}

void RowPressArea::mouseReleaseEvent(QMouseEvent *event) {
    handle(event->type(), event->button(), event->buttons(), event->scenePosition());
}

void RowPressArea::mouseUngrabEvent() { cancel(); }

} // namespace veltrin::overlays
