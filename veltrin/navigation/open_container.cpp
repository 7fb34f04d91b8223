/*
 * Grows an element into a full page and shrinks it back. Opening pushes a route that measures the
 * element, leaves a placeholder of the same size in its layout and moves the element into the
 * route's own content. On each transition change that content redraws the frame between the
 * measured rectangle and the full area, with progress giving the geometry and fade the cross-over.
 * The element goes home when the route is dismissed, disposed of or dragged back. Opener and route
 * share the element, so closedChildMoved_ records who has it.
 */
#include "veltrin/navigation/open_container.h"

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_host.h"
#include "veltrin/ui/shape_item.h"

#include <cmath>

namespace veltrin::navigation {

namespace {

constexpr int kContainerMs = 300;

// Items made here receive their counterpart as `container`: the closed element gets the
// OpenContainer, the open page gets the route.
QQuickItem *createFrom(QQmlComponent *component, QQuickItem *parent, QObject *container) {
    return createItem(component, parent, {{QStringLiteral("container"), QVariant::fromValue(container)}});
}

// At t = 0 the result is a, at t = 1 it is b; alpha is blended as well.
QColor mix(const QColor &a, const QColor &b, double t) {
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

} // namespace

OpenContainer::OpenContainer(QQuickItem *parent) : QQuickItem(parent) {}

OpenContainer::~OpenContainer() = default;

void OpenContainer::setClosedColor(const QColor &color) {
    closedColor_ = color;
    emit changed();
}

void OpenContainer::setClosedRadius(double radius) {
    closedRadius_ = radius;
    emit changed();
}

void OpenContainer::setClosedComponent(QQmlComponent *component) {
    closedComponent_ = component;
    emit changed();
    // Before completion nothing is built, as componentComplete does that. An element that already
    // exists is kept.
    if (isComponentComplete() && !closedItem_) {
        makeClosedItem();
    }
}

void OpenContainer::setOpenComponent(QQmlComponent *component) {
    openComponent_ = component;
    emit changed();
}

void OpenContainer::componentComplete() {
    QQuickItem::componentComplete();
    makeClosedItem();
}

void OpenContainer::makeClosedItem() {
    if (!closedComponent_ || closedItem_) {
        return;
    }
    closedItem_ = createFrom(closedComponent_, this, this);
    if (closedItem_) {
        closedItem_->setWidth(width());
        connect(closedItem_, &QQuickItem::implicitHeightChanged, this, &OpenContainer::updateImplicitSize);
        connect(closedItem_, &QQuickItem::implicitWidthChanged, this, &OpenContainer::updateImplicitSize);
        emit closedItemChanged();
    }
    updateImplicitSize();
}

// A placeholder outranks the element's own size, so the layout around stays still while the
// element is away. Hidden without a placeholder, the container shrinks to 0 by 0.
void OpenContainer::updateImplicitSize() {
    if (placeholder_) {
        setImplicitSize(placeholder_->width(), placeholder_->height());
    } else if (!shown_ || !closedItem_) {
        setImplicitSize(0, 0);
    } else {
        setImplicitSize(closedItem_->implicitWidth(), closedItem_->implicitHeight());
        // Inside the route the transition sizes the element, so its height is set just while it is
        // at home. An element without an implicit height fills the container.
        if (closedItem_->parentItem() == this) {
            closedItem_->setHeight(closedItem_->implicitHeight() > 0 ? closedItem_->implicitHeight() : height());
        }
    }
}

void OpenContainer::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (closedItem_ && closedItem_->parentItem() == this) {
        closedItem_->setWidth(next.width());
        if (closedItem_->implicitHeight() <= 0) {
            closedItem_->setHeight(next.height());
        }
    }
}

RouteResult *OpenContainer::open() {
    Navigator *navigator = Navigator::of(this);
    // While route_ is set, a second open, such as from a double tap, gets null and pushes nothing.
    if (!navigator || route_) {
        return nullptr;
    }
    auto *route = new OpenContainerRoute(this);
    route_ = route;
    RouteResult *result = navigator->push(route);
    QPointer<OpenContainer> self(this);
    connect(result, &RouteResult::finished, this, [self](const QVariant &value) {
        if (self) {
            emit self->closed(value);
        }
    });
    return result;
}

void OpenContainer::setPlaceholderSize(std::optional<QSizeF> size) {
    if (size == placeholder_) {
        return;
    }
    placeholder_ = size;
    updateImplicitSize();
    emit holdChanged();
}

void OpenContainer::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    // An element standing in the route must stay visible there; takeBackClosedItem applies shown_
    // when it returns.
    if (closedItem_ && closedItem_->parentItem() == this) {
        closedItem_->setVisible(shown);
    }
    updateImplicitSize();
    emit holdChanged();
}

