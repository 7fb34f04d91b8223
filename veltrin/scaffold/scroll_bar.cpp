/*
 * Draws a scroll thumb over a vertical view, lets the pointer drag it, and puts such bars on the
 * views found in an item tree. A CommonScrollBar reads the view's extents by property name, turns
 * them into a thumb with thumbGeometry(), and scrolls through its controller's position or,
 * without one, by writing contentY. Three ramps (emphasis, presence, shown) set its thickness and
 * opacity; the window's AnimationClock advances them in tick(), and without a clock they jump.
 * BaseScrollBehavior collects child changes into one queued pass, visits the new items and adds a
 * bar where a view has none yet.
 */
#include "veltrin/scaffold/scroll_bar.h"

#include "veltrin/scaffold/body_boundary.h"

#include "veltrin/kit/motion.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/sheets/sheet_scroll.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrin::scaffold {

namespace {
// The shortest thumb in pixels, though a track shorter than this wins.
constexpr double kMinThumb = 48;
// The gap between the thumb and the end edge.
constexpr double kCrossMargin = 2;
// In seconds, like the two below: the fade of the whole bar in or out.
constexpr double kFade = 0.25;
// How long the bar stays after the last scroll, hover or drag.
constexpr double kFadeDelay = 1.2;
// The time the thumb takes to thicken or to thin again.
constexpr double kEmphasis = 0.12;
// The strip at the end edge that takes the pointer.
constexpr double kHitWidth = 16;

} // namespace

// Decided when the program is built, so a desktop build with a touch screen counts as not touch.
bool isTouchPlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

// How much of a vertical drag counts, by how far the pointer has strayed to either side. On touch
// each 48 pixels halve the rate: 30 gives 1, 48 gives 0.5, 100 gives 0.25, and from 144 on it
// stays at 0.125.
double scrubRate(double sideways, bool touch) {
    if (!touch) {
        return 1;
    }
    static constexpr double kRates[] = {1, 0.5, 0.25, 0.125};
    const int index = std::clamp(int(std::floor(std::abs(sideways) / 48)), 0, 3);
    return kRates[index];
}

// For a view and bar 600 high, extents 0 to 1400 and no insets, the content is 2000 long, the
// fraction 0.3 and the thumb 180. At pixels 700 the progress is 0.5, so the thumb starts at half
// of the remaining 420, which is 210.
ThumbGeometry thumbGeometry(double pixels, double minExtent, double maxExtent, double viewport, double topInset,
                            double bottomInset, double height, bool reversed) {
    const double track = std::max(0.0, height - (topInset + bottomInset));
    const double extent = maxExtent - minExtent;
    // Content that fits leaves no extent to divide by and counts as the start. The clamp holds the
    // thumb on the track while the view overshoots its ends.
    double progress = extent > 0 ? std::clamp((pixels - minExtent) / extent, 0.0, 1.0) : 0.0;
    const double insets = topInset + bottomInset;
    const double total = extent + viewport - insets;
    const double fraction = total > 0 ? std::clamp((viewport - insets) / total, 0.0, 1.0) : 1.0;
    // The outer clamp keeps the minimum length from exceeding the track: a track of 30 gives a
    // thumb of 30 and no room to travel.
    const double thumb = std::clamp(std::max(fraction * track, kMinThumb), 0.0, track);
    if (reversed) {
        progress = 1 - progress;
    }
    return {topInset + progress * (track - thumb), thumb};
}

// Keeps the whole pill in view, 8 pixels above the bottom inset. With a pill of 40, a height of
// 600 and an inset of 50 the lowest centre is 522, so a thumb centre of 590 gives 522 and one of 5
// gives 20.
double hintPillCentre(double thumbCentre, double pillHeight, double availableHeight, double bottomInset) {
    const double half = pillHeight / 2;
    // Never below half, since std::clamp needs its bounds in order even when there is too little
    // height.
    const double lowest = std::max(std::max(0.0, availableHeight - bottomInset - 8) - half, half);
    return std::clamp(thumbCentre, half, lowest);
}

