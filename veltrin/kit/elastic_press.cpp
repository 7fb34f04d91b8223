/*
 * Turns pointer and hover input into spring targets, and the springs' values into one matrix on a
 * content item. Mouse and touch events, received directly or watched on their way to a child, meet
 * in handlePointer, which follows one pointer at a time and starts, leans or ends the press. A
 * change of a spring runs apply, whose setters lead to changed: it updates the transform, emits
 * moved and then calls the followers. Hover regions find the press above them and raise or lower
 * its count of hovers.
 */
#include "veltrin/kit/elastic_press.h"

#include "veltrin/common/logger.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

namespace veltrin::kit {

// The press matrix as the one transform of the content item.
class PressMatrixTransform : public QQuickTransform {
public:
    explicit PressMatrixTransform(QObject *parent) : QQuickTransform(parent) {}
    void applyTo(QMatrix4x4 *matrix) const override {
        if (!identity_) {
            *matrix *= matrix_;
        }
    }
    void set(const QMatrix4x4 &matrix, bool identity) {
        // Two resting states count as equal without comparing matrices, so a control at rest asks
        // for no update.
        if (identity == identity_ && (identity || matrix == matrix_)) {
            return;
        }
        matrix_ = matrix;
        identity_ = identity;
        update();
    }
    const QMatrix4x4 &matrix() const { return matrix_; }
    bool identity() const { return identity_; }

private:
    QMatrix4x4 matrix_;
    bool identity_ = true;
};

namespace {

// Visual children go under the content item, where the transform reaches them; other objects only
// get it as their QObject parent. The list's data pointer is the content item that content() put
// there.
void appendContent(QQmlListProperty<QObject> *list, QObject *object) {
    auto *target = static_cast<QQuickItem *>(list->data);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(target);
    } else {
        object->setParent(target);
    }
}

} // namespace

bool isTouch(const QPointerEvent *event) {
    return event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

// A 200 x 50 surface at the origin with grow 16, lift 1 and no pull has k = 16 / 200 = 0.08, so it
// is drawn 216 x 54, from x = -8 to 208. A pull of 10 along x raises that axis to 1.08 x 1.025 =
// 1.107.
QMatrix4x4 pressMatrix(const QRectF &rect, double lift, QPointF pull, double grow) {
    QMatrix4x4 m;
    // The sides are divisors below; an empty surface gives the identity.
    if (rect.width() <= 0 || rect.height() <= 0) {
        return m;
    }
    const double longest = std::max(rect.width(), rect.height());
    // The cap holds small controls back: with grow 16 and a longest side of 40, 0.4 becomes 0.25
    // and the control reaches 50 px instead of 56.
    const double k = std::min(grow / longest, 0.25);
    const double swell = 1 + lift * k;
    const double sx = swell * (1 + 0.5 * std::abs(pull.x()) / rect.width());
    const double sy = swell * (1 + 0.5 * std::abs(pull.y()) / rect.height());
    const QPointF c = rect.center();
    m(0, 0) = float(sx);
    m(1, 1) = float(sy);
    // The last column keeps the centre fixed under the scale and then moves it: x = c maps to c +
    // pull.
    m(0, 3) = float(c.x() * (1 - sx) + pull.x());
    m(1, 3) = float(c.y() * (1 - sy) + pull.y());
    return m;
}

// ---------------------------------------------------------------- transform

PressTransform::PressTransform(QQuickItem *parent)
    : QQuickItem(parent), content_(new QQuickItem(this)), transform_(new PressMatrixTransform(this)) {
    // The transform sits on the content item, not on this one, so positions mapped into this item
    // do not shift as the press swells and leans.
    QQmlListProperty<QQuickTransform> transforms = content_->transform();
    transforms.append(&transforms, transform_);
}

PressTransform::~PressTransform() = default;

QQmlListProperty<QObject> PressTransform::content() {
    return QQmlListProperty<QObject>(this, content_, &appendContent, nullptr, nullptr, nullptr);
}

void PressTransform::setLift(double lift) {
    if (lift_ != lift) {
        lift_ = lift;
        changed();
    }
}

void PressTransform::setPress(double press) {
    if (press_ != press) {
        press_ = press;
        // The press amount is no part of the matrix, so the transform stays as it is, but moved
        // and the followers still run for those who read the amount.
        changed();
    }
}

void PressTransform::setPull(QPointF pull) {
    if (pull_ != pull) {
        pull_ = pull;
        changed();
    }
}

void PressTransform::setGrow(double grow) {
    if (grow_ != grow) {
        grow_ = grow;
        emit growChanged();
        changed();
    }
}

void PressTransform::setSurfaceRect(const QRectF &rect) {
    if (surfaceRect_ != rect) {
        surfaceRect_ = rect;
        emit growChanged();
        changed();
    }
}

QRectF PressTransform::surface() const {
    return surfaceRect_.isEmpty() ? QRectF(0, 0, width(), height()) : surfaceRect_;
}

QMatrix4x4 PressTransform::deformation() const {
    // The same test for rest stands in changed(); the two must agree, or followers would read
    // another matrix than the one drawn.
    if (width() <= 0 || height() <= 0 || (lift_ == 0 && pull_.isNull())) {
        return {};
    }
    return pressMatrix(surface(), lift_, pull_, grow_);
}

int PressTransform::addDeformationFollower(std::function<void()> follower) {
    // The list is still changed after the log; the walk in progress does not see the new follower,
    // which is first called at the next move. Ids count up and are not reused after a removal.
    if (walking_) {
        commonPrint().log(QStringLiteral("PressTransform: a follower was added while followers were called"),
                          LogLevel::error);
    }
    followers_.emplace_back(nextFollower_, std::move(follower));
    return nextFollower_++;
}

void PressTransform::removeDeformationFollower(int id) {
    if (walking_) {
        commonPrint().log(QStringLiteral("PressTransform: a follower was removed while followers were called"),
                          LogLevel::error);
    }
    const auto it = std::find_if(followers_.begin(), followers_.end(), [id](const auto &f) { return f.first == id; });
    if (it != followers_.end()) {
        followers_.erase(it);
    }
}

void PressTransform::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    content_->setSize(next.size());
    // A mere move of the item leaves the matrix alone, since it is built in the item's own
    // coordinates.
    if (next.size() != previous.size()) {
        changed();
    }
}