void OpenContainer::takeBackClosedItem() {
    if (closedItem_ && closedItem_->parentItem() != this) {
        // Position, scale and width may have been changed by the stay in the route, so they are
        // put back to what the container expects.
        closedItem_->setParentItem(this);
        closedItem_->setPosition(QPointF(0, 0));
        closedItem_->setScale(1);
        closedItem_->setWidth(width());
    }
    if (closedItem_) {
        closedItem_->setVisible(shown_);
    }
    updateImplicitSize();
}

// ---------------------------------------------------------------------------

ContainerTransition::ContainerTransition(OpenContainerRoute *route, QQuickItem *parent)
    : QQuickItem(parent), route_(route), fill_(new SuperellipseShape(this)), frame_(new QQuickItem(this)),
      closedSlot_(new QQuickItem(frame_)), openSlot_(new QQuickItem(frame_)) {
    // The element inside the route is only drawn: no input, no focus.
    closedSlot_->setEnabled(false);
    // The slot scales from its top left corner so that it stays aligned with the frame's origin.
    closedSlot_->setTransformOrigin(QQuickItem::TopLeft);
    openSlot_->setZ(1);
}

void ContainerTransition::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    // The page is laid out at full size throughout and merely clipped by the frame, so it does not
    // lay itself out again at each step of the growth.
    openSlot_->setSize(next.size());
    for (QQuickItem *child : openSlot_->childItems()) {
        child->setSize(next.size());
    }
    apply();
}

void ContainerTransition::apply() {
    const QRectF full(0, 0, width(), height());
    Navigator *navigator = route_->navigator();
    const QColor page = navigator ? navigator->pageColor() : QColor(Qt::white);
    const QColor canvas = navigator ? navigator->canvasColor() : page;
    // A settled page needs no clip, radius or element. Everything the moving branch changes for
    // the page is put back here, since this may be the last call for a long time.
    if (route_->settled()) {
        frameRect_ = full;
        fill_->setPosition(QPointF(0, 0));
        fill_->setSize(full.size());
        fill_->setRadius(0);
        fill_->setColor(canvas);
        frame_->setClip(false);
        frame_->setPosition(QPointF(0, 0));
        frame_->setSize(full.size());
        closedSlot_->setVisible(false);
        openSlot_->setOpacity(1);
        openSlot_->setEnabled(true);
        return;
    }
    const double p = route_->progress();
    const double f = route_->fade();
    // Without a measurement the frame starts at the full area, leaving just the fade.
    const QRectF from = route_->closedRect().value_or(full);
    // From (20, 100, 300 x 80) to (0, 0, 400 x 800), p = 0.5 gives (10, 50, 350 x 440).
    frameRect_ =
        QRectF(from.x() + (full.x() - from.x()) * p, from.y() + (full.y() - from.y()) * p,
               from.width() + (full.width() - from.width()) * p, from.height() + (full.height() - from.height()) * p);
    fill_->setPosition(frameRect_.topLeft());
    fill_->setSize(frameRect_.size());
    fill_->setRadius(route_->closedRadius() * (1 - p));
    fill_->setColor(mix(route_->closedColor().isValid() ? route_->closedColor() : page, page, f));
    frame_->setClip(true);
    frame_->setPosition(frameRect_.topLeft());
    frame_->setSize(frameRect_.size());
    const std::optional<QRectF> closed = route_->closedRect();
    // A width of 0 would divide by zero in the scale below, so such an element is not drawn.
    const bool transformed = closed && closed->width() > 0;
    closedSlot_->setVisible(route_->closedChildMoved() && transformed);
    if (closed) {
        closedSlot_->setSize(closed->size());
        for (QQuickItem *child : closedSlot_->childItems()) {
            child->setSize(closed->size());
        }
    }
    closedSlot_->setPosition(QPointF(0, 0));
    // The element keeps its measured size and is scaled to the frame's width: a frame of 350 over
    // an element of 300 gives about 1.17.
    closedSlot_->setScale(transformed ? frameRect_.width() / closed->width() : 1);
    openSlot_->setPosition(QPointF(0, 0));
    openSlot_->setOpacity(f);
    // Taps reach none of the page's content before it shows.
    openSlot_->setEnabled(f > 0);
}

