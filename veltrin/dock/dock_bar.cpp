/*
 * Runs a navigation bar whose lens slides between destinations on springs. Mouse and touch events
 * become pointerDown, pointerMove and pointerEnd for one tracked pointer, which set spring targets
 * through press, slide, fling and release; spring changes then emit the signals that drawing code
 * listens to. Positions are counted in items, with whole numbers at item centres, and dockLayout
 * ties them to pixels. The bar does not change its own selection: it emits selected and waits for
 * setSelectedIndex. LensTint reads the same spring values to work out how the lens crosses one
 * item.
 */
#include "veltrin/dock/dock_bar.h"

#include "veltrin/kit/elastic_press.h"
#include "veltrin/ui/paint_deformer.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlEngine>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

namespace veltrin::dock {

using kit::rubberBand;
namespace springs = kit::springs;

namespace dockSprings {
// Used when the lens jumps to an item: on press, on release and after a change of selection or
// count.
SpringDescription travel() { return SpringDescription::withDurationAndBounce(0.4, 0.15); }
// Used while dragging, where each move sets a new target and the lens has to keep up with the
// pointer.
SpringDescription follow() { return {1, 1024, 57.6}; }
SpringDescription hover() { return SpringDescription::withDurationAndBounce(0.26, 0.18); }
SpringDescription lift() { return SpringDescription::withDurationAndBounce(0.25); }
SpringDescription jelly() { return {1, 100, 8}; }
SpringDescription glowIn() { return SpringDescription::withDurationAndBounce(0.1); }
SpringDescription glowOut() { return SpringDescription::withDurationAndBounce(0.5); }
} // namespace dockSprings

// Returns inset, lens width and step so that the lens at the first item starts at 0 and at the
// last one ends at contentWidth. A width of 408 with 4 items gives {4, 108, 100}.
DockLayout dockLayout(double contentWidth, int count) {
    const double w = contentWidth;
    if (count <= 1) {
        return {4, w, w - 8};
    }
    const double s = (w - 8) / count;
    if (s + 8 >= 84) {
        return {4, s + 8, s};
    }
    // Items too narrow for an 84 wide lens get closer steps instead. A width of 308 with 5 items
    // gives lens 84, step 56 and inset 14. Below 84 the lens takes the whole width and the step is
    // 0, which callers that divide by it must check.
    const double lens = std::min(w, 84.0);
    const double step = (w - lens) / (count - 1);
    return {(lens - step) / 2, lens, step};
}

QRectF lensRect(double itemHeight, double lift, double itemWidth, double position, double jelly, double lensWidth) {
    const double w = (lensWidth + 16 * lift) * (1 + jelly);
    const double h = (itemHeight + 16 * lift) * (1 - 1.4 * jelly);
    const double left = (position + 0.5) * itemWidth - w / 2;
    const double top = (itemHeight - h) / 2;
    return {left, top, w, h};
}

// The lens is trimmed by 4 on the left and right, and touching edges do not count. A resting lens
// from -4 to 104 over an item from 0 to 100 therefore leaves its neighbour at 100 untouched.
bool lensOverlaps(const QRectF &lens, const QRectF &rect) {
    return !(lens.right() - 4 <= rect.left() || rect.right() <= lens.left() + 4 || lens.bottom() <= rect.top() ||
             rect.bottom() <= lens.top());
}

bool hitSlopContains(QSizeF size, QPointF point) {
    // Without this test the 8 wide margin would make an empty bar react to pointers.
    if (size.width() <= 0 || size.height() <= 0) {
        return false;
    }
    return QRectF(QPointF(), size).adjusted(-8, -8, 8, 8).contains(point);
}

void selectionClick() {}

// ---------------------------------------------------------------- bar

FloatingNavigationBar::FloatingNavigationBar(QQuickItem *parent)
    : QQuickItem(parent), lens_(this), lift_(this), swell_(this), stretch_(this), jelly_(this, 0, 0.003), glow_(this),
      glowSpread_(this) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    // The jelly target and the lift are updated before motionChanged, so listeners read values
    // that belong to this lens step.
    connect(&lens_, &Spring::changed, this, [this] {
        wobble();
        dropLift();
        emit motionChanged();
    });
    connect(&lift_, &Spring::changed, this, [this] {
        dropLift();
        noteLift();
        emit motionChanged();
    });
    connect(&jelly_, &Spring::changed, this, &FloatingNavigationBar::motionChanged);
    // Swell and stretch deform the bar as a whole and have their own signal, apart from the motion
    // of the lens.
    connect(&swell_, &Spring::changed, this, &FloatingNavigationBar::barMotionChanged);
    connect(&stretch_, &Spring::changed, this, &FloatingNavigationBar::barMotionChanged);
    connect(&glow_, &Spring::changed, this, &FloatingNavigationBar::shine);
    connect(&glowSpread_, &Spring::changed, this, &FloatingNavigationBar::shine);
}

