/*
 * Turns presses, moves and wheel steps into changes of a scroll position, and keeps that position
 * and a list's contentY equal in both directions. Input reaches handlePointer either through the
 * child filter or through the controller's own handlers; a press starts tracking, a mainly
 * vertical move past the drag distance opens a drag, and release or cancel ends it. The position
 * object holds the offset: its changes are written to the list, while the list's extents and its
 * own moves are fed back. Nothing scrolls until the component is complete, since the position is
 * first built then.
 */
#include "veltrin/scrolling/scroll_controller.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace veltrin::scrolling {

PrimaryScroll::PrimaryScroll(QObject *owner) : ScopeAttached(owner) { resolve(); }
PrimaryScroll::~PrimaryScroll() = default;
PrimaryScroll *PrimaryScroll::qmlAttachedProperties(QObject *object) { return new PrimaryScroll(object); }

// Looks up without creating, unlike of(), so asking about an item leaves no attached object behind
// on it.
ScopeAttached *PrimaryScroll::existingOn(QQuickItem *item) const {
    return qobject_cast<PrimaryScroll *>(qmlAttachedPropertiesObject<PrimaryScroll>(item, false));
}

ScrollPositionSource *PrimaryScroll::source() const {
    return qobject_cast<ScrollPositionSource *>(current().value<QObject *>());
}

void PrimaryScroll::setSource(ScrollPositionSource *source) {
    // Null withdraws what this item published instead of publishing a null value.
    if (!source) {
        unpublish();
        return;
    }
    publish(QVariant::fromValue<QObject *>(source));
}

ScrollPositionSource *PrimaryScroll::of(QQuickItem *item) {
    // Creates the attached reader if the item has none, because the value in force is read through
    // such an object.
    auto *reader =
        item ? qobject_cast<PrimaryScroll *>(qmlAttachedPropertiesObject<PrimaryScroll>(item, true)) : nullptr;
    return reader ? reader->source() : nullptr;
}

ScrollController::ScrollController(QQuickItem *parent) : QQuickItem(parent) {
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

ScrollController::~ScrollController() {
    // The drag goes first, while the position still exists: that is a child object, deleted later
    // by the base destructor.
    drag_.reset();
    for (const QMetaObject::Connection &c : std::as_const(targetConnections_)) {
        disconnect(c);
    }
}

// With three lines per notch, one notch is 60 pixels.
double ScrollController::wheelStep() { return QGuiApplication::styleHints()->wheelScrollLines() * 20.0; }

void ScrollController::setTarget(QQuickItem *target) {
    if (target == target_) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(targetConnections_)) {
        disconnect(c);
    }
    targetConnections_.clear();
    target_ = target;
    if (target_) {
        const QMetaObject *meta = target_->metaObject();
        for (const char *signal : {"contentHeightChanged()", "originYChanged()", "heightChanged()",
                                   "topMarginChanged()", "bottomMarginChanged()"}) {
            // The target is known only as a QQuickItem, so its signals are found by name and those
            // it lacks are skipped. The "2" is the prefix the SIGNAL macro puts before a
            // signature; the string-based connect needs it.
            if (meta->indexOfSignal(signal) >= 0) {
                targetConnections_.append(connect(target_, QByteArray("2") + signal, this, SLOT(syncDimensions())));
            }
        }
        if (meta->indexOfSignal("contentYChanged()") >= 0) {
            targetConnections_.append(connect(target_, SIGNAL(contentYChanged()), this, SLOT(targetMoved())));
        }
    }
    emit targetChanged();
    syncDimensions();
}

void ScrollController::setPrimary(bool primary) {
    if (primary == primary_) {
        return;
    }
    primary_ = primary;
    emit primaryChanged();
    rebuildPosition();
}

void ScrollController::setSource(ScrollPositionSource *source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    emit sourceChanged();
    rebuildPosition();
}