// ---------------------------------------------------------------------------

OpenContainerRoute::OpenContainerRoute(OpenContainer *opener, QObject *parent)
    : Route(Modal, parent), opener_(opener), closedColor_(opener->closedColor()),
      closedRadius_(opener->closedRadius()) {
    withDragBack();
    withDeferredPush();
    animation()->setDurations(kContainerMs, kContainerMs);
    connect(animation(), &RouteAnimation::statusChanged, this, &OpenContainerRoute::statusChanged);
}

// Copied from the opener when the route was made, so it holds even after the opener is gone.
QColor OpenContainerRoute::closedColor() const { return closedColor_; }

void OpenContainerRoute::install(Navigator *navigator) {
    Route::install(navigator);
    transition_ = new ContainerTransition(this);
    setContentItem(transition_);
    connect(this, &Route::transitionChanged, transition_, &ContainerTransition::apply);
    if (opener_ && opener_->openComponent()) {
        if (QQuickItem *page = createFrom(opener_->openComponent(), transition_->openSlot(), this)) {
            page->setSize(transition_->size());
        }
    }
    transition_->apply();
}

void OpenContainerRoute::didPush() {
    // Measured before the base class starts the push, so that the closed rectangle is known from
    // the beginning.
    takeMeasurements();
    Route::didPush();
}

void OpenContainerRoute::didPop(const QVariant &result) {
    // A drag back has already returned the element and slides the page away, so there is no
    // rectangle to shrink to.
    if (!draggingBack()) {
        // The element may have moved while the page was open.
        afterFrame(navigator() ? navigator()->window() : nullptr, this, [this] {
            takeMeasurements();
            if (transition_) {
                transition_->apply();
            }
        });
    }
    Route::didPop(result);
}

void OpenContainerRoute::dispose() {
    // A route that ran to Dismissed has already given everything back, and both blocks are
    // skipped. They serve a route taken off earlier, whose element must leave the slot before the
    // transition is let go.
    if (opener_ && closedChildMoved_) {
        opener_->takeBackClosedItem();
        closedChildMoved_ = false;
    }
    if (opener_ && (opener_->holdsPlace() || !opener_->shown())) {
        QPointer<OpenContainer> opener = opener_;
        afterFrame(opener->window(), opener, [opener] {
            opener->setPlaceholderSize(std::nullopt);
            opener->setShown(true);
            opener->takeBackClosedItem();
        });
    }
    transition_ = nullptr;
    Route::dispose();
}

void OpenContainerRoute::takeMeasurements() {
    Navigator *nav = navigator();
    if (!nav || !opener_ || !opener_->window()) {
        return;
    }
    // Measured in the navigator's coordinates, in which the transition draws. The placeholder
    // takes the same size before the element leaves, so its neighbours do not shift.
    closedRect_ = opener_->mapRectToItem(nav, QRectF(0, 0, opener_->width(), opener_->height()));
    opener_->setPlaceholderSize(closedRect_->size());
    moveClosedChildIn();
}