FloatingNavigationBar::~FloatingNavigationBar() = default;

void FloatingNavigationBar::setCount(int count) {
    count = std::max(count, 0);
    if (count_ != count) {
        count_ = count;
        // A press on a destination that went away points at the last one.
        if (pressedIndex_ && *pressedIndex_ > lastIndex()) {
            setPressedIndex(count_ > 0 ? std::optional<int>(lastIndex()) : std::nullopt);
        }
        // The layout is renewed before countChanged so that its listeners see the new step; the
        // lens is given its new target last.
        relayout();
        emit countChanged();
        parentUpdated();
    }
}

// The index is stored as given, even out of range; the lens goes by clampedSelected instead.
void FloatingNavigationBar::setSelectedIndex(int index) {
    if (selectedIndex_ != index) {
        selectedIndex_ = index;
        emit selectedIndexChanged();
        parentUpdated();
    }
}

void FloatingNavigationBar::setRightToLeft(bool rtl) {
    if (rightToLeft_ != rtl) {
        rightToLeft_ = rtl;
        emit layoutChanged();
    }
}

void FloatingNavigationBar::componentComplete() {
    QQuickItem::componentComplete();
    // The reader of the glass scope (made here: one made in the constructor
    // is not the one QML finds).
    auto *scope =
        qobject_cast<glass::LiquidGlassScope *>(qmlAttachedPropertiesObject<glass::LiquidGlassScope>(this, true));
    glassScope_ = scope;
    if (scope) {
        connect(scope, &glass::LiquidGlassScope::scopeChanged, this, &FloatingNavigationBar::glassChanged);
        emit glassChanged();
    }
    syncParallax();
    // The lens starts on the selected item without travelling there. Earlier property changes
    // moved nothing, because parentUpdated returns until the component is complete.
    lens_.jumpTo(clampedSelected());
}

void FloatingNavigationBar::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        relayout();
        emit motionChanged();
    }
}

void FloatingNavigationBar::relayout() {
    // The content lies 4 inside the bar on each side, hence the 8 here and in lensRectInContent.
    layout_ = dockLayout(width() - 8, count_);
    emit layoutChanged();
}

void FloatingNavigationBar::parentUpdated() {
    if (!isComponentComplete()) {
        return;
    }
    syncParallax();
    leanContent();
    // During a press the lens belongs to the pointer; release then sends it to the right place.
    if (!pressedIndex_) {
        lens_.springToIfNew(dockSprings::travel(), lensRest());
    }
}

bool FloatingNavigationBar::glass() const {
    const auto *scope = qobject_cast<const glass::LiquidGlassScope *>(glassScope_.data());
    return scope && scope->dockOf();
}

bool FloatingNavigationBar::glassLens() const {
    const auto *scope = qobject_cast<const glass::LiquidGlassScope *>(glassScope_.data());
    return scope && scope->dockOf() && scope->qualityOf() == glass::LiquidGlassQuality::Ultra;
}

// The result is relative to the content, not the bar, and is not mirrored for right-to-left.
QRectF FloatingNavigationBar::lensRectInContent() const {
    if (count_ == 0) {
        return {};
    }
    return lensRect(height() - 8, lift_.value(), layout_.step, lens_.value(), jelly_.value(), layout_.lensWidth)
        .translated(layout_.inset, 0);
}

// An index without a spring gives 0. This happens while countChanged is being handled, since new
// springs are made just after it.
double FloatingNavigationBar::parallax(int index) const {
    return index >= 0 && size_t(index) < parallax_.size() ? parallax_[size_t(index)]->value() : 0;
}

int FloatingNavigationBar::indexAt(double position) const {
    return std::clamp(int(std::round(position)), 0, lastIndex());
}

// Takes a fifth of the offset from the nearest item: 2.4 becomes 2.08, so the lens leans toward
// the pointer but stays on its item.
double FloatingNavigationBar::leanAt(double position) const {
    const int i = indexAt(position);
    return i + 0.2 * (position - i);
}

double FloatingNavigationBar::lensRest() const {
    if (hoverPosition_ && indexAt(*hoverPosition_) == clampedSelected()) {
        return leanAt(*hoverPosition_);
    }
    return clampedSelected();
}

