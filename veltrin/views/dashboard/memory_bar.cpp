/*
 * Draws a pill-shaped bar split into coloured parts and animates it when the byte counts change.
 * setSegments turns bytes into target shares and gaps, and retarget either adopts them at once or
 * joins the window's animation clock, whose ticks blend the current values toward the target.
 * Painting computes spans from the current values and cuts the pill outline at each span's edges.
 * During a motion the current, starting and target lists must have equal lengths, because tick
 * indexes them together.
 */
#include "veltrin/views/dashboard/memory_bar.h"

#include "veltrin/kit/motion.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QQuickWindow>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

namespace veltrin::views {

namespace {

constexpr double kGap = 2;

// The standard curve (0.2, 0, 0, 1).
double standardCurve(double t) { return kit::cubicBezier(0.2, 0, 0, 1, t); }

// The part of a convex outline between two vertical lines.
QList<QPointF> clipBetween(const QList<QPointF> &outline, double left, double right) {
    // Walks the closed outline edge by edge, keeping points on the wanted side and adding one
    // where an edge crosses x. The modulo joins the last point to the first.
    const auto clip = [](const QList<QPointF> &points, double x, bool keepRight) {
        QList<QPointF> out;
        const qsizetype n = points.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = points[i];
            const QPointF b = points[(i + 1) % n];
            const bool aIn = keepRight ? a.x() >= x : a.x() <= x;
            const bool bIn = keepRight ? b.x() >= x : b.x() <= x;
            if (aIn)
                out.append(a);
            if (aIn != bIn) {
                // The ends lie on different sides of x, so the divisor is not 0.
                const double t = (x - a.x()) / (b.x() - a.x());
                out.append(QPointF(x, a.y() + (b.y() - a.y()) * t));
            }
        }
        return out;
    };
    return clip(clip(outline, left, true), right, false);
}

} // namespace

MemoryBarTargets memoryBarTargets(const QList<qint64> &bytes) {
    MemoryBarTargets targets;
    qint64 total = 0;
    for (const qint64 b : bytes)
        total += std::max<qint64>(b, 0);
    targets.empty = total == 0;
    bool earlier = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const qint64 b = std::max<qint64>(bytes[i], 0);
        // Shares are rounded one by one and need not add up to 100: three equal parts get a flex
        // of 3300 each, 9900 in all. memoryBarSpans divides by the actual sum, so the bar is still
        // filled.
        const double share = total > 0 ? std::round(double(b) * 100 / double(total)) : 0;
        targets.flex.append(share * 100);
        // The gap looks back past empty parts: bytes 5, 0, 3 give gaps 0, 0, 2.
        targets.gaps.append(i > 0 && b > 0 && earlier ? kGap : 0);
        earlier = earlier || b > 0;
    }
    return targets;
}

QList<std::pair<double, double>> memoryBarSpans(const QList<double> &flex, const QList<double> &gaps, double width) {
    QList<std::pair<double, double>> spans;
    double flexSum = 0;
    double gapSum = 0;
    for (qsizetype i = 0; i < flex.size(); ++i) {
        flexSum += std::round(flex[i]);
        gapSum += i < gaps.size() ? gaps[i] : 0;
    }
    // Gaps come off the width first and the rest is shared: flex 2500 and 7500 with gaps 0 and 2
    // in a width of 102 leave 100, giving spans 0 to 25 and 27 to 102. A width below the gaps
    // leaves 0, not a negative room.
    const double room = std::max(0.0, width - gapSum);
    double x = 0;
    for (qsizetype i = 0; i < flex.size(); ++i) {
        x += i < gaps.size() ? gaps[i] : 0;
        const double w = flexSum > 0 ? room * std::round(flex[i]) / flexSum : 0;
        spans.append({x, x + w});
        x += w;
    }
    return spans;
}

MemoryBar::MemoryBar(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitHeight(8);
}

MemoryBar::~MemoryBar() { leaveClock(); }

