/*
 * Holds a live list at its end while its content grows, and turns scrolling into the leftEnd and
 * reachedEnd signals. The physics answers dimension changes, reading the follow flag through a
 * predicate. ScrollToEndBox watches the controller and, through it, the current position. Its
 * signals leave its own flag alone: the owner of `following` reacts, and the new value comes back
 * through setFollowing, which may schedule a jump.
 */
#include "veltrin/scaffold/follow_end.h"

#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>

namespace veltrin::scaffold {

using scrolling::ScrollMetrics;

double FollowEndScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics &old, const ScrollMetrics &now,
                                                              bool scrolling, double velocity) const {
    // The old metrics decide: with pixels at 500 and the extent growing from 500 to 560, the new
    // ones would already say "not at the end". The result here is 560.
    if (follow_ && follow_() && old.hasDimensions && isAtEnd(old)) {
        return now.maxExtent;
    }
    return NextClampingScrollPhysics::adjustPositionForNewDimensions(old, now, scrolling, velocity);
}

void FollowEndPhysics::setFollow(bool follow) {
    if (follow_ != follow) {
        follow_ = follow;
        emit followChanged();
    }
}

std::shared_ptr<const scrolling::ScrollPhysics>
FollowEndPhysics::make(std::shared_ptr<const scrolling::ScrollPhysics> parent) const {
    // The predicate reads the flag as it is when the dimensions change.
    QPointer<const FollowEndPhysics> self = this;
    // The QPointer makes physics that outlive this object read the flag as off.
    return std::make_shared<FollowEndScrollPhysics>([self] { return self && self->follow_; }, std::move(parent));
}

ScrollToEndBox::ScrollToEndBox(QQuickItem *parent) : QQuickItem(parent) {}

void ScrollToEndBox::componentComplete() {
    QQuickItem::componentComplete();
    // Until this is set, setFollowing stores the flag but schedules no jump.
    built_ = true;
}

void ScrollToEndBox::setController(scrolling::ScrollController *controller) {
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        controller_->removeEventFilter(this);
        disconnect(controller_, nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        // Wheel steps reach the controller; the ones toward the start leave.
        controller_->installEventFilter(this);
        connect(controller_, &scrolling::ScrollController::positionChanged, this, &ScrollToEndBox::watchPosition);
    }
    // The signal reports later changes only, so the current position is taken up here; a null
    // controller drops the old one.
    watchPosition();
    emit controllerChanged();
}

void ScrollToEndBox::watchPosition() {
    if (position_) {
        disconnect(position_, nullptr, this, nullptr);
    }
    position_ = controller_ ? controller_->position() : nullptr;
    if (!position_) {
        return;
    }
    // Both baselines come from the new position, so a swap of positions is not mistaken for a drag
    // or an ended scroll.
    lastPixels_ = position_->pixels();
    wasScrolling_ = position_->activity() && position_->activity()->isScrolling();
    connect(position_, &scrolling::ScrollPosition::activityChanged, this, &ScrollToEndBox::activityChanged);
    connect(position_, &scrolling::ScrollPosition::pixelsChanged, this, &ScrollToEndBox::pixelsChanged);
}

void ScrollToEndBox::pixelsChanged() {
    const double pixels = position_->pixels();
    // A user's scroll toward the start leaves the end at once, before the
    // drag ends (also when following is off already).
    if (position_->isDragged() && pixels < lastPixels_) {
        emit leftEnd();
    }
    lastPixels_ = pixels;
}

void ScrollToEndBox::activityChanged() {
    const bool scrolling = position_->activity() && position_->activity()->isScrolling();
    // Passing from one scrolling activity to another is no end; only the change to a resting one
    // counts.
    if (wasScrolling_ && !scrolling) {
        scrollEnded();
    }
    wasScrolling_ = scrolling;
}

void ScrollToEndBox::scrollEnded() {
    if (!position_) {
        return;
    }
    const bool atEnd = FollowEndScrollPhysics::isAtEnd(position_->metrics());
    // A signal goes out only where the flag and the place disagree.
    if (following_ && !atEnd) {
        emit leftEnd();
    } else if (!following_ && atEnd) {
        emit reachedEnd();
    }
}

bool ScrollToEndBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == controller_ && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint d = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        if (d.y() > 0) {
            emit leftEnd();
        }
        // The step lands within this turn of the loop; then it has ended.
        QTimer::singleShot(0, this, &ScrollToEndBox::scrollEnded);
    }
    // The event is only observed; the controller still handles the step.
    return false;
}

void ScrollToEndBox::setFollowing(bool following) {
    if (following_ == following) {
        return;
    }
    following_ = following;
    emit followingChanged();
    if (!following || !built_ || !window()) {
        return;
    }
    // After the frame: the list has its new extents.
    QPointer<ScrollToEndBox> self = this;
    connect(
        window(), &QQuickWindow::afterAnimating, this,
        [self] {
            // Checked again, since following or the position may have gone before the frame came.
            if (!self || !self->following_ || !self->position_) {
                return;
            }
            const ScrollMetrics &m = self->position_->metrics();
            if (!FollowEndScrollPhysics::isAtEnd(m)) {
                self->position_->jumpTo(m.maxExtent);
            }
        },
        Qt::SingleShotConnection);
    // An idle window draws no frame, and the jump would wait.
    window()->update();
}

} // namespace veltrin::scaffold