// The inverse of the lens centre in lensRect. With layout {4, 108, 100}, x = 258 gives (258 - 4 -
// 4) / 100 - 0.5 = 2. Beyond the centre of the first or last item the excess goes through
// rubberBand, so the lens resists being pulled off the end.
double FloatingNavigationBar::positionAt(QPointF point) const {
    if (layout_.step <= 0) {
        return 0;
    }
    const double x = rightToLeft_ ? width() - point.x() : point.x();
    const double p = (x - 4 - layout_.inset) / layout_.step - 0.5;
    if (p < 0) {
        return rubberBand(p, 0.35);
    }
    if (p > lastIndex()) {
        return lastIndex() + rubberBand(p - lastIndex(), 0.35);
    }
    return p;
}

double FloatingNavigationBar::maxLabelWidth(const QStringList &labels, const QFont &font) const {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &label : labels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    return widest;
}

bool FloatingNavigationBar::contains(const QPointF &point) const { return hitSlopContains(size(), point); }

// ---------------------------------------------------------------- pointers

void FloatingNavigationBar::mousePressEvent(QMouseEvent *event) {
    // A press during another one is refused, so the first pointer keeps the bar.
    if (event->button() != Qt::LeftButton || pointer_) {
        event->ignore();
        return;
    }
    const QEventPoint &point = event->points().first();
    pointerDown({event->pointingDevice(), point.id()}, localOf(event->scenePosition()), event->timestamp());
    event->accept();
}

void FloatingNavigationBar::mouseMoveEvent(QMouseEvent *event) {
    if (pointer_ && pointer_->device == event->pointingDevice()) {
        pointerMove(localOf(event->scenePosition()), event->timestamp());
    }
}

void FloatingNavigationBar::mouseReleaseEvent(QMouseEvent *event) {
    if (pointer_ && pointer_->device == event->pointingDevice() && event->button() == Qt::LeftButton) {
        if (tracker_) {
            // The last sample goes in before pointerEnd, which reads the velocity for the fling.
            tracker_->add(event->timestamp(), localOf(event->scenePosition()).x());
        }
        pointerEnd(true, localOf(event->scenePosition()));
    }
}

void FloatingNavigationBar::mouseUngrabEvent() {
    // After a normal release pointer_ is already empty and this does nothing; otherwise the press
    // was taken away and ends without a selection. Touch has its own ungrab handler.
    if (pointer_ && pointer_->device->type() != QInputDevice::DeviceType::TouchScreen) {
        pointerEnd(false, glowCenter_);
    }
}

void FloatingNavigationBar::touchEvent(QTouchEvent *event) {
    if (event->type() == QEvent::TouchCancel) {
        if (pointer_) {
            pointerEnd(false, glowCenter_);
        }
        return;
    }
    bool mine = false;
    for (const QEventPoint &point : event->points()) {
        const PointerKey key{event->pointingDevice(), point.id()};
        const bool tracked = pointer_ && *pointer_ == key;
        const QPointF local = localOf(point.scenePosition());
        if (point.state() == QEventPoint::Pressed && !pointer_) {
            pointerDown(key, local, event->timestamp());
            mine = true;
        } else if (tracked && point.state() == QEventPoint::Updated) {
            pointerMove(local, event->timestamp());
            mine = true;
        } else if (tracked && point.state() == QEventPoint::Released) {
            pointerEnd(true, local);
            mine = true;
        } else if (tracked) {
            // A tracked finger that did not move still claims the event.
            mine = true;
        }
    }
    event->setAccepted(mine);
}

void FloatingNavigationBar::touchUngrabEvent() {
    if (pointer_ && pointer_->device->type() == QInputDevice::DeviceType::TouchScreen) {
        pointerEnd(false, glowCenter_);
    }
}

// Hover only for pointers that are not touch. On its frames the window
// repeats the last pointer position as a hover from the mouse, also for a
// finger: while a finger holds the bar a hover is that echo, not a mouse.
bool FloatingNavigationBar::realHover(const QHoverEvent *event) {
    if (kit::isTouch(event)) {
        return false;
    }
    if (pointer_ && pointer_->device->type() == QInputDevice::DeviceType::TouchScreen) {
        return false;
    }
    return true;
}
void FloatingNavigationBar::hoverEnterEvent(QHoverEvent *event) {
    if (realHover(event)) {
        handleHover(localOf(event->scenePosition()));
    }
}
void FloatingNavigationBar::hoverMoveEvent(QHoverEvent *event) {
    if (realHover(event)) {
        handleHover(localOf(event->scenePosition()));
    }
}

