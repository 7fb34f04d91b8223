#pragma once

// The lit rim of a glass pane: a thin band of light just inside the outline,
// brightest along the top and bottom and fading round the corners to
// nothing at the middle of the left and right sides, and a dark hairline
// just outside the outline. One geometry (the turns of the light round the
// pane and the depth bands) feeds the glass program's rim block, the frost's
// painted shine and the hairline.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqml.h>
#include <array>
#include <utility>

class QPainter;
class QSGGeometryNode;

namespace veltrin::glass {

struct LiquidGlassRim {
    Q_GADGET
    QML_VALUE_TYPE(liquidGlassRim)
    Q_PROPERTY(double end MEMBER end)
    Q_PROPERTY(double corner MEMBER corner)
    Q_PROPERTY(double middle MEMBER middle)
    Q_PROPERTY(double shine MEMBER shine)
public:
    // Hairline alphas at the left and right ends, near the corners and
    // along the middle; the strength of the rim light.
    double end = 0;
    double corner = 0;
    double middle = 0;
    double shine = 0;
    bool operator==(const LiquidGlassRim &) const = default;
    bool isNone() const { return end == 0 && corner == 0 && middle == 0 && shine == 0; }

    // All four values times t clamped to 0..1.
    Q_INVOKABLE veltrin::glass::LiquidGlassRim scale(double t) const;

    // The rims of popup menus and alert dialogs.
    static LiquidGlassRim menu(bool dark);
    static LiquidGlassRim alert(bool dark);

    // The radius clamped to 0 .. half the shortest side.
    static double roundOf(QSizeF size, double radius);
    // Eight (angle from the vertical axis, light) pairs, angles never
    // decreasing from 0 (top or bottom centre) to pi / 2 (side middle).
    static std::array<std::pair<double, double>, 8> turns(QSizeF size, double radius);
    // 29 (position round the circle from the right middle, clockwise on
    // screen; light) stops of the sweep gradient of the shine.
    static QList<std::pair<double, double>> sweepStops(QSizeF size, double radius);
    // The program's 40 values: turn angles, turn lights x shine, band ends,
    // band lights.
    std::array<double, 40> uniforms(QSizeF size, double radius) const;
    // The rim light of the frost (additive).
    void paintShine(QPainter &painter, const QRectF &rect, double radius) const;
    // The hairline: 0.67 px just outside the outline.
    void paintLine(QPainter &painter, const QRectF &rect, double radius) const;
    // The same hairline as a scene-graph node (vertex colours); null for an
    // empty rect. Reuses `old` when given.
    QSGGeometryNode *lineNode(QSGGeometryNode *old, const QRectF &rect, double radius) const;
    // The hairline's alpha across the rect at x (0..1 of its width).
    double lineAlphaAt(QSizeF size, double radius, double x) const;
};

} // namespace veltrin::glass
