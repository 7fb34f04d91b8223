/*
 * Places a route's content on screen and turns a sideways drag on it into a drag back. apply()
 * asks the route for its current transition frame and sets offsets, fills, visibility and input
 * from it. Most fades are painted as page-coloured rectangles over the content instead of lowering
 * its opacity. Pointer events arrive through the child filter or the host's own handlers, and both
 * feed the same press, move and release functions. A press may start tracking, and a clear move in
 * the back direction turns tracking into driving, which lasts until release, cancellation or
 * release().
 */
#include "veltrin/navigation/route_host.h"

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSGSimpleRectNode>
#include <QStyleHints>
#include <utility>

namespace veltrin::navigation {

// Without this flag the scene graph would not call updatePaintNode().
FillItem::FillItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void FillItem::setRects(std::vector<Rect> rects) {
    if (rects == rects_) {
        return;
    }
    rects_ = std::move(rects);
    update();
}

// Keeps one child node per rectangle, in list order, so later rectangles draw over earlier ones.
// Nodes are reused between frames and only the surplus or shortfall is changed: going from three
// rectangles to one deletes the last two. With nothing to draw, the old root must be deleted here,
// as returning null does not free it.
QSGNode *FillItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (rects_.empty()) {
        delete old;
        return nullptr;
    }
    QSGNode *root = old ? old : new QSGNode;
    int count = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling()) {
        ++count;
    }
    while (count > int(rects_.size())) {
        QSGNode *last = root->lastChild();
        root->removeChildNode(last);
        delete last;
        --count;
    }
    while (count < int(rects_.size())) {
        root->appendChildNode(new QSGSimpleRectNode);
        ++count;
    }
    auto *child = root->firstChild();
    for (const Rect &r : rects_) {
        // The cast holds because only QSGSimpleRectNode children are ever appended to this root.
        auto *node = static_cast<QSGSimpleRectNode *>(child);
        node->setRect(r.rect);
        node->setColor(r.color);
        child = child->nextSibling();
    }
    return root;
}

// ---------------------------------------------------------------------------

RouteHost::RouteHost(Route *route, QQuickItem *parent)
    : FillItem(parent), route_(route), slide_(new FillItem(this)), inner_(new QQuickItem(slide_)),
      holder_(new QQuickItem(inner_)), cover_(new FillItem(slide_)) {
    // The cover is a sibling of inner_ within slide_, so it moves with the slide and draws above
    // the content.
    cover_->setZ(1);
    // Lets childMouseEventFilter() see events meant for the content, so a drag can begin on a
    // control inside the page.
    setFiltersChildMouseEvents(true);
    // A page blocks what lies below it (a popping page does not: it is
    // disabled then).
    setAcceptedMouseButtons(Qt::LeftButton);
}

RouteHost::~RouteHost() = default;

void RouteHost::release() {
    tracking_ = false;
    // The flag is cleared before the call, so the host is no longer driving while the route
    // aborts.
    if (std::exchange(driving_, false)) {
        route_->abortDragBack();
    }
}

QColor RouteHost::pageColor() const {
    Navigator *navigator = route_->navigator();
    return navigator ? navigator->pageColor() : QColor(Qt::white);
}

void RouteHost::geometryChange(const QRectF &next, const QRectF &previous) {
    FillItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        // Only a change of size matters here; apply() must follow because its offsets are
        // fractions of the width.
        if (QQuickItem *content = route_->content()) {
            content->setSize(next.size());
        }
        apply();
    }
}

void RouteHost::apply() {
    const TransitionFrame f = route_->frame(route_->inputs());
    frame_ = f;
    const double w = width();
    const double h = height();
    const QRectF full(0, 0, w, h);
    const QColor page = pageColor();
    // Scales the page colour's own alpha: at alpha 0.5, a factor of 0.4 gives 0.2.
    const auto faded = [&page](double factor) {
        QColor c = page;
        c.setAlphaF(float(page.alphaF() * std::clamp(factor, 0.0, 1.0)));
        return c;
    };

    std::vector<Rect> behind;
    // This fill belongs to the host itself, so it stays put while slide_ moves.
    if (f.fillBehind > 0 && page.alpha() > 0) {
        behind.push_back({full, faded(f.fillBehind)});
    }
    setRects(std::move(behind));

    slide_->setSize(QSizeF(w, h));
    slide_->setX(f.outerX * w);
    slide_->setOpacity(f.itemOpacity);
    // Partial outerOpacity does not dim the item; it only hides it at 0, and the cover does the
    // fading in between.
    slide_->setVisible(f.outerOpacity > 0 && f.itemOpacity > 0);
    const bool outerFading = f.outerOpacity > 0 && f.outerOpacity < 1;
    const bool innerShown = f.innerOpacity > 0;
    const bool innerFading = innerShown && f.innerOpacity < 1;
    std::vector<Rect> under;
    // While the outer fade runs, the content needs the page colour beneath it, so that it blends
    // into the page and not into the route below.
    if (outerFading || f.secondaryBox) {
        under.push_back({full, page});
    }
    if (f.background && innerShown) {
        under.push_back({QRectF(f.innerX * w, 0, w, h), page});
    }
    slide_->setRects(std::move(under));

    inner_->setSize(QSizeF(w, h));
    inner_->setX(f.innerX * w);
    inner_->setVisible(innerShown);
    holder_->setSize(QSizeF(w, h));

    std::vector<Rect> covers;
    // An innerOpacity of 0.25 puts the page colour over the content at 0.75 of its alpha, shifted
    // along with the content. The outer cover comes after it and lies over both.
    if (innerFading) {
        covers.push_back({QRectF(f.innerX * w, 0, w, h), faded(1 - f.innerOpacity)});
    }
    if (outerFading) {
        covers.push_back({full, faded(1 - f.outerOpacity)});
    }
    cover_->setSize(QSizeF(w, h));
    cover_->setRects(std::move(covers));
    setEnabled(f.takesInput);
}