void PressTransform::changed() {
    const bool identity = width() <= 0 || height() <= 0 || (lift_ == 0 && pull_.isNull());
    // The transform is set before anyone is told, so listeners to moved and followers find the new
    // matrix in place.
    transform_->set(identity ? QMatrix4x4() : pressMatrix(surface(), lift_, pull_, grow_), identity);
    emit moved();
    // The walk works on a copy: a follower that (wrongly) changes the list
    // is logged, never a crash.
    walking_ = true;
    const auto followers = followers_;
    for (const auto &follower : followers) {
        follower.second();
    }
    walking_ = false;
}

// ---------------------------------------------------------------- press

ElasticPress::ElasticPress(QQuickItem *parent)
    : PressTransform(parent), lift_(this), hover_(this), pullX_(this), pullY_(this) {
    // In this class lift_ is a spring and hides the base's number of the same name; the number is
    // reached through lift() and setLift().
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setFiltersChildMouseEvents(true);
    for (Spring *spring : {&lift_, &hover_, &pullX_, &pullY_}) {
        connect(spring, &Spring::changed, this, &ElasticPress::apply);
    }
    // Connected after apply, so settle runs once the new lift has been passed on. It is what turns
    // a pending release into the way down.
    connect(&lift_, &Spring::changed, this, &ElasticPress::settle);
}

ElasticPress::~ElasticPress() = default;

void ElasticPress::setPressEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        // Hovers are counted while disabled too, so enabling the press under a resting mouse
        // swells it to 0.4 at once. A press already under way is not ended here.
        hover_.springToIfNew(springs::settle, enabled_ && hovers_ > 0 ? 0.4 : 0);
        emit optionsChanged();
    }
}

void ElasticPress::setPullFromEdges(bool edges) {
    if (pullFromEdges_ != edges) {
        pullFromEdges_ = edges;
        emit optionsChanged();
    }
}

void ElasticPress::setMaxPull(double limit) {
    if (maxPull_ != limit) {
        // A new limit takes effect at the next drag, as pullToward reads it each time.
        maxPull_ = limit;
        emit optionsChanged();
    }
}

ElasticPress *ElasticPress::maybeOf(QQuickItem *item) {
    for (QQuickItem *a = item; a; a = a->parentItem()) {
        if (auto *press = qobject_cast<ElasticPress *>(a)) {
            return press;
        }
    }
    return nullptr;
}

QRectF ElasticPress::paintBoundsOf(QQuickItem *box) { return deformedPaintBounds(box); }