// Only the part of the floating bar that reaches beyond the padding counts: 60 over a padding of
// 20 leaves 40, and no bar leaves 0.
double barClearance(std::optional<double> floatingBar, double topPadding) {
    return std::max(0.0, floatingBar.value_or(0) - topPadding);
}

CommonScrollBar::CommonScrollBar(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

CommonScrollBar::~CommonScrollBar() {
    // The clock was given a pointer to this bar and must not tick it after it is gone.
    if (clock_) {
        clock_->remove(this);
    }
    // A bar that goes away in mid-drag does not reach endDrag(), and the position may live on with
    // its scrubbing flag set.
    if (dragging_ && controller_ && controller_->position()) {
        controller_->position()->setScrubbing(false);
    }
}

void CommonScrollBar::setTarget(QQuickItem *target) {
    if (target_ == target) {
        return;
    }
    if (target_) {
        disconnect(target_, nullptr, this, nullptr);
    }
    target_ = target;
    targetHeight_ = target_ ? target_->height() : 0;
    if (target_) {
        // Scrolling shows the bar; new extents move the thumb.
        connect(target_, SIGNAL(contentYChanged()), this, SLOT(onScrolled()));
        // Connected by name because the target is held as a plain QQuickItem, which does not
        // declare the scrolling signals.
        for (const char *signal : {SIGNAL(contentHeightChanged()), SIGNAL(originYChanged()), SIGNAL(heightChanged())}) {
            connect(target_, signal, this, SLOT(onDimensions()));
        }
    }
    emit targetChanged();
    update();
}

void CommonScrollBar::setController(scrolling::ScrollController *controller) {
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        disconnect(controller_, &scrolling::ScrollController::positionChanged, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        connect(controller_, &scrolling::ScrollController::positionChanged, this, &CommonScrollBar::followSheet);
    }
    emit controllerChanged();
    // positionChanged tells only of later positions; one that is already there is picked up here.
    followSheet();
}

// A controller whose position is a snap sheet's: the bar shows only while
// that sheet is open, set at once now and faded on later changes.
void CommonScrollBar::followSheet() {
    // The controller may have moved to another position, so the link to the former sheet goes
    // first.
    disconnect(sheetConnection_);
    auto *position = controller_ ? qobject_cast<sheets::SheetScrollPosition *>(controller_->position()) : nullptr;
    sheets::SheetModel *model = position ? position->model() : nullptr;
    // Without a sheet the two sheet options keep their values, so those set from outside stay in
    // force.
    if (!model) {
        return;
    }
    sheetScroll_ = true;
    sheetOpen_ = model->isOpen();
    emit optionsChanged();
    updatePresence(false);
    sheetConnection_ =
        connect(model, &sheets::SheetModel::openChanged, this, [this, model] { setSheetOpen(model->isOpen()); });
}

// Unlike a scroll, an option set to its present value costs neither a signal nor a repaint.
#define VELTRIN_BAR_OPTION(Setter, Type, member)                                                                       \
    void CommonScrollBar::Setter(Type v) {                                                                             \
        if (member == v) {                                                                                             \
            return;                                                                                                    \
        }                                                                                                              \
        member = v;                                                                                                    \
        emit optionsChanged();                                                                                         \
        update();                                                                                                      \
    }
VELTRIN_BAR_OPTION(setThumbAlwaysVisible, bool, alwaysVisible_)
VELTRIN_BAR_OPTION(setTopPadding, double, topPadding_)
VELTRIN_BAR_OPTION(setBottomPadding, double, bottomPadding_)
VELTRIN_BAR_OPTION(setColor, const QColor &, color_)
VELTRIN_BAR_OPTION(setDark, bool, dark_)
#undef VELTRIN_BAR_OPTION

void CommonScrollBar::setSheetScroll(bool v) {
    if (sheetScroll_ != v) {
        sheetScroll_ = v;
        emit optionsChanged();
        updatePresence(false);
    }
}

void CommonScrollBar::setSheetOpen(bool v) {
    if (sheetOpen_ != v) {
        sheetOpen_ = v;
        emit optionsChanged();
        // Before the component is complete the value is an initial one and is taken at once; later
        // changes fade.
        updatePresence(isComponentComplete());
    }
}

// The ramp itself runs linearly; the easing is applied on reading.
double CommonScrollBar::emphasis() const { return kit::Curves::transform(kit::Curves::EaseOut, emphasis_.value); }

// The scroll range takes in the margins. With an origin of 0, margins of 10 and 20, content of
// 1000 and a height of 600, min is -10 and max is 420.
CommonScrollBar::Extents CommonScrollBar::extents() const {
    Extents e;
    if (!target_) {
        return e;
    }
    const double originY = target_->property("originY").toDouble();
    e.pixels = target_->property("contentY").toDouble();
    e.min = originY - target_->property("topMargin").toDouble();
    e.max = originY + target_->property("contentHeight").toDouble() + target_->property("bottomMargin").toDouble() -
            targetHeight_;
    e.viewport = targetHeight_;
    return e;
}

// Content that fits gives no range; then there is no thumb to draw and contains() refuses the
// pointer.
bool CommonScrollBar::scrollable() const {
    const Extents e = extents();
    return target_ && e.max > e.min;
}

double CommonScrollBar::progress() const {
    const Extents e = extents();
    return e.max > e.min ? std::clamp((e.pixels - e.min) / (e.max - e.min), 0.0, 1.0) : 0.0;
}

double CommonScrollBar::clearance() const { return clearance_; }

void CommonScrollBar::readClearance() {
    // The scope is looked up once. After that its change signal calls this same method, which then
    // only reads the new height.
    if (!barScope_) {
        barScope_ =
            qobject_cast<kit::FloatingBarScope *>(qmlAttachedPropertiesObject<kit::FloatingBarScope>(this, true));
        // barScope_ stays null, so the next change of window tries again.
        if (!barScope_) {
            return;
        }
        connect(barScope_, &kit::FloatingBarScope::barHeightChanged, this, &CommonScrollBar::readClearance);
    }
    // An invalid value means that there is no floating bar, which is different from a bar of
    // height 0.
    const QVariant height = barScope_->barHeight();
    // A desktop window has no system padding.
    clearance_ = barClearance(height.isValid() ? std::optional(height.toDouble()) : std::nullopt, 0);
    update();
    emit painted();
}

QRectF CommonScrollBar::thumbRect() const {
    if (!scrollable()) {
        return {};
    }
    const Extents e = extents();
    const ThumbGeometry g =
        thumbGeometry(e.pixels, e.min, e.max, e.viewport, topInset(), bottomPadding_, size_.height());
    // 6 pixels at rest and 10 at full emphasis. The right edge stays put, so the thumb grows
    // towards the content.
    const double thickness = 6 + 4 * emphasis();
    return {size_.width() - kCrossMargin - thickness, g.top, thickness, g.length};
}

QColor CommonScrollBar::thumbColor() const {
    const double e = emphasis();
    // The opacity replaces that of color_: 0.35 to 0.65 when dark, 0.25 to 0.5 otherwise. It is
    // then multiplied by presence and shown, so either of them at 0 hides the thumb. A light bar
    // at rest, half faded, comes to 0.125.
    const double alpha = dark_ ? 0.35 + (0.65 - 0.35) * e : 0.25 + (0.5 - 0.25) * e;
    QColor c = color_;
    c.setAlphaF(float(std::clamp(alpha * presence() * shown(), 0.0, 1.0)));
    return c;
}

QSGNode *CommonScrollBar::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = newShapeMeshNode();
    }
    ShapeMesh mesh;
    // Qt blocks the GUI thread during this call, so the target's properties can be read from here.
    const QRectF thumb = thumbRect();
    const QColor c = thumbColor();
    // With nothing to draw the mesh stays empty and the node is kept with no vertices, ready for
    // the next time.
    if (!thumb.isEmpty() && c.alpha() > 0) {
        appendShape(mesh, superellipseOutline(thumb, AppRadius::all(1000)), c, std::nullopt);
    }
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
    std::copy(mesh.vertices.cbegin(), mesh.vertices.cend(), geometry->vertexDataAsColoredPoint2D());
    std::copy(mesh.indices.cbegin(), mesh.indices.cend(), geometry->indexDataAsUInt());
    // The renderer does not notice writes into the buffers; without the mark it would keep drawing
    // the old thumb.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