void ScrollController::setPhysicsChoice(PhysicsChoice *choice) {
    if (choice == physicsChoice_) {
        return;
    }
    if (physicsChoice_) {
        disconnect(physicsChoice_, nullptr, this, nullptr);
    }
    physicsChoice_ = choice;
    if (physicsChoice_) {
        connect(physicsChoice_, &PhysicsChoice::changed, this, [this] {
            if (position_) {
                position_->setPhysics(currentPhysics());
            }
        });
    }
    if (position_) {
        position_->setPhysics(currentPhysics());
    }
    emit physicsChanged();
}

// Emits no physicsChanged, which belongs to the PhysicsChoice property. Null hands control back to
// that choice.
void ScrollController::setPhysics(std::shared_ptr<const ScrollPhysics> physics) {
    physics_ = std::move(physics);
    if (position_) {
        position_->setPhysics(currentPhysics());
    }
}

// A chain set from C++ wins over the PhysicsChoice. With neither, the position is given null.
std::shared_ptr<const ScrollPhysics> ScrollController::currentPhysics() const {
    if (physics_) {
        return physics_;
    }
    return physicsChoice_ ? physicsChoice_->physics() : nullptr;
}

// Read only when rebuildPosition makes a plain position: a later change does not move the current
// one, and a source is not told of it.
void ScrollController::setInitialOffset(double offset) {
    if (offset == initialOffset_) {
        return;
    }
    initialOffset_ = offset;
    emit initialOffsetChanged();
}

void ScrollController::setReversed(bool reversed) {
    if (reversed == reversed_) {
        return;
    }
    reversed_ = reversed;
    emit reversedChanged();
    syncDimensions();
}

void ScrollController::setInteractive(bool interactive) {
    if (interactive == interactive_) {
        return;
    }
    interactive_ = interactive;
    // Once interactive_ is false, handlePointer refuses the release too, so a gesture under way
    // has to end here or the drag would stay open.
    if (!interactive_ && (drag_ || tracking_)) {
        cancelled();
    }
    emit interactiveChanged();
}

void ScrollController::componentComplete() {
    QQuickItem::componentComplete();
    // The reader of the owner's source (made once the item stands in QML).
    scope_ = qobject_cast<PrimaryScroll *>(qmlAttachedPropertiesObject<PrimaryScroll>(this, true));
    if (scope_) {
        connect(scope_, &PrimaryScroll::sourceChanged, this, &ScrollController::rebuildPosition);
    }
    // Set before the calls below, because rebuildPosition returns at once without it; that also
    // keeps the setters run during creation from building a position too early. The target is
    // found first, so the new position gets its extents straight away.
    completed_ = true;
    findTarget();
    rebuildPosition();
}

void ScrollController::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && position_) {
        position_->setWindow(data.window);
    } else if (change == ItemChildAddedChange && completed_ && !target_) {
        findTarget();
    }
}

void ScrollController::findTarget() {
    if (target_) {
        return;
    }
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *child : children) {
        // Tests for the property, not for a type; the first match in child order wins.
        if (child->metaObject()->indexOfProperty("contentY") >= 0) {
            setTarget(child);
            return;
        }
    }
}

// The controller's own source comes before the scope's, and a plain position is the last resort.
void ScrollController::rebuildPosition() {
    if (!completed_) {
        return;
    }
    ScrollPositionSource *from = source_ ? source_.data() : (primary_ && scope_ ? scope_->source() : nullptr);
    // The same source keeps the position and so its offset: switching primary while an own source
    // is set changes nothing.
    if (position_ && from == positionFrom_) {
        return;
    }
    // The drag was made by the old position, so it is cancelled before that is deleted.
    if (drag_) {
        drag_->cancel();
        drag_.reset();
        emit draggingChanged();
    }
    delete position_;
    positionFrom_ = from;
    position_ = from ? from->createPosition(currentPhysics()) : new ScrollPosition(currentPhysics(), initialOffset_);
    position_->setParent(this);
    position_->setWindow(window());
    connect(position_, &ScrollPosition::pixelsChanged, this, &ScrollController::pushPixels);
    emit positionChanged();
    syncDimensions();
}