std::function<void()> ElasticPress::followPresses(QQuickItem *item, std::function<void()> callback) {
    return followDeformations(item, std::move(callback));
}

// A press driven from outside sets no pointer, so pressed stays false throughout. The enabled test
// stands here only; drag and release work regardless.
void ElasticPress::pressAt(QPointF scenePosition) {
    if (enabled_) {
        swell(mapFromScene(scenePosition));
    }
}

void ElasticPress::drag(QPointF scenePosition) { pullToward(mapFromScene(scenePosition)); }

void ElasticPress::release() { releasePress(); }

void ElasticPress::hover(bool entered) {
    // Regions may overlap, so they are counted and the swell ends with the last one. The floor of
    // 0 keeps a surplus leave from swallowing the next enter.
    hovers_ = std::max(hovers_ + (entered ? 1 : -1), 0);
    hover_.springToIfNew(springs::settle, enabled_ && hovers_ > 0 ? 0.4 : 0);
}

bool ElasticPress::handlePointer(QPointerEvent *event) {
    for (const QEventPoint &point : event->points()) {
        // Device and point id together name a pointer, so a second finger neither moves nor ends
        // the press of the first.
        const PointerKey key{event->pointingDevice(), point.id()};
        const bool tracked = pointer_ && *pointer_ == key;
        switch (point.state()) {
        case QEventPoint::Pressed: {
            // One press can arrive twice, through the child filter and then at this item when the
            // child does not accept it; the second must not start the swell again.
            if (tracked) {
                return true;
            }
            const auto *mouse = dynamic_cast<const QMouseEvent *>(event);
            // Touch has no button and counts as primary. The test matters for events bound for a
            // child, which may accept buttons this item does not.
            const bool primary = !mouse || mouse->button() == Qt::LeftButton;
            if (!enabled_ || pointer_ || !primary) {
                break;
            }
            pointer_ = key;
            emit pressedChanged();
            swell(mapFromScene(point.scenePosition()));
            return true;
        }
        case QEventPoint::Updated:
            if (tracked) {
                pullToward(mapFromScene(point.scenePosition()));
                return true;
            }
            break;
        case QEventPoint::Released:
            if (tracked) {
                releasePress();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// An event outside the press is left unaccepted and can go on to the items below; accepting the
// press is what brings the later moves and the release here.
void ElasticPress::mousePressEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event)); }
void ElasticPress::mouseMoveEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event)); }
void ElasticPress::mouseReleaseEvent(QMouseEvent *event) { event->setAccepted(handlePointer(event)); }

void ElasticPress::mouseUngrabEvent() {
    // After a normal release the pointer is already cleared and this does nothing. The device test
    // keeps a lost mouse grab from ending a touch press; touchUngrabEvent is its counterpart.
    if (pointer_ && pointer_->device->type() != QInputDevice::DeviceType::TouchScreen) {
        releasePress();
    }
}

void ElasticPress::touchEvent(QTouchEvent *event) {
    if (event->type() == QEvent::TouchCancel) {
        touchUngrabEvent();
        return;
    }
    event->setAccepted(handlePointer(event));
}

void ElasticPress::touchUngrabEvent() {
    if (pointer_ && pointer_->device->type() == QInputDevice::DeviceType::TouchScreen) {
        releasePress();
    }
}