QPointF FloatingNavigationBar::localOf(QPointF scenePosition) const {
    // The bar stands inside its own press transform: positions are taken
    // as if it were not swollen or stretched (the pointer picks the item
    // under it in the bar's layout, and a finger held still does not move).
    for (QQuickItem *a = parentItem(); a; a = a->parentItem()) {
        PaintDeformer *deformer = deformerOf(a);
        QQuickItem *deformed = deformer ? deformer->deformedItem() : nullptr;
        if (!deformed) {
            continue;
        }
        const QPointF inDeformer = a->mapFromScene(scenePosition);
        // From the deformer to the bar without the deformation: the deformed
        // item's position, then the plain steps from it down to the bar.
        const QPointF barInDeformed = mapToItem(deformed, QPointF());
        return inDeformer - deformed->position() - barInDeformed;
    }
    return mapFromScene(scenePosition);
}
void FloatingNavigationBar::hoverLeaveEvent(QHoverEvent *event) {
    if (!kit::isTouch(event)) {
        handleExit();
    }
}

void FloatingNavigationBar::pointerDown(const PointerKey &key, QPointF local, quint64 timestamp) {
    pointer_ = key;
    tracker_.emplace();
    tracker_->add(timestamp, local.x());
    // Hover ends with the press, so the contents lean back before the lens sets off.
    setHoverPosition(std::nullopt);
    swell_.springTo(springs::press, 1);
    glowCenter_ = local;
    // The glow starts tight each time, even if the last one is still spreading.
    glowSpread_.jumpTo(0);
    glow_.springTo(dockSprings::glowIn(), 1);
    press(local);
}

void FloatingNavigationBar::pointerMove(QPointF local, quint64 timestamp) {
    if (tracker_) {
        tracker_->add(timestamp, local.x());
    }
    glowCenter_ = local;
    // The glow centre is not a spring, so its change has to be announced here.
    shine();
    slide(local);
}

void FloatingNavigationBar::pointerEnd(bool up, QPointF local) {
    // Cleared first, because dropLift, trackHover and settleSwell do nothing while a pointer is
    // held.
    pointer_.reset();
    const std::optional<ui::VelocityTracker> tracker = std::move(tracker_);
    tracker_.reset();
    if (up && tracker) {
        // The fling comes before release since it may move pressedIndex_, which release then
        // commits.
        fling(tracker->velocity());
    }
    release(up);
    glow_.springTo(dockSprings::glowOut(), 0);
    glowSpread_.springTo(dockSprings::glowOut(), 1);
    stretch_.springTo(springs::press, 0);
    // hoverAt_ is set only by real hovers, so a finger leaves no hover behind when it lifts.
    if (hoverAt_) {
        hoverAt_ = local;
        trackHover();
    }
    settleSwell(springs::press);
}

void FloatingNavigationBar::press(QPointF local) {
    if (count_ == 0) {
        return;
    }
    setPressedIndex(indexAt(positionAt(local)));
    downX_ = local.x();
    dragging_ = false;
    released_ = false;
    lift_.springTo(dockSprings::lift(), 1);
    lens_.springTo(dockSprings::travel(), *pressedIndex_);
}

void FloatingNavigationBar::slide(QPointF local) {
    if (!pressedIndex_) {
        return;
    }
    if (!dragging_) {
        // Moves under 18 count as a tap. Once passed, the threshold is not tested again, so
        // dragging back to the start keeps dragging.
        if (std::abs(local.x() - downX_) < 18) {
            return;
        }
        dragging_ = true;
    }
    const double clampedX = std::clamp(local.x(), 0.0, std::max(0.0, width()));
    // Only the distance past the bar's edges stretches it: at width 400, x = 430 passes on 30, and
    // x = 200 passes on 0.
    stretch_.springTo(springs::track, rubberBand(local.x() - clampedX, 0.21875 * std::min(width(), height())));
    const double p = positionAt(local);
    lens_.springTo(dockSprings::follow(), p);
    if (indexAt(p) != *pressedIndex_) {
        selectionClick();
        setPressedIndex(indexAt(p));
    }
}