void MemoryBar::setSegments(const QVariantList &segments) {
    segments_ = segments;
    colors_.clear();
    QList<qint64> bytes;
    for (const QVariant &segment : segments) {
        const QVariantMap part = segment.toMap();
        bytes.append(qint64(part.value(QStringLiteral("bytes")).toDouble()));
        colors_.append(part.value(QStringLiteral("color")).value<QColor>());
    }
    // Must be taken before target_ is replaced, or retarget could not tell that the strip was
    // empty until now.
    wasEmpty_ = target_.empty;
    target_ = memoryBarTargets(bytes);
    emit segmentsChanged();
    retarget();
}

void MemoryBar::setEmptyColor(const QColor &color) {
    if (color == emptyColor_)
        return;
    emptyColor_ = color;
    emit emptyColorChanged();
    update();
}

void MemoryBar::retarget() {
    // First showing (or the first bytes after an empty strip: the parts
    // appear), another number of parts, reduced motion, or no window to
    // animate in: the targets at once.
    if (!shown_ || wasEmpty_ || target_.empty || flex_.size() != target_.flex.size() || kit::motionDuration(300) == 0 ||
        !window()) {
        flex_ = target_.flex;
        gaps_ = target_.gaps;
        shown_ = true;
        leaveClock();
        setMoving(false);
        update();
        return;
    }
    if (flex_ == target_.flex && gaps_ == target_.gaps)
        return;
    // Starts from the values drawn now, so a change in mid-motion carries on from there and takes
    // the full duration again.
    fromFlex_ = flex_;
    fromGaps_ = gaps_;
    clock_ = AnimationClock::of(window());
    clock_->add(this);
    startTime_ = clock_->now();
    setMoving(true);
}

void MemoryBar::tick(double seconds) {
    const double t = std::clamp((seconds - startTime_) / kDurationSeconds, 0.0, 1.0);
    const double eased = standardCurve(t);
    for (qsizetype i = 0; i < flex_.size(); ++i) {
        flex_[i] = fromFlex_[i] + (target_.flex[i] - fromFlex_[i]) * eased;
        gaps_[i] = fromGaps_[i] + (target_.gaps[i] - fromGaps_[i]) * eased;
    }
    update();
    if (t >= 1) {
        // Copies the targets exactly, so no rounding residue from the blend defeats the equality
        // test in retarget.
        flex_ = target_.flex;
        gaps_ = target_.gaps;
        leaveClock();
        setMoving(false);
    }
}

void MemoryBar::leaveClock() {
    // clock_ is a QPointer and reads as null once the clock is destroyed, so a late or repeated
    // call does nothing.
    if (clock_)
        clock_->remove(this);
    clock_ = nullptr;
}

void MemoryBar::setMoving(bool moving) {
    if (moving == moving_)
        return;
    moving_ = moving;
    emit movingChanged();
}

void MemoryBar::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && clock_ && clock_->window() != data.window) {
        // Another window: the motion ends where it was going.
        leaveClock();
        flex_ = target_.flex;
        gaps_ = target_.gaps;
        setMoving(false);
        update();
    }
}

void MemoryBar::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *MemoryBar::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty()) {
        // Returning null does not delete the old node, so that is done here.
        delete old;
        return nullptr;
    }
    // A fully rounded superellipse (radii clamp to half the height).
    const QList<QPointF> outline = superellipseOutline(box, AppRadius::all(1000));
    ShapeMesh mesh;
    if (target_.empty) {
        appendShape(mesh, outline, emptyColor_, std::nullopt);
    } else {
        const QList<std::pair<double, double>> spans = memoryBarSpans(flex_, gaps_, box.width());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const auto [left, right] = spans[i];
            // A part with almost no width would add a degenerate shape. The index still advances,
            // so later parts keep their own colours.
            if (right - left <= 0.01)
                continue;
            appendShape(mesh, clipBetween(outline, left, right), colors_.value(i), std::nullopt);
        }
    }
    return setShapeMesh(static_cast<QSGGeometryNode *>(old), mesh);
}

} // namespace veltrin::views