// The pointer strip is wider than the thumb: in a bar 400 wide it runs from x 384 to 400.
// Elsewhere, and while the bar is faded out, the pointer goes to what lies below. A running drag
// keeps the bar reachable whatever its fade.
bool CommonScrollBar::contains(const QPointF &point) const {
    return scrollable() && point.x() >= size_.width() - kHitWidth && point.x() <= size_.width() && point.y() >= 0 &&
           point.y() <= size_.height() && (shown() > 0 || dragging_);
}

void CommonScrollBar::setHovered(bool hovered) {
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    emit stateChanged();
    // A drag holds the emphasis even when the pointer leaves the strip.
    rampTo(emphasis_, hovered_ || dragging_ ? 1 : 0, kEmphasis);
    if (hovered_) {
        rampTo(shown_, 1, kFade);
        // A negative time means that no hiding is planned.
        hideAt_ = -1;
    } else if (!dragging_) {
        // During a drag the delay is left to endDrag().
        hideAt_ = now() + kFadeDelay;
    }
}

// Tested against the strip, as the item itself can be as large as the view it covers.
void CommonScrollBar::hoverEnterEvent(QHoverEvent *event) { setHovered(contains(event->position())); }
void CommonScrollBar::hoverMoveEvent(QHoverEvent *event) { setHovered(contains(event->position())); }
void CommonScrollBar::hoverLeaveEvent(QHoverEvent *) { setHovered(false); }

