/*
 * Sizes and places a snap sheet and turns pointer and wheel input into moves of its model.
 * Anything that can change a size goes through relayout(), which lets the model work out its
 * height, sizes the content and the sheet, and ends in place(). Input takes two paths, each with
 * its own drag state: events delivered to the viewport itself, and events of child items seen in
 * the filter. What the model does with them comes back through its change signal as a new layout.
 */
#include "veltrin/sheets/sheet_viewport.h"

#include "veltrin/navigation/route_animation.h"

#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace veltrin::sheets {

SheetViewport::SheetViewport(QQuickItem *parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // Without this, a drag that starts on a button inside the sheet would never reach
    // childMouseEventFilter().
    setFiltersChildMouseEvents(true);
}

SheetViewport::~SheetViewport() {
    // Cut by hand so that no signal from the route reaches the viewport while its members are
    // being destroyed.
    for (const QMetaObject::Connection &c : std::as_const(routeConnections_)) {
        disconnect(c);
    }
}

void SheetViewport::setRoute(SnapSheetRoute *route) {
    if (route == route_) {
        return;
    }
    // Disconnecting by handle needs no old sender, and route_ may already be null if the old route
    // was destroyed.
    for (const QMetaObject::Connection &c : std::as_const(routeConnections_)) {
        disconnect(c);
    }
    routeConnections_.clear();
    route_ = route;
    if (route_) {
        routeConnections_ << connect(route_->model(), &SheetModel::changed, this, &SheetViewport::relayout)
                          << connect(route_->animation(), &navigation::RouteAnimation::valueChanged, this,
                                     &SheetViewport::place)
                          << connect(route_->cover(), &SheetCover::valueChanged, this, &SheetViewport::place)
                          << connect(route_, &SnapSheetRoute::coveredByChanged, this, &SheetViewport::place);
    }
    emit routeChanged();
    relayout();
}

void SheetViewport::setKeyboard(double keyboard) {
    if (keyboard == keyboard_) {
        return;
    }
    keyboard_ = keyboard;
    emit keyboardChanged();
    relayout();
}

void SheetViewport::setSheet(QQuickItem *sheet) {
    if (sheet == sheet_) {
        return;
    }
    sheet_ = sheet;
    if (sheet_) {
        // With the origin at the top, scaling leaves the top edge where y puts it, so place() can
        // set the two independently.
        sheet_->setTransformOrigin(QQuickItem::Top);
    }
    emit sheetChanged();
    relayout();
}

void SheetViewport::setContent(QQuickItem *content) {
    if (content == content_) {
        return;
    }
    content_ = content;
    emit contentChanged();
    relayout();
}

void SheetViewport::setNaturalHeight(double height) {
    if (height == naturalHeight_) {
        return;
    }
    naturalHeight_ = height;
    emit naturalHeightChanged();
    relayout();
}

void SheetViewport::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        relayout();
    }
}

void SheetViewport::relayout() {
    // Each setter calls this again, so the route, the sheet and the size may arrive in any order.
    if (!route_ || !sheet_ || height() <= 0) {
        return;
    }
    if (layingOut_) {
        // The model moved during this layout (a measured content moved the
        // stops): one more pass.
        again_ = true;
        return;
    }
    layingOut_ = true;
    SheetModel *model = route_->model();
    // A nested relayout() call only sets again_, which asks for another pass. The limit of three
    // keeps content whose natural height changes with its size from looping forever.
    for (int pass = 0; pass < 3; ++pass) {
        again_ = false;
        const double room = model->beginLayout(height(), keyboard_);
        if (route_->fitsContent() && naturalHeight_ > 0) {
            model->contentMeasured(naturalHeight_, room);
        }
        if (content_) {
            // With 600 of room, fitting content of 400 stays at 400 and one of 900 is cut to 600;
            // unmeasured content (0) gets all the room.
            const double contentHeight =
                route_->fitsContent() && naturalHeight_ > 0 ? std::min(naturalHeight_, room) : room;
            content_->setSize(QSizeF(width(), contentHeight));
        }
        // Below its smallest stop the sheet keeps that stop's size and place() slides it down
        // instead, so the content isn't squeezed.
        const double h = std::max(model->height(), model->minHeight());
        sheet_->setSize(QSizeF(width(), h));
        if (!again_) {
            break;
        }
    }
    model->endLayout();
    layingOut_ = false;
    place();
}