// Makes the back direction positive: rightwards normally, leftwards in a right-to-left layout.
double RouteHost::sign() const { return QGuiApplication::layoutDirection() == Qt::RightToLeft ? -1 : 1; }

// Only notes where the press began. It returns false even when tracking starts, so the content
// still gets its press and plain clicks work.
bool RouteHost::pointerPressed(QPointF scene, ulong timestamp) {
    tracking_ = false;
    if (driving_ || !route_->canDragBack()) {
        return false;
    }
    tracking_ = true;
    start_ = last_ = scene;
    velocity_.reset();
    velocity_.add(timestamp, scene.x());
    return false;
}

bool RouteHost::pointerMoved(QPointF scene, ulong timestamp) {
    if (driving_) {
        const double w = std::max(1.0, width());
        // The route takes fractions of the width: 40 pixels back on a 400 pixel host is 0.1. The
        // lower bound of 1 avoids dividing by zero.
        route_->updateDragBack((scene.x() - last_.x()) * sign() / w);
        last_ = scene;
        velocity_.add(timestamp, scene.x());
        return true;
    }
    if (!tracking_) {
        return false;
    }
    const double slop = QGuiApplication::styleHints()->startDragDistance();
    const double along = (scene.x() - start_.x()) * sign();
    const double across = std::abs(scene.y() - start_.y());
    // With a drag distance of 10, moving 12 back and 5 down claims the drag, 12 back and 15 down
    // gives it up, and 8 back and 3 down keeps waiting.
    if (along > slop && along >= across) {
        // Claimed: the drag runs from here; content below loses the press.
        tracking_ = false;
        driving_ = true;
        // Measuring from here leaves out the distance spent on the claim, so the page does not
        // jump when the drag starts.
        last_ = scene;
        velocity_.reset();
        velocity_.add(timestamp, scene.x());
        route_->startDragBack();
        return true;
    }
    if (across > slop || -along > slop) {
        // A vertical or forward drag belongs to others.
        tracking_ = false;
    }
    return false;
}

bool RouteHost::pointerReleased(QPointF scene, ulong timestamp) {
    tracking_ = false;
    if (!driving_) {
        return false;
    }
    // The last stretch is applied while driving_ is still set; cleared earlier, this call would
    // not move the route.
    pointerMoved(scene, timestamp);
    driving_ = false;
    // Turns pixels into widths: a speed of 800 on a 400 pixel host becomes 2.
    const double v = velocity_.velocity() * sign() / std::max(1.0, width());
    route_->endDragBack(v);
    return true;
}

bool RouteHost::childMouseEventFilter(QQuickItem *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            pointerPressed(e->scenePosition(), e->timestamp());
        }
        // The press passes through to the content, whether or not tracking began.
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Taken moves and the release never reach the content below; the
        // content keeps its grab (the release ends it).
        return pointerMoved(e->scenePosition(), e->timestamp());
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        return pointerReleased(e->scenePosition(), e->timestamp());
    }
    default:
        return false;
    }
}

void RouteHost::mousePressEvent(QMouseEvent *event) {
    pointerPressed(event->scenePosition(), event->timestamp());
    grabbing_ = true;
    // Accepting makes the host the grabber, so the moves and the release come to its own handlers.
    event->accept();
}

void RouteHost::mouseMoveEvent(QMouseEvent *event) {
    pointerMoved(event->scenePosition(), event->timestamp());
    event->accept();
}

void RouteHost::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared before the grab ends, so the ungrab that follows a normal release is not taken for a
    // cancellation.
    grabbing_ = false;
    pointerReleased(event->scenePosition(), event->timestamp());
    event->accept();
}

void RouteHost::mouseUngrabEvent() {
    // Only a drag under the host's own grab is ended here; one fed by the child filter leaves
    // grabbing_ false.
    const bool grabbing = std::exchange(grabbing_, false);
    if (driving_ && grabbing) {
        // Cancelled: as a release without velocity.
        driving_ = false;
        route_->endDragBack(0);
    }
}

} // namespace veltrin::navigation