void CommonScrollBar::mousePressEvent(QMouseEvent *event) {
    // A bar inside its view keeps the press from the view's own flicking.
    setKeepMouseGrab(true);
    const QRectF thumb = thumbRect();
    const Extents e = extents();
    const double y = event->position().y();
    // One viewport per click, held within the range: from pixels 500 with a viewport of 600 a
    // click above the thumb would reach -100 and stops at a min of 0. dragging_ stays false, so
    // moving on with the button held does nothing.
    if (y < thumb.top() || y > thumb.bottom()) {
        // A click on the track pages toward it.
        scrubTo(std::clamp(e.pixels + (y < thumb.top() ? -e.viewport : e.viewport), e.min, e.max));
        event->accept();
        return;
    }
    dragging_ = true;
    // Remembers where on the thumb the press fell, so that the thumb does not jump to put its top
    // under the pointer.
    grabOffset_ = y - thumb.top();
    // lastY_ follows the real pointer, virtualY_ the pointer as slowed by the rate; they part once
    // the rate drops below 1.
    lastY_ = virtualY_ = y;
    startX_ = event->position().x();
    rate_ = 1;
    if (controller_ && controller_->position()) {
        controller_->position()->setScrubbing(true);
    }
    hideAt_ = -1;
    rampTo(emphasis_, 1, kEmphasis);
    // A dragged thumb stays visible in a sheet that is not open.
    updatePresence(false);
    emit stateChanged();
    emit scrubbed(1);
    event->accept();
}

void CommonScrollBar::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) {
        return;
    }
    const double rate = scrubRate(event->position().x() - startX_, isTouchPlatform());
    // The rate scales each step and not the whole distance, so a change of rate affects only later
    // movement and the content does not leap. At 0.5 a step of 20 pixels counts as 10.
    virtualY_ += (event->position().y() - lastY_) * rate;
    lastY_ = event->position().y();
    if (rate != rate_) {
        rate_ = rate;
        emit scrubbed(rate);
    }
    const Extents e = extents();
    const QRectF thumb = thumbRect();
    const double track = size_.height() - topInset() - bottomPadding_;
    const double travel = track - thumb.height();
    // A thumb that fills its track has nowhere to go, and the division below would be by zero.
    if (travel > 0) {
        // The reverse of thumbGeometry(): with a travel of 420, a thumb top 210 below the inset
        // gives 0.5, which is pixels 700 in a range of 0 to 1400.
        const double p = std::clamp((virtualY_ - grabOffset_ - topInset()) / travel, 0.0, 1.0);
        scrubTo(e.min + p * (e.max - e.min));
    }
}

