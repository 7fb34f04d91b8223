/*
 * Turns mouse and touch events into drags of a SheetModel. A press only starts tracking; a mostly
 * vertical move past the start distance claims the drag, and from then on each move is passed on
 * as a step. Release, cancel and a lost grab all meet in end, which reports a claimed drag to the
 * model once. SheetDragArea is the item that feeds its events into this and cancels when its model
 * changes.
 */
#include "veltrin/sheets/sheet_drag.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTouchEvent>
#include <cmath>

namespace veltrin::sheets {

void SheetSurfaceDrag::pointer(QPointerEvent *event, SheetModel *model) {
    // Only the first point is followed; an event without points cannot be placed.
    if (!model || event->points().isEmpty()) {
        event->ignore();
        return;
    }
    const QPointF scene = event->points().first().scenePosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        tracking_ = true;
        start_ = scene;
        lastY_ = scene.y();
        // Samples of an earlier gesture must not count towards this release.
        velocity_.reset();
        velocity_.add(event->timestamp(), scene.y());
        event->accept();
        return;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate: {
        if (!tracking_) {
            event->ignore();
            return;
        }
        velocity_.add(event->timestamp(), scene.y());
        if (!dragging_) {
            const double dy = scene.y() - start_.y();
            const double dx = scene.x() - start_.x();
            const double slop = QGuiApplication::styleHints()->startDragDistance();
            // With a distance of 10, a move of 14 sideways and 6 down is given up here, and later
            // moves are ignored until the next press. On a tie, such as 12 and 12, neither this
            // test nor the next applies and the sheet takes the drag.
            if (std::abs(dx) > slop && std::abs(dx) > std::abs(dy)) {
                tracking_ = false; // sideways (a drag back): not the sheet's
                event->ignore();
                return;
            }
            if (std::abs(dy) <= slop || std::abs(dy) < std::abs(scene.x() - start_.x())) {
                event->accept();
                return;
            }
            dragging_ = true;
            // From where it was claimed: no jump by the slop.
            lastY_ = start_.y() + std::copysign(slop, dy);
        }
        // Screen y grows downwards while dragBy counts upwards, hence the minus. With a press at
        // 100, a distance of 10 and a first claimed move to 88, lastY_ is 90 and the sheet moves
        // by 2.
        model->dragBy(-(scene.y() - lastY_), true);
        lastY_ = scene.y();
        event->accept();
        return;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
        // A press that never became a drag ends without a word to the model.
        if (tracking_ && dragging_) {
            velocity_.add(event->timestamp(), scene.y());
            end(model, velocity_.velocity());
        }
        tracking_ = false;
        event->accept();
        return;
    case QEvent::TouchCancel:
        cancel(model);
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void SheetSurfaceDrag::cancel(SheetModel *model) {
    tracking_ = false;
    end(model, std::nullopt);
}

// Clearing dragging_ first makes a repeated end harmless, such as an ungrab that follows the
// release. A cancel has no velocity and passes 0; a finger moving down at 800 passes -800.
void SheetSurfaceDrag::end(SheetModel *model, std::optional<double> velocity) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (model) {
        model->dragEnd(velocity ? -*velocity : 0);
    }
}

SheetDragArea::SheetDragArea(QQuickItem *parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

void SheetDragArea::setModel(QObject *model) {
    // An object of another type becomes null, which switches the area off.
    auto *sheet = qobject_cast<SheetModel *>(model);
    if (sheet == model_) {
        return;
    }
    // The old model gets its dragEnd before the switch, so it is not left in the middle of a drag.
    drag_.cancel(model_);
    model_ = sheet;
    emit modelChanged();
}

void SheetDragArea::handle(QPointerEvent *event) {
    if (!model_) {
        event->ignore(); // outside a snap sheet: taps fall through
        return;
    }
    drag_.pointer(event, model_);
}

void SheetDragArea::mouseUngrabEvent() { drag_.cancel(model_); }
void SheetDragArea::touchUngrabEvent() { drag_.cancel(model_); }

} // namespace veltrin::sheets