void OpenContainerRoute::moveClosedChildIn() {
    // Set even when there is no element to move: it also says that the opener's place is held by
    // the placeholder.
    closedChildMoved_ = true;
    if (transition_ && opener_ && opener_->closedItem()) {
        QQuickItem *item = opener_->closedItem();
        item->setParentItem(transition_->closedSlot());
        item->setPosition(QPointF(0, 0));
        item->setVisible(true);
    }
    if (transition_) {
        transition_->apply();
    }
}

// Undoes takeMeasurements: the placeholder goes, the opener is shown and the element returns. With
// the opener gone there is nothing to undo.
void OpenContainerRoute::returnClosedChild() {
    if (!opener_) {
        return;
    }
    opener_->setPlaceholderSize(std::nullopt);
    opener_->setShown(true);
    opener_->takeBackClosedItem();
    closedChildMoved_ = false;
    if (transition_) {
        transition_->apply();
    }
}

void OpenContainerRoute::statusChanged() {
    statuses_[0] = statuses_[1];
    statuses_[1] = animation()->status();
    ++seen_;
    // Reached when a drag back returned the element and was then given up: the page is settled
    // again, so the opener hides. After a normal opening the element is still in the route and the
    // placeholder does the work.
    if (statuses_[1] == RouteAnimation::Completed && !closedChildMoved_ && opener_) {
        opener_->setShown(false);
    } else if (statuses_[1] == RouteAnimation::Dismissed) {
        returnClosedChild();
    }
}

// During a drag the opener's page shows beneath, so the element has to be back in its place from
// the start.
void OpenContainerRoute::dragBackStarted() { returnClosedChild(); }

bool OpenContainerRoute::transitionWasInterrupted() const {
    const auto running = [](RouteAnimation::Status s) {
        return s == RouteAnimation::Forward || s == RouteAnimation::Reverse;
    };
    // Forward followed directly by Reverse means the page was closed before it had finished
    // opening. Forward, Completed, Reverse is an ordinary close. Both entries hold real statuses
    // only after two changes.
    return seen_ >= 2 && running(statuses_[0]) && running(statuses_[1]);
}

// An interrupted opening does not count as closing, so progress and fade keep the opening curves
// on the way back. The same value then gives the same picture, and the frame does not jump at the
// turn.
bool OpenContainerRoute::closing() const {
    return animation()->status() == RouteAnimation::Reverse && !transitionWasInterrupted();
}

bool OpenContainerRoute::settled() const {
    return animation()->status() == RouteAnimation::Completed || draggingBack();
}

double OpenContainerRoute::progress() const {
    const double v = animation()->value();
    // The ends are returned as they are, so the frame meets both rectangles exactly.
    if (v == 0 || v == 1) {
        return v;
    }
    return closing() ? curves::standardFlipped(v) : curves::standard(v);
}

double OpenContainerRoute::fade() const {
    if (settled()) {
        return 1;
    }
    const double v = animation()->value();
    // Opening, the page fades in while v goes from 0.2 to 0.4, with 0.3 giving 0.5. Closing, v
    // falls, and the page fades out between 0.8 and 0.6, with 0.7 giving 0.5. Values outside are
    // clamped to 0 or 1.
    const double f = closing() ? (v - 0.6) / 0.2 : (v - 0.2) / 0.2;
    return std::isnan(f) ? 1 : std::clamp(f, 0.0, 1.0);
}

TransitionFrame OpenContainerRoute::frame(const TransitionInputs &in) const {
    // The transform itself is drawn by the content; a drag back slides the
    // settled page like any page.
    TransitionFrame f;
    f.outerX = dragBackSlide(in);
    // A closing page takes no input, except under a drag, which has to go on receiving the
    // pointer.
    f.takesInput = in.animation.status != RouteAnimation::Reverse || in.draggingBack;
    return f;
}

void OpenContainerRoute::closeContainer(const QVariant &returnValue) {
    if (navigator()) {
        // Does nothing when another route stands on top, as popRoute accepts just the current one.
        navigator()->popRoute(this, returnValue);
    }
}

} // namespace veltrin::navigation