void ScrollController::syncDimensions() {
    if (!target_ || !position_) {
        return;
    }
    const double height = target_->height();
    const double originY = target_->property("originY").toDouble();
    const double contentHeight = target_->property("contentHeight").toDouble();
    const double top = target_->property("topMargin").toDouble();
    const double bottom = target_->property("bottomMargin").toDouble();
    // With originY 0, margins 10 and 20, content 1000 and height 400, the offset runs from -10 to
    // 620. Content of 100 gives a maximum of -280, below the minimum; it is passed on unclamped.
    const double minExtent = originY - top;
    const double maxExtent = originY + contentHeight + bottom - height;
    position_->applyDimensions(minExtent, maxExtent, height, reversed_);
    pushPixels();
}

void ScrollController::targetMoved() {
    // Setting contentY in pushPixels emits its change signal at once; writing_ keeps that echo
    // from coming back as a correction. Only moves the list made itself get through.
    if (writing_ || !target_ || !position_) {
        return;
    }
    position_->correctPixels(target_->property("contentY").toDouble());
}

void ScrollController::pushPixels() {
    if (target_ && position_ && position_->metrics().hasDimensions) {
        const double pixels = position_->pixels();
        if (target_->property("contentY").toDouble() != pixels) {
            writing_ = true;
            target_->setProperty("contentY", pixels);
            writing_ = false;
        }
    }
    // Emitted even when nothing was written, so listeners may see an unchanged value.
    emit pixelsChanged();
}

bool ScrollController::childMouseEventFilter(QQuickItem *item, QEvent *event) {
    Q_UNUSED(item);
    if (!event->isPointerEvent() || !isEnabled()) {
        return false;
    }
    return handlePointer(static_cast<QPointerEvent *>(event), false);
}

// True from the filter withholds the event from the row; true on the controller itself accepts it.
bool ScrollController::handlePointer(QPointerEvent *event, bool onSelf) {
    if (!interactive_ || !position_ || event->points().isEmpty()) {
        return false;
    }
    const QEvent::Type type = event->type();
    const bool isPress = type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
    const bool isMove = type == QEvent::MouseMove || type == QEvent::TouchUpdate;
    const bool isRelease = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd;
    const bool isCancel = type == QEvent::TouchCancel;
    if (!isPress && !isMove && !isRelease && !isCancel) {
        return false;
    }
    if (isPress) {
        if (drag_) {
            cancelled(); // a drag that lost its grab
        }
        // A press is seen through the filter (on a row) and then, when no
        // row takes it, on the controller itself: it is taken there.
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
            return false;
        }
        const QEventPoint &point = event->points().first();
        // The gesture is tied to this point and device, so other fingers do not steer it.
        pointId_ = point.id();
        device_ = event->pointingDevice();
        pressed(point.scenePosition(), event->timestamp());
        // A row must still get its press for taps to work, so the filter lets it through. On the
        // controller itself the press is accepted, or the moves would not follow.
        return onSelf;
    }
    if (!tracking_ || event->pointingDevice() != device_) {
        return false;
    }
    const QEventPoint *point = event->pointById(pointId_);
    if (!point && !isCancel) {
        return false;
    }
    if (isCancel) {
        // Read before cancelled() clears the drag. Without a drag the event is left to the row, as
        // is a release, which lets a tap complete.
        const bool had = drag_ != nullptr;
        cancelled();
        return had;
    }
    if (isMove) {
        // On the controller itself, moves within the drag distance are taken as well. moved() runs
        // first and clears tracking_ for a sideways gesture, which is then refused.
        return moved(event, point->scenePosition(), event->timestamp()) || (onSelf && tracking_);
    }
    const bool had = drag_ != nullptr;
    if (had) {
        // The release point counts towards the velocity, so it is added before released() reads
        // it.
        velocity_.add(event->timestamp(), point->scenePosition().y());
    }
    released(event->timestamp());
    return had;
}

