/*
 * Computes how a text-field outline scales, blends into another and opens for its label. Each
 * operation returns a new value, and the border operations delegate to those of the side and the
 * radii.
 */
#include "veltrin/ui/input_border.h"

#include <algorithm>

namespace veltrin {

namespace {
QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
} // namespace

BorderSide BorderSide::scaled(double t) const {
    BorderSide out = *this;
    out.width = std::max(0.0, width * t);
    // A zero width alone would leave the side marked as solid, so the flag is cleared too.
    if (t <= 0) {
        out.solid = false;
    }
    return out;
}

BorderSide BorderSide::lerp(const BorderSide &a, const BorderSide &b, double t) {
    // A flag cannot be blended, so `solid` switches at the halfway point; the numeric fields are
    // overwritten below.
    BorderSide out = t < 0.5 ? a : b;
    out.color = lerpColor(a.color, b.color, t);
    // Clamped because a t outside 0 to 1 can push the width below zero.
    out.width = std::max(0.0, a.width + (b.width - a.width) * t);
    out.strokeAlign = a.strokeAlign + (b.strokeAlign - a.strokeAlign) * t;
    return out;
}

QMarginsF AppInputBorder::dimensions() const { return QMarginsF(side_.width, side_.width, side_.width, side_.width); }

std::optional<QRectF> AppInputBorder::gapCutout(const QRectF &rect, std::optional<double> gapStart, double gapExtent,
                                                double gapPercentage, bool rightToLeft) const {
    if (!gapStart || gapExtent <= 0 || gapPercentage == 0) {
        return std::nullopt;
    }
    const double half = side_.width / 2;
    const QRectF outer = rect.adjusted(half, half, -half, -half);
    // The margin is added on both sides of the label and the sum grows with the percentage: extent
    // 50 and margin 4 give 58 at 1 and 29 at 0.5.
    const double extent = gapPercentage * (gapExtent + 2 * gapMargin_);
    // Right to left, gapStart is the label's right end. With start 100 and extent 58 the cut runs
    // from 46 to 104; left to right, from 96 to 154. A negative start is held at the outline's
    // left edge.
    const double start = std::max(0.0, rightToLeft ? *gapStart + gapMargin_ - extent : *gapStart - gapMargin_);
    const double topRadius = std::max(radius_.topLeft, radius_.topRight);
    return QRectF(QPointF(outer.left() + start, outer.top() - side_.width),
                  QPointF(outer.left() + start + extent, outer.top() + topRadius + side_.width));
}

AppInputBorder AppInputBorder::scale(double t) const {
    return AppInputBorder(side_.scaled(t), radius_.scaled(t), gapMargin_ * t);
}

AppInputBorder AppInputBorder::copyWith(std::optional<BorderSide> side, std::optional<RadiusSet> radius) const {
    return AppInputBorder(side.value_or(side_), radius.value_or(radius_), gapMargin_);
}

std::optional<AppInputBorder> AppInputBorder::lerpFrom(const Any &a, double t) const {
    // No border counts as one of zero size, so this one grows in from nothing.
    if (std::holds_alternative<std::monostate>(a)) {
        return scale(t);
    }
    if (const auto *from = std::get_if<AppInputBorder>(&a)) {
        // Side and radii are blended, but the gap margin is taken whole from the other border.
        return AppInputBorder(BorderSide::lerp(from->side_, side_, t), RadiusSet::lerp(from->radius_, radius_, t),
                              from->gapMargin_);
    }
    return std::nullopt;
}

std::optional<AppInputBorder> AppInputBorder::lerpTo(const Any &b, double t) const {
    if (const auto *to = std::get_if<AppInputBorder>(&b)) {
        return AppInputBorder(BorderSide::lerp(side_, to->side_, t), RadiusSet::lerp(radius_, to->radius_, t),
                              to->gapMargin_);
    }
    return std::nullopt;
}

} // namespace veltrin