// A release and the loss of the grab can both report the end of one drag; the second call finds
// dragging_ false and returns early.
void CommonScrollBar::mouseReleaseEvent(QMouseEvent *) { endDrag(); }
void CommonScrollBar::mouseUngrabEvent() { endDrag(); }

void CommonScrollBar::endDrag() {
    // Before the test, because a click on the track also takes the grab without starting a drag.
    setKeepMouseGrab(false);
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    rate_ = 1;
    if (controller_ && controller_->position()) {
        controller_->position()->setScrubbing(false);
    }
    rampTo(emphasis_, hovered_ ? 1 : 0, kEmphasis);
    hideAt_ = now() + kFadeDelay;
    emit stateChanged();
    emit scrubEnded();
    // With dragging_ now false, a bar in a sheet that is not open fades out here.
    updatePresence(true);
}

void CommonScrollBar::scrubTo(double pixels) {
    // The controller's position comes first when there is one; contentY is written directly only
    // for a view without it.
    if (controller_ && controller_->position()) {
        controller_->position()->jumpTo(pixels);
    } else if (target_) {
        target_->setProperty("contentY", pixels);
    }
}

void CommonScrollBar::updatePresence(bool animate) {
    // Hidden only when all three hold: the bar belongs to a sheet, the sheet is not open, and no
    // drag is running.
    const double target = sheetScroll_ && !sheetOpen_ && !dragging_ ? 0 : 1;
    rampTo(presence_, target, animate ? kFade : 0);
    update();
    emit painted();
}

void CommonScrollBar::scrolled() {
    rampTo(shown_, 1, kFade);
    if (!dragging_ && !hovered_) {
        // Each scroll moves the time further off. A wake-up set for the earlier time finds the new
        // one not yet reached, and tick() sets another.
        hideAt_ = now() + kFadeDelay;
    }
}

double CommonScrollBar::now() const { return clock_ ? clock_->now() : 0; }

void CommonScrollBar::rampTo(Ramp &ramp, double target, double duration) {
    // Already at the target or on the way there. Without this, every scroll event would start the
    // fade again from its first moment.
    if (ramp.target == target && (ramp.moving || ramp.value == target)) {
        return;
    }
    if (clock_ && !ticking_) {
        // Registered first: an idle clock takes a fresh frame time then.
        clock_->add(this);
        ticking_ = true;
    }
    // Starts from the present value, so a fade reversed at 0.4 goes on from 0.4 without a jump.
    ramp.from = ramp.value;
    ramp.target = target;
    ramp.start = now();
    ramp.duration = duration;
    // With no duration or no clock nothing would ever advance the ramp, so it takes its target at
    // once.
    ramp.moving = duration > 0 && clock_;
    if (!ramp.moving) {
        ramp.value = target;
    }
    update();
    emit painted();
}

void CommonScrollBar::tick(double seconds) {
    bool busy = false;
    for (Ramp *r : {&emphasis_, &presence_, &shown_}) {
        if (!r->moving) {
            continue;
        }
        // The duration is above 0 here, since rampTo() marks only such ramps as moving.
        const double p = std::clamp((seconds - r->start) / r->duration, 0.0, 1.0);
        r->value = r->from + (r->target - r->from) * p;
        r->moving = p < 1;
        busy = busy || r->moving;
    }
    // The planned time is cleared before the fade starts, so it fires once. busy keeps the bar on
    // the clock for the frames of that fade.
    if (hideAt_ >= 0 && seconds >= hideAt_) {
        hideAt_ = -1;
        rampTo(shown_, 0, kFade);
        busy = true;
    }
    // Nothing moves any more, so the bar leaves the clock and costs no frames. ticking_ goes false
    // with it, and that makes the next rampTo() register again.
    if (!busy && clock_) {
        clock_->remove(this);
        ticking_ = false;
        // The wait before fading draws nothing: the clock wakes the bar.
        if (hideAt_ >= 0) {
            clock_->addAt(this, hideAt_);
        }
    }
    update();
    emit painted();
}