void ScrollController::pressed(QPointF scene, ulong time) {
    tracking_ = true;
    start_ = scene;
    lastY_ = scene.y();
    velocity_.reset();
    velocity_.add(time, scene.y());
    // A press holds a running fling where it is.
    if (dynamic_cast<BallisticScrollActivity *>(position_->activity())) {
        position_->goIdle();
    }
}

bool ScrollController::moved(QPointerEvent *event, QPointF scene, ulong time) {
    // Sampled before the drag is claimed too, so a short flick already has a velocity.
    velocity_.add(time, scene.y());
    if (drag_) {
        const double delta = scene.y() - lastY_;
        lastY_ = scene.y();
        if (delta != 0) {
            drag_->update(delta);
        }
        return true;
    }
    const double dy = scene.y() - start_.y();
    const double dx = scene.x() - start_.x();
    const double slop = QGuiApplication::styleHints()->startDragDistance();
    // With a drag distance of 10, dx 12 and dy 5 gives the gesture up until the next press, while
    // dx 5 and dy 12 claims it. An exact diagonal, 12 and 12, counts as vertical.
    if (std::abs(dx) > slop && std::abs(dx) > std::abs(dy)) {
        // Sideways: not ours.
        tracking_ = false;
        return false;
    }
    if (std::abs(dy) <= slop || std::abs(dy) < std::abs(dx)) {
        return false;
    }
    // The item under the press keeps its grab; the moves and the release
    // it would get no longer reach it (this filter takes them).
    Q_UNUSED(event);
    drag_ = position_->drag();
    emit draggingChanged();
    // The drag runs from where it was claimed: no jump by the slop.
    lastY_ = scene.y();
    // With a drag distance of 10, a dy of -14 makes a first update of -4.
    const double beyond = dy - std::copysign(slop, dy);
    if (beyond != 0) {
        drag_->update(beyond);
    }
    return true;
}

void ScrollController::released(ulong time) {
    Q_UNUSED(time);
    tracking_ = false;
    // Moved out first, so dragging() is already false while end() runs and whatever it sets off
    // cannot meet the old drag. The velocity keeps the finger's sign, as the updates do.
    if (std::unique_ptr<ScrollDrag> drag = std::move(drag_)) {
        drag->end(velocity_.velocity());
        emit draggingChanged();
    }
}

void ScrollController::cancelled() {
    tracking_ = false;
    if (std::unique_ptr<ScrollDrag> drag = std::move(drag_)) {
        drag->cancel();
        emit draggingChanged();
    }
}

void ScrollController::mousePressEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event, true)); }
void ScrollController::mouseMoveEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event, true)); }
void ScrollController::mouseReleaseEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event, true)); }
// Qt hands the grab to this item again when its filter takes a move (an
// ungrab and a grab of the same item): that is no cancel. A drag whose grab
// really went elsewhere ends at the next press.
void ScrollController::mouseUngrabEvent() {}
void ScrollController::touchUngrabEvent() {}

void ScrollController::touchEvent(QTouchEvent *event) { event->setAccepted(handlePointer(event, true)); }

void ScrollController::wheelEvent(QWheelEvent *event) {
    double delta = 0;
    // Pixel deltas, where the device gives them, are used as they are; otherwise 120 units make
    // one step. The sign is turned: an angle of -120 with a step of 60 gives +60, towards the end.
    if (!event->pixelDelta().isNull()) {
        delta = -event->pixelDelta().y();
    } else {
        delta = -event->angleDelta().y() / 120.0 * wheelStep();
    }
    // A step the position does not use is ignored, so that an item further up can take it.
    if (!interactive_ || delta == 0 || !position_ || !position_->pointerScroll(delta)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace veltrin::scrolling
