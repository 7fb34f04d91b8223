#pragma once

// The application's vector glyphs: a glyph is a short list of shapes on a
// 24 x 24 design grid (origin top left, y downwards), each with a role that
// tells the painter (glyph_painter.h) how to stroke, fill or cut it. Glyphs
// are immutable and shared (GlyphPtr); two glyphs are the same only when
// they are the same object, which is what the painter's caches key on.

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace veltrin::kit {

enum class GlyphRole {
    // An open or closed stroke whose width follows the fill level.
    Line,
    // An area: always outlined, its inside fills with the fill level.
    Body,
    // A mark inside a body: drawn on top while unfilled, cut out as it fills.
    Detail,
};

struct GlyphVertex {
    double x = 0;
    double y = 0;
    // The corner radius here; 0 for a sharp corner or an end point.
    double radius = 0;

    QPointF offset() const { return {x, y}; }
};

class GlyphShape {
public:
    GlyphShape(GlyphRole role, bool filled) : role_(role), filled_(filled) {}
    virtual ~GlyphShape() = default;
    GlyphShape(const GlyphShape &) = delete;
    GlyphShape &operator=(const GlyphShape &) = delete;

    GlyphRole role() const { return role_; }
    // Painted as a solid area instead of a stroke.
    bool filled() const { return filled_; }
    // The shape in grid units.
    virtual QPainterPath path() const = 0;
    // Circles get an exact ring as their cut (glyph_painter.cpp).
    virtual bool isCircle() const { return false; }

private:
    GlyphRole role_;
    bool filled_;
};

using GlyphShapePtr = std::shared_ptr<const GlyphShape>;

// Straight edges through the vertices, each inner corner (every corner when
// closed) rounded by its vertex radius, never by more than half of either
// adjoining edge. At least two vertices (three when closed), no two
// consecutive ones equal: anything else throws std::invalid_argument.
class GlyphPolyline : public GlyphShape {
public:
    GlyphPolyline(GlyphRole role, bool filled, std::vector<GlyphVertex> vertices, bool closed);
    QPainterPath path() const override;
    const std::vector<GlyphVertex> &vertices() const { return vertices_; }
    bool closed() const { return closed_; }

private:
    std::vector<GlyphVertex> vertices_;
    bool closed_;
};

// SVG path data, read on first use and remembered with the shape.
class GlyphPath : public GlyphShape {
public:
    GlyphPath(GlyphRole role, bool filled, QString data);
    // The parsed path; empty (and logged once) when the data is malformed.
    QPainterPath path() const override;
    // How many times this shape's data was read (tests).
    int readCount() const;

private:
    QString data_;
    mutable std::once_flag once_;
    mutable QPainterPath parsed_;
    mutable int reads_ = 0;
};

// A rounded rectangle with continuous (superellipse) corners.
class GlyphBox : public GlyphShape {
public:
    GlyphBox(GlyphRole role, bool filled, double left, double top, double right, double bottom, double radius);
    QPainterPath path() const override;

private:
    double left_, top_, right_, bottom_, radius_;
};

class GlyphCircle : public GlyphShape {
public:
    GlyphCircle(GlyphRole role, bool filled, double cx, double cy, double radius);
    QPainterPath path() const override;
    bool isCircle() const override { return true; }
    QPointF center() const { return {cx_, cy_}; }
    double radius() const { return radius_; }

private:
    double cx_, cy_, radius_;
};

// An open arc from `start` through `sweep` (radians, clockwise positive on
// the y-down grid).
class GlyphArc : public GlyphShape {
public:
    GlyphArc(GlyphRole role, bool filled, double cx, double cy, double radius, double start, double sweep);
    QPainterPath path() const override;

private:
    double cx_, cy_, radius_, start_, sweep_;
};

class GlyphOval : public GlyphShape {
public:
    GlyphOval(GlyphRole role, bool filled, double left, double top, double right, double bottom);
    QPainterPath path() const override;

private:
    double left_, top_, right_, bottom_;
};

// A segment between two node circles, stopping 4.2 short of each end (the
// node radius 2.4 plus the gap 1.8). The points must differ.
class GlyphLink : public GlyphShape {
public:
    GlyphLink(GlyphRole role, bool filled, QPointF from, QPointF to, double nodeRadius);
    QPainterPath path() const override;

    static constexpr double kShortening = 4.2;

private:
    QPointF from_, to_;
    double nodeRadius_;
};

struct GlyphCaches;

class Glyph {
public:
    Glyph(std::vector<GlyphShapePtr> shapes, bool matchTextDirection = false);
    ~Glyph();
    Glyph(const Glyph &) = delete;
    Glyph &operator=(const Glyph &) = delete;

    const std::vector<GlyphShapePtr> &shapes() const { return shapes_; }
    // Mirrored horizontally in right-to-left text.
    bool matchTextDirection() const { return matchTextDirection_; }
    bool hasRole(GlyphRole role) const;

    // The painter's memory of this glyph (its cut body and meshes); dies
    // with the glyph, so a glyph no longer referenced drops out.
    GlyphCaches &caches() const { return *caches_; }

private:
    std::vector<GlyphShapePtr> shapes_;
    bool matchTextDirection_;
    std::unique_ptr<GlyphCaches> caches_;
};

using GlyphPtr = std::shared_ptr<const Glyph>;

// SVG 1.1 path data ("d"): M L H V C S Q T A Z in both cases, numbers with
// optional sign, fraction and exponent, separated by white space and/or one
// comma or by the sign or point that starts the next number, arc flags as
// single 0 or 1. Every segment becomes move, line, cubic or close (quadratics
// raised, smooth forms reflected, arcs split into cubics).
struct PathDataResult {
    std::optional<QPainterPath> path;
    // Where and why the data was refused, when it was.
    QString error;
};

// Longer data is refused without being read.
inline constexpr int kMaxPathDataLength = 4096;
PathDataResult parsePathData(QStringView data);

} // namespace veltrin::kit
