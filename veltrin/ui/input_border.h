#pragma once

// The text-field outline: a rounded superellipse stroke with a gap in the
// top edge for the floating label. The value type and its geometry; the
// text-field item draws what `outline` and `gapCutout` describe.

#include "veltrin/ui/superellipse.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <optional>
#include <variant>

namespace veltrin {

// A stroke. strokeAlign -1 draws inside the outline, 0 centred, 1 outside.
struct BorderSide {
    QColor color = Qt::black;
    double width = 1;
    bool solid = true;
    double strokeAlign = -1;
    bool operator==(const BorderSide &) const = default;
    BorderSide scaled(double t) const;
    static BorderSide lerp(const BorderSide &a, const BorderSide &b, double t);
};

class AppInputBorder {
public:
    AppInputBorder(BorderSide side = {}, RadiusSet radius = AppRadius::all(16), double gapMargin = 4)
        : side_(side), radius_(radius), gapMargin_(gapMargin) {}

    const BorderSide &borderSide() const { return side_; }
    const RadiusSet &borderRadius() const { return radius_; }
    double gapMargin() const { return gapMargin_; }
    bool operator==(const AppInputBorder &) const = default;

    // The side's width on all four edges.
    QMarginsF dimensions() const;
    // The outline the stroke follows over `rect`.
    QList<QPointF> outline(const QRectF &rect) const { return superellipseOutline(rect, radius_); }
    // The rectangle cut out of the stroke for a floating label, when there
    // is one: a gap start, a positive extent and a percentage other than 0.
    std::optional<QRectF> gapCutout(const QRectF &rect, std::optional<double> gapStart, double gapExtent = 0,
                                    double gapPercentage = 0, bool rightToLeft = false) const;

    AppInputBorder scale(double t) const;
    AppInputBorder copyWith(std::optional<BorderSide> side, std::optional<RadiusSet> radius) const;

    // Another border of some other kind (interpolation falls back to the
    // toolkit's default blending for it).
    struct Foreign {};
    using Any = std::variant<std::monostate, AppInputBorder, Foreign>;
    // From `a` (none: scale(t)) to this; nothing for a foreign border.
    std::optional<AppInputBorder> lerpFrom(const Any &a, double t) const;
    // From this to `b`; nothing for a foreign border.
    std::optional<AppInputBorder> lerpTo(const Any &b, double t) const;

private:
    BorderSide side_;
    RadiusSet radius_;
    double gapMargin_;
};

} // namespace veltrin