void CommonScrollBar::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // Clocks belong to windows: the bar leaves the old one before it takes the new one, or
        // none when it is removed from its scene.
        if (clock_) {
            clock_->remove(this);
        }
        // Otherwise rampTo() would believe the bar registered and never add it to the new clock.
        ticking_ = false;
        clock_ = data.window ? AnimationClock::of(data.window) : nullptr;
        if (data.window) {
            readClearance();
        }
    }
}

void CommonScrollBar::onScrolled() {
    scrolled();
    update();
    emit painted();
}

void CommonScrollBar::onDimensions() {
    if (target_) {
        // Extents are computed from this stored height, so it must be refreshed before the
        // repaint.
        targetHeight_ = target_->height();
    }
    update();
    emit painted();
}

void CommonScrollBar::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no new thumb; the item's node is moved by Qt.
    if (newGeometry.size() != size_) {
        size_ = newGeometry.size();
        update();
        emit painted();
    }
}

BaseScrollBehavior::BaseScrollBehavior(QQuickItem *parent) : QQuickItem(parent) {}

void BaseScrollBehavior::setKind(Kind kind) {
    if (kind_ != kind) {
        kind_ = kind;
        emit kindChanged();
        rescanSoon();
    }
}

// Like the two setters and the dark flag below, the value is stored for bars yet to be made and
// passed on to those that exist.
void BaseScrollBehavior::setTopInset(double v) {
    topInset_ = v;
    emit kindChanged();
    for (const auto &bar : bars_) {
        // bars_ holds guarded pointers, and a bar deleted with its view reads as null until the
        // next pass drops it.
        if (bar) {
            bar->setTopPadding(v);
        }
    }
}

void BaseScrollBehavior::setBottomInset(double v) {
    bottomInset_ = v;
    emit kindChanged();
    for (const auto &bar : bars_) {
        if (bar) {
            bar->setBottomPadding(v);
        }
    }
}

void BaseScrollBehavior::setColor(const QColor &c) {
    color_ = c;
    emit kindChanged();
    for (const auto &bar : bars_) {
        if (bar) {
            bar->setColor(c);
        }
    }
}

void BaseScrollBehavior::setDark(bool dark) {
    dark_ = dark;
    emit kindChanged();
    for (const auto &bar : bars_) {
        if (bar) {
            bar->setDark(dark);
        }
    }
}

int BaseScrollBehavior::barCount() const {
    return int(std::count_if(bars_.begin(), bars_.end(), [](const auto &b) { return !b.isNull(); }));
}

void BaseScrollBehavior::componentComplete() {
    QQuickItem::componentComplete();
    // Queued and not run here, so several changes in a row end in one scan.
    rescanSoon();
}

void BaseScrollBehavior::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // This reports only direct children; items further down are followed through watch().
    if (change == ItemChildAddedChange) {
        changedSoon(this);
    }
}

void BaseScrollBehavior::rescanSoon() {
    // A full scan takes the place of the pending items in the next pass.
    fullScan_ = true;
    schedule();
}

// Over a whole window a change must not cost a walk of the whole tree:
// only the children that the changed items gained are looked at.
void BaseScrollBehavior::changedSoon(QQuickItem *item) {
    if (!pending_.contains(item)) {
        pending_.append(item);
    }
    schedule();
}

void BaseScrollBehavior::schedule() {
    // Requests made before the pass runs share it.
    if (queued_) {
        return;
    }
    queued_ = true;
    // A zero timer fires when control returns to the event loop. With this as its context it does
    // not fire after the behavior is destroyed.
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        // The list is taken out before the walk. Adding a bar changes the children of its host,
        // and such changes then collect for a pass of their own.
        const QList<QPointer<QQuickItem>> changed = std::exchange(pending_, {});
        if (std::exchange(fullScan_, false)) {
            scan();
            return;
        }
        bars_.removeAll(nullptr);
        for (const QPointer<QQuickItem> &item : changed) {
            // An item may have been destroyed while it waited. The rows of an item view are left
            // out here as they are in visit().
            if (!item || item->inherits("QQuickItemView")) {
                continue;
            }
            for (QQuickItem *child : item->childItems()) {
                // A watched child has been visited before, along with its subtree, and reports its
                // own changes.
                if (!watched_.contains(child)) {
                    visit(child, this);
                }
            }
        }
    });
}

