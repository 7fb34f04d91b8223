/*
 * Draws one translucent highlight that fades in on the button under the pointer, slides from
 * button to button and fades out where it stands. enter and leave only set up spring runs and join
 * the window's animation clock; each tick advances the runs, and place turns their values into the
 * rectangle that is painted. The mark leaves the clock once both runs are done, so it costs
 * nothing at rest.
 */
#include "veltrin/controls/hover_mark.h"

#include "veltrin/kit/spring.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

namespace veltrin::controls {

namespace {
// Mass 1, stiffness 2350, a damping ratio of 0.95.
const SpringDescription kSlide{1, 2350, 92.10591729091024};
const SpringDescription &fadeSpring() {
    static const SpringDescription spring = SpringDescription::withDurationAndBounce(0.38);
    return spring;
}
// Interpolates the edges, not position and size. A t above 1, from a spring that overshoots,
// carries the edges past b.
QRectF blend(const QRectF &a, const QRectF &b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(mix(a.left(), b.left()), mix(a.top(), b.top())),
                  QPointF(mix(a.right(), b.right()), mix(a.bottom(), b.bottom())));
}
} // namespace

HoverMark::HoverMark(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

HoverMark::~HoverMark() {
    if (clock_ && ticking_) {
        clock_->remove(this);
    }
}

void HoverMark::setColor(const QColor &color) {
    if (color_ != color) {
        color_ = color;
        update();
        emit colorChanged();
    }
}

// A mark that is still visible slides from where it is now, even in mid-slide; an invisible one
// starts directly on the button. The fade goes on from its current value and velocity, so coming
// back during a fade-out causes no jump.
void HoverMark::enter(QQuickItem *button) {
    current_ = button;
    from_ = fade_ < 0.01 ? std::nullopt : last_;
    if (!from_) {
        slide_ = 1;
        slideVelocity_ = 0;
        slideRun_.reset();
    } else {
        slide_ = 0;
        slideRun_ = Run{SpringSimulation(kSlide, 0, 1, 0), -1};
    }
    fadeRun_ = Run{SpringSimulation(fadeSpring(), fade_, 1, fadeVelocity_), -1};
    startClock();
    place();
}

void HoverMark::leave(QQuickItem *button) {
    // When the pointer moves straight to another button, enter for the new one may come before
    // leave for the old; that late leave must not fade the mark.
    if (!current_ || button != current_) {
        return;
    }
    current_ = nullptr;
    // The mark fades out where it stands.
    from_ = last_;
    fadeRun_ = Run{SpringSimulation(fadeSpring(), fade_, 0, fadeVelocity_), -1};
    startClock();
}

void HoverMark::startClock() {
    if (clock_ && !ticking_) {
        ticking_ = true;
        clock_->add(this);
    }
}

void HoverMark::tick(double seconds) {
    auto advance = [seconds](std::optional<Run> &run, double &value, double &velocity) {
        if (!run) {
            return;
        }
        // A negative start means the run has not begun. Its time counts from the first tick,
        // because enter and leave do not know the clock's time.
        if (run->start < 0) {
            run->start = seconds;
        }
        const double t = seconds - run->start;
        if (run->simulation.isDone(t)) {
            value = run->simulation.end();
            velocity = 0;
            run.reset();
        } else {
            value = run->simulation.x(t);
            velocity = run->simulation.dx(t);
        }
    };
    advance(slideRun_, slide_, slideVelocity_);
    advance(fadeRun_, fade_, fadeVelocity_);
    place();
    if (!slideRun_ && !fadeRun_ && clock_) {
        ticking_ = false;
        clock_->remove(this);
    }
}

std::optional<QRectF> HoverMark::slotRect() const {
    if (!current_ || !current_->window()) {
        return std::nullopt;
    }
    QRectF rect = current_->mapRectToItem(this, QRectF(0, 0, current_->width(), current_->height()));
    // Clipped to what the ancestors between the button and the mark show.
    for (QQuickItem *up = current_->parentItem(); up && up != parentItem(); up = up->parentItem()) {
        if (up->clip()) {
            rect &= up->mapRectToItem(this, up->boundingRect());
        }
    }
    // The inset comes after the clipping: a fully visible 40 by 30 button gives a mark of 36 by
    // 22.
    return rect.adjusted(2, 4, -2, -4);
}

// Below a fade of 0.01 there is no rectangle at all. Without a target, as after leave, the mark
// stays at from_; with a target but no from_ it sits on the button, following it if it moves while
// ticks run.
void HoverMark::place() {
    if (fade_ < 0.01) {
        last_.reset();
    } else {
        const std::optional<QRectF> target = slotRect();
        if (!target) {
            last_ = from_;
        } else if (!from_) {
            last_ = target;
        } else {
            last_ = blend(*from_, *target, slide_);
        }
    }
    update();
    emit moved();
}

void HoverMark::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (clock_ && ticking_) {
            clock_->remove(this);
        }
        // Cleared before startClock, which would otherwise take the mark for registered and never
        // add it to the new window's clock.
        ticking_ = false;
        clock_ = data.window ? AnimationClock::of(data.window) : nullptr;
        if (slideRun_ || fadeRun_) {
            startClock();
        }
    }
}

QSGNode *HoverMark::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    ShapeMesh mesh;
    if (last_ && last_->width() > 0 && last_->height() > 0) {
        QColor c = color_;
        // Replaces the colour's own alpha: 0.08 at full fade, 0.04 halfway. The min keeps a spring
        // overshoot from making it stronger.
        c.setAlphaF(float(0.08 * std::min(fade_, 1.0)));
        appendShape(mesh, superellipseOutline(*last_, AppRadius::all(1000)), c, std::nullopt);
    }
    return setShapeMesh(static_cast<QSGGeometryNode *>(old), mesh);
}

} // namespace veltrin::controls