void SheetViewport::place() {
    if (!route_ || !sheet_) {
        return;
    }
    SheetModel *model = route_->model();
    const double h = model->height();
    const double smallest = model->minHeight();
    const double a = std::max(h, smallest);
    const double k = keyboard_;
    const double p = route_->presentation();
    // Unless a snap sheet is directly above, the cover counts as 0, whatever its own value.
    const double c = route_->coveredBy() ? route_->cover()->value() : 0;
    sheet_->setScale(1 - kCoverShrink * c);
    sheet_->setX(0);
    // In a viewport 800 high without a keyboard, a sheet of 400 stands at y 400 when presented, at
    // 600 when p is 0.5 and at 800, just out of view, when p is 0. Dragged to 300 with a smallest
    // stop of 400, it stands at 500. A full cover raises it by 14.
    sheet_->setY(height() - (a + k) + std::max(smallest - h, 0.0) + (1 - p) * (a + k) - kCoverRise * c);
}

bool SheetViewport::contains(const QPointF &point) const {
    if (!sheet_ || sheet_->width() <= 0) {
        return false;
    }
    // Mapping into the sheet takes its current y and scale into account, so the hit area moves
    // with it.
    return sheet_->contains(mapToItem(sheet_, point));
}

void SheetViewport::pointer(QPointerEvent *event) {
    const bool was = drag_.dragging();
    drag_.pointer(event, route_ ? route_->model() : nullptr);
    if (drag_.dragging() != was) {
        emit draggingChanged();
    }
}

namespace {

// The item holding the press lies in a list or a drag area of its own,
// which move the sheet themselves.
bool handledInside(QQuickItem *item, const QQuickItem *viewport) {
    // Starts at the item itself and stops short of the viewport, so a list that contains the
    // viewport doesn't count.
    for (QQuickItem *step = item; step && step != viewport; step = step->parentItem()) {
        if (qobject_cast<scrolling::ScrollController *>(step) || qobject_cast<SheetDragArea *>(step)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool SheetViewport::childMouseEventFilter(QQuickItem *item, QEvent *event) {
    if (!route_ || !event->isPointerEvent() || handledInside(item, this)) {
        return false;
    }
    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    const QEvent::Type type = event->type();
    const bool was = childDrag_.dragging();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Watched without taking anything until the drag is claimed; the
        // item keeps its press (and its sideways drags).
        const bool accepted = event->isAccepted();
        childDrag_.pointer(pointerEvent, route_->model());
        event->setAccepted(accepted);
        break;
    }
    default:
        return false;
    }
    if (childDrag_.dragging() != was) {
        emit draggingChanged();
    }
    const bool releasing = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd;
    // True keeps the event from the item. The drag may already have ended by the release, so its
    // earlier state is checked too; otherwise a button could take the end of a drag for a click.
    return childDrag_.dragging() || (was && releasing);
}

void SheetViewport::mousePressEvent(QMouseEvent *event) { pointer(event); }
void SheetViewport::mouseMoveEvent(QMouseEvent *event) { pointer(event); }
void SheetViewport::mouseReleaseEvent(QMouseEvent *event) { pointer(event); }
void SheetViewport::touchEvent(QTouchEvent *event) { pointer(event); }

// A lost grab brings no release, so the drag has to be ended here.
void SheetViewport::mouseUngrabEvent() {
    const bool was = drag_.dragging();
    drag_.cancel(route_ ? route_->model() : nullptr);
    if (was) {
        emit draggingChanged();
    }
}

void SheetViewport::touchUngrabEvent() { mouseUngrabEvent(); }

void SheetViewport::wheelEvent(QWheelEvent *event) {
    // Qt reports a step up as positive; the sign is flipped because settleTowards() takes down as
    // positive, which raises the sheet.
    const double delta = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y();
    if (delta == 0 || !route_) {
        event->ignore();
        return;
    }
    event->accept();
    // A burst steps once: the next step needs a pause of 500 ms.
    const ulong stamp = event->timestamp();
    // The time is stored also for events that move nothing, so the pause counts from the last
    // event, not the last step. Events at 0, 300 and 700 ms give one step, and one at 1200 ms
    // steps again.
    const std::optional<ulong> last = std::exchange(lastWheel_, stamp);
    if (last && stamp - *last < kWheelPauseMs) {
        return;
    }
    route_->model()->settleTowards(delta);
}

} // namespace veltrin::sheets