void FloatingNavigationBar::fling(double velocity) {
    if (!dragging_ || !pressedIndex_ || layout_.step <= 0) {
        return;
    }
    const int k = *pressedIndex_;
    const double d = rightToLeft_ ? -1 : 1;
    // Looks a little ahead of the lens target, which is used because the lens itself trails the
    // pointer. With step 100, target 1.3 and velocity 600 this is 1.3 + 0.6 = 1.9, so item 2.
    int q = int(std::round(lens_.target() + velocity / layout_.step * d * 0.1));
    // However fast the fling, it reaches at most the neighbour of the pressed item; the second
    // clamp keeps that inside the bar.
    q = std::clamp(q, k - 1, k + 1);
    q = std::clamp(q, 0, lastIndex());
    if (q != k) {
        selectionClick();
        setPressedIndex(q);
    }
}

void FloatingNavigationBar::release(bool commit) {
    if (!pressedIndex_) {
        return;
    }
    const int k = *pressedIndex_;
    // Cleared before selected is emitted, so a handler that calls setSelectedIndex can steer the
    // lens again.
    setPressedIndex(std::nullopt);
    dragging_ = false;
    released_ = true;
    lens_.springTo(dockSprings::travel(), commit ? k : clampedSelected());
    // If the lens is already at its target and fully lifted, no further spring change may come to
    // lower it.
    dropLift();
    if (commit && k != selectedIndex_) {
        emit selected(k);
    }
}

// Lowers the lens once after a release, when it has both risen to 0.975 and come within 0.04 of
// its target. A quick tap thus still shows the whole rise. Clearing released_ keeps later spring
// changes from starting the descent again.
void FloatingNavigationBar::dropLift() {
    if (released_ && !pointer_ && lift_.value() >= 0.975 && std::abs(lens_.target() - lens_.value()) <= 0.04) {
        released_ = false;
        lift_.springTo(dockSprings::lift(), 0);
    }
}

void FloatingNavigationBar::noteLift() {
    const bool lifted = lift_.value() > 0;
    if (lifted != lifted_) {
        lifted_ = lifted;
        emit liftedChanged();
    }
}

// Speed widens the lens and braking narrows it. At velocity 3 without braking the target is 0.2 x
// tanh(1), about 0.15; near standstill with a braking of 25 it is about -0.11. It stays between
// -0.15 and 0.2, and is 0 when the lens rests.
void FloatingNavigationBar::wobble() {
    const double v = lens_.velocity();
    const double a = lens_.acceleration();
    const double sign = v > 0 ? 1 : (v < 0 ? -1 : 0);
    const double braking = std::max(-a * sign, 0.0);
    const double target = 0.2 * std::tanh(std::abs(v) / 3) - 0.15 * std::tanh(braking / 25);
    if (target != jelly_.target()) {
        jelly_.springTo(dockSprings::jelly(), target);
    }
}

glass::LiquidGlassGlow FloatingNavigationBar::glow() const {
    glass::LiquidGlassGlow glow;
    glow.center = glowCenter_;
    // While fading out the glow spreads from 28 to 112. Strength goes with the square, so a
    // half-faded glow has a quarter of its strength.
    glow.radius = 28 * (1 + 3 * glowSpread_.value());
    glow.strength = 0.06 * glow_.value() * glow_.value();
    glow.bias = 0.7;
    return glow;
}

void FloatingNavigationBar::shine() { emit glowChanged(); }

void FloatingNavigationBar::handleHover(QPointF local) {
    // Stored even during a press, so that pointerEnd can take up the hover again.
    hoverAt_ = local;
    trackHover();
    settleSwell(springs::settle);
}

void FloatingNavigationBar::handleExit() {
    hoverAt_.reset();
    setHoverPosition(std::nullopt);
    leanLens();
    settleSwell(springs::settle);
}

void FloatingNavigationBar::trackHover() {
    if (hoverAt_ && !pointer_ && count_ > 0) {
        // The hover position must be set before leanLens, as lensRest reads it.
        setHoverPosition(positionAt(*hoverAt_));
        leanLens();
    }
}

void FloatingNavigationBar::leanLens() {
    // The lens leans only while it rests on or heads for the selected item; one sent elsewhere is
    // not pulled back.
    if (!pressedIndex_ && indexAt(lens_.target()) == clampedSelected()) {
        lens_.springToIfNew(dockSprings::hover(), lensRest());
    }
}

void FloatingNavigationBar::settleSwell(const SpringDescription &spring) {
    const double target = hoverAt_ ? 0.4 : 0;
    // The swell is 1 when pressed, 0.4 when hovered and otherwise 0. Comparing targets keeps every
    // hover move from restarting the spring.
    if (!pointer_ && swell_.target() != target) {
        swell_.springTo(spring, target);
    }
}