void BaseScrollBehavior::watch(QQuickItem *item) {
    if (watched_.contains(item)) {
        return;
    }
    watched_.insert(item);
    connect(item, &QQuickItem::childrenChanged, this, [this, item] { changedSoon(item); });
    // Drops the address, as a later item could be created at the same one and would pass for
    // already visited. The pointer serves only as a key here.
    connect(item, &QObject::destroyed, this, [this, item] { watched_.remove(item); });
}

void BaseScrollBehavior::scan() {
    bars_.removeAll(nullptr);
    for (QQuickItem *child : childItems()) {
        visit(child, this);
    }
}

// Walks the subtree depth first and adds missing bars. governing is the behavior whose kind
// applies to the items.
void BaseScrollBehavior::visit(QQuickItem *item, const BaseScrollBehavior *governing) {
    // Bars are themselves children of the items walked; they are neither watched nor entered.
    if (qobject_cast<CommonScrollBar *>(item)) {
        return;
    }
    if (auto *nested = qobject_cast<BaseScrollBehavior *>(item)) {
        governing = nested;
        if (nested != this) {
            return; // it scans its own subtree
        }
    }
    watch(item);
    // ShowBar gives a bar on every platform, Base only where the pointer is not touch, and other
    // kinds none.
    const bool wants = governing->kind_ == ShowBar || (governing->kind_ == Base && !isTouchPlatform());
    if (wants && isVerticalScrollable(item) && item->parentItem()) {
        // The bar stands beside its view, over it. A positioner or a layout
        // would give a sibling a slot of its own (a dialog's body column
        // grew by the bar's height), so there the bar stands inside the
        // view, above its content.
        QQuickItem *parent = item->parentItem();
        const bool arranged = parent->inherits("QQuickBasePositioner") || parent->inherits("QQuickLayout");
        QQuickItem *host = arranged ? item : parent;
        // A view can be visited again in a later full scan. Its bar may stand beside it or inside
        // it, so both places are searched before another one is made.
        bool has = false;
        for (QQuickItem *sibling : parent->childItems()) {
            if (auto *bar = qobject_cast<CommonScrollBar *>(sibling); bar && bar->target() == item) {
                has = true;
            }
        }
        for (QQuickItem *child : item->childItems()) {
            if (auto *bar = qobject_cast<CommonScrollBar *>(child); bar && bar->target() == item) {
                has = true;
            }
        }
        if (!has) {
            // The host becomes both the visual parent and the QObject owner, so the bar goes when
            // the host goes.
            auto *bar = new CommonScrollBar(host);
            bar->setTarget(item);
            bar->setTopPadding(topInset_);
            bar->setBottomPadding(bottomInset_);
            bar->setColor(color_);
            bar->setDark(dark_);
            // A view placed directly in a ScrollController is scrolled through that controller's
            // position and not through contentY.
            if (auto *controller = qobject_cast<scrolling::ScrollController *>(item->parentItem())) {
                bar->setController(controller);
            }
            // A bar inside the view sits at the view's own origin; one beside it shares the view's
            // parent and so takes the view's position.
            const auto place = [bar, item, arranged] {
                bar->setPosition(arranged ? QPointF() : item->position());
                bar->setSize(item->size());
            };
            // The bar is the context of these connections, so they end with it.
            connect(item, &QQuickItem::xChanged, bar, place);
            connect(item, &QQuickItem::yChanged, bar, place);
            connect(item, &QQuickItem::widthChanged, bar, place);
            connect(item, &QQuickItem::heightChanged, bar, place);
            // A bar beside its view is owned by the parent and would otherwise outlive the view.
            connect(item, &QObject::destroyed, bar, &QObject::deleteLater);
            // The signals tell only of later changes, so the first placing is done by hand.
            place();
            bars_.append(bar);
        }
    }
    // The delegates of a list are not scanned: a list inside a list row
    // is rare and its rows come and go.
    if (!item->inherits("QQuickItemView")) {
        for (QQuickItem *child : item->childItems()) {
            visit(child, governing);
        }
    }
}

} // namespace veltrin::scaffold