bool ElasticPress::childMouseEventFilter(QQuickItem *, QEvent *event) {
    // Watches what goes to the controls inside without taking it from them.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // The result is dropped on purpose, as the filter returns false whatever the event. The
        // cast holds because these types are carried by QMouseEvent and QTouchEvent, both pointer
        // events.
        handlePointer(static_cast<QPointerEvent *>(event));
        break;
    case QEvent::TouchCancel:
        touchUngrabEvent();
        break;
    case QEvent::UngrabMouse: {
        // The control inside lost the pointer it was pressed with (a scroll
        // view took the drag, another item grabbed it): the press ends as a
        // release would, or it would stay swollen with no pointer to lift.
        const auto *pointer = dynamic_cast<const QPointerEvent *>(event);
        // Losing another device's grab leaves the press alone; when the event does not tell the
        // device, the press ends.
        if (pointer_ && (!pointer || !pointer->pointingDevice() || pointer->pointingDevice() == pointer_->device)) {
            releasePress();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void ElasticPress::swell(QPointF local) {
    origin_ = local;
    // Cancels a release still waiting for the swell to finish, so a quick second press is not let
    // down by the first one's release.
    released_ = false;
    lift_.springTo(springs::press, 1);
}

void ElasticPress::pullToward(QPointF local) {
    const QRectF rect = surface();
    // A limit of 0 is a real limit; only negative values choose the automatic one, which is 50 x
    // 0.21875 = 10.9375 for a 200 x 50 surface.
    const double limit = maxPull_ >= 0 ? maxPull_ : std::min(rect.width(), rect.height()) * 0.21875;
    QPointF anchor = origin_;
    if (pullFromEdges_) {
        // Over the surface the nearest point is the pointer itself and the pull is 0; at x = 230
        // on a surface ending at 200 it is 30, before the rubber band. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp requires.
        anchor = QPointF(std::clamp(local.x(), rect.left(), std::max(rect.left(), rect.right())),
                         std::clamp(local.y(), rect.top(), std::max(rect.top(), rect.bottom())));
    }
    const QPointF d = local - anchor;
    pullX_.springTo(springs::track, rubberBand(d.x(), limit));
    pullY_.springTo(springs::track, rubberBand(d.y(), limit));
}

void ElasticPress::releasePress() {
    const bool had = pointer_.has_value();
    pointer_.reset();
    pullX_.springTo(springs::press, 0);
    pullY_.springTo(springs::press, 0);
    released_ = true;
    if (had) {
        emit pressedChanged();
    }
    // The lift may already be at rest at 1, with no further change to run settle, so it is called
    // directly.
    settle();
}

void ElasticPress::settle() {
    const double lift = lift_.value();
    // A tap released at a lift of 0.3 keeps rising to 0.975 before it turns back, which makes
    // short taps visible. NaN would fail the comparison forever, so it counts as arrived.
    if (released_ && (std::isnan(lift) || lift >= 0.975)) {
        // Cleared first, so that changes on the way down do not start the return again.
        released_ = false;
        lift_.springTo(springs::press, 0);
    }
}

void ElasticPress::apply() {
    const double l = lift_.value();
    const double h = hover_.value();
    // Hover fills part of what the press leaves: a hover of 0.4 gives 0.4 at rest, 0.7 at half a
    // press and 1 at a full one. The setters notify one by one, so a listener may see the new lift
    // with the old pull.
    setLift(l + (1 - l) * h);
    // The press amount leaves hover out, so a hovered control does not read as pressed.
    setPress(l);
    setPull(QPointF(pullX_.value(), pullY_.value()));
}

// ---------------------------------------------------------------- hover

ElasticHover::ElasticHover(QQuickItem *parent) : QQuickItem(parent) { setAcceptHoverEvents(true); }

ElasticHover::~ElasticHover() {
    // Without this the press would keep counting a region that is gone and stay swollen. The
    // guarded pointer is null if the press was destroyed first.
    if (pressState_) {
        pressState_->hover(false);
    }
}

void ElasticHover::hoverEnterEvent(QHoverEvent *event) {
    // Left unaccepted, so the region does not claim the hover for itself.
    event->ignore();
    if (!isTouch(event)) {
        enter();
    }
}

void ElasticHover::hoverLeaveEvent(QHoverEvent *event) {
    event->ignore();
    leave();
}

void ElasticHover::setHovered(bool hovered) {
    // The first write turns the region's own hover events off, even when it writes false. Reading
    // hovered back gives false when no press lies above.
    setAcceptHoverEvents(false);
    if (hovered) {
        enter();
    } else {
        leave();
    }
}

void ElasticHover::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // A hidden or moved region may get no leave event, so it lets go here; it does not enter a
    // press above the new parent by itself.
    if (change == ItemParentHasChanged || (change == ItemVisibleHasChanged && !data.boolValue)) {
        leave();
    }
}

void ElasticHover::enter() {
    // A region counts at most once, however many enters arrive. The press found is kept until
    // leave, so the same one is told of both.
    if (pressState_) {
        return;
    }
    pressState_ = ElasticPress::maybeOf(parentItem());
    if (pressState_) {
        pressState_->hover(true);
        emit hoveredChanged();
    }
}

void ElasticHover::leave() {
    if (pressState_) {
        pressState_->hover(false);
        // Cleared before the signal, so a listener already reads hovered as false.
        pressState_ = nullptr;
        emit hoveredChanged();
    }
}

} // namespace veltrin::kit