void FloatingNavigationBar::leanContent() {
    for (size_t i = 0; i < parallax_.size(); ++i) {
        const double b = hoverPosition_ ? *hoverPosition_ - double(i) : 0;
        // Only items within half a step of the pointer lean. At hover position 2.4 item 2 gets
        // 0.04 and item 1, at 1.4 away, gets 0. The unit is the item's width.
        const double target = std::abs(b) > 0.5 ? 0 : 0.1 * b;
        parallax_[i]->springToIfNew(dockSprings::hover(), target);
    }
}

void FloatingNavigationBar::syncParallax() {
    while (parallax_.size() > size_t(count_)) {
        parallax_.pop_back();
    }
    while (parallax_.size() < size_t(count_)) {
        // Springs are added and removed only at the end, so the index captured here stays right
        // for the spring's whole life.
        const int index = int(parallax_.size());
        auto spring = std::make_unique<Spring>(this);
        connect(spring.get(), &Spring::changed, this, [this, index] { emit parallaxChanged(index); });
        parallax_.push_back(std::move(spring));
    }
}

void FloatingNavigationBar::setHoverPosition(std::optional<double> position) {
    if (hoverPosition_ != position) {
        hoverPosition_ = position;
        leanContent();
    }
}

void FloatingNavigationBar::setPressedIndex(std::optional<int> index) {
    if (pressedIndex_ != index) {
        pressedIndex_ = index;
        emit pressedIndexChanged();
    }
}

// ---------------------------------------------------------------- lens tint

LensTint::LensTint(QQuickItem *parent) : QQuickItem(parent) {}

void LensTint::setBar(FloatingNavigationBar *bar) {
    if (bar_ == bar) {
        return;
    }
    // Connections to the former bar are cut first; otherwise its motion would keep triggering
    // recompute.
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    bar_ = bar;
    if (bar) {
        connections_ << connect(bar, &FloatingNavigationBar::motionChanged, this, &LensTint::recompute)
                     << connect(bar, &FloatingNavigationBar::layoutChanged, this, &LensTint::recompute)
                     << connect(bar, &FloatingNavigationBar::parallaxChanged, this, [this](int i) {
                            if (i == index_) {
                                recompute();
                            }
                        });
    }
    emit barChanged();
    recompute();
}

void LensTint::setIndex(int index) {
    if (index_ != index) {
        index_ = index;
        emit barChanged();
        recompute();
    }
}

void LensTint::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    recompute();
}

// Works in the item's own coordinates and expects the item to be one step wide, or its lens
// departs from the bar's. Without a bar, size or items the values fall back to an empty lens and
// no overlap.
void LensTint::recompute() {
    QRectF lens;
    bool overlapping = false;
    double shift = 0;
    double magnify = 1;
    if (bar_ && width() > 0 && height() > 0 && bar_->count() > 0) {
        const double w = width();
        const double h = height();
        const bool rtl = bar_->rightToLeft();
        // Subtracting the index makes this item number 0: a lens at 2.5 seen from item 2 of width
        // 100 is centred on x = 100, its right edge.
        lens = lensRect(h, bar_->lift(), w, bar_->lensPosition() - index_, bar_->jelly(), bar_->lensWidth());
        if (rtl) {
            // Mirrored within the item: a lens from 50 to 150 on a width of 100 becomes -50 to 50.
            // The shift changes sign for the same reason.
            lens = QRectF(w - lens.right(), lens.top(), lens.width(), lens.height());
        }
        shift = bar_->parallax(index_) * w * (rtl ? -1 : 1);
        magnify = 1 + 0.16 * bar_->lift();
        const QRectF own(0, 0, w, h);
        const QRectF outside = own.translated(shift, 0);
        const QPointF c = own.center();
        const QRectF inside =
            QRectF(c.x() - w * magnify / 2 + shift, c.y() - h * magnify / 2, w * magnify, h * magnify);
        // The content counts as crossed if the lens reaches it either at plain size or magnified,
        // up to 1.16 times at full lift.
        overlapping = lensOverlaps(lens, outside) || lensOverlaps(lens, inside);
    }
    // Bar motion reaches every item's tint, so items whose values stay the same are spared a
    // repaint signal.
    if (lens != lens_ || overlapping != overlapping_ || shift != shift_ || magnify != magnify_) {
        lens_ = lens;
        overlapping_ = overlapping;
        shift_ = shift;
        magnify_ = magnify;
        emit paintChanged();
    }
}

} // namespace veltrin::dock
