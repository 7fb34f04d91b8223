/*
 * Draws a scrolling line chart with a tinted area beneath it as a scene graph mesh inside a clip.
 * New points pass through a series that keeps a fixed number of raw values and a smoothed copy;
 * lineChartShape turns the smoothed values into a flattened curve in item coordinates, and
 * lineChartMesh turns that into triangles. Setters only record values and mark work: series
 * changes are applied in the polish step, and the dirty flags tell updatePaintNode whether to
 * rebuild the picture, the clip or both. The series must be applied before painting, because
 * painting reads series_ directly.
 */
#include "veltrin/kit/line_chart.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QSGClipNode>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace veltrin::kit {

namespace {

// Points per curve segment when the curve is flattened: a segment is one
// step (a few pixels at the card's sizes), so eight points are smooth.
constexpr int kSubdivisions = 8;
constexpr double kStrokeWidth = 2;
constexpr double kFillOpacity = 0.14;

// A zero vector stays zero, which lineChartMesh uses to recognise a missing neighbour.
QPointF unit(const QPointF &v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

// A cubic Bézier in one dimension, with a and d as end values and b and c as control values.
double cubicAt(double a, double b, double c, double d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

} // namespace

// Writes the area first and the line after it, so the line is drawn on top. Fewer than two points
// give an empty mesh, since there is no segment to draw.
void lineChartMesh(ShapeMesh &mesh, const QList<QPointF> &curve, double height, const QColor &color) {
    const qsizetype n = curve.size();
    if (n < 2) {
        mesh.vertices.clear();
        mesh.indices.clear();
        return;
    }
    // Three colours only (the fill, the line, transparent), premultiplied
    // once; the buffers are sized once and written by index.
    QColor fillColor = color;
    fillColor.setAlphaF(color.alphaF() * kFillOpacity);
    const QSGGeometry::ColoredPoint2D fill = coloredVertex(QPointF(), fillColor, 1);
    const QSGGeometry::ColoredPoint2D line = coloredVertex(QPointF(), color, 1);
    const QSGGeometry::ColoredPoint2D clear = coloredVertex(QPointF(), color, 0);
    const auto at = [](QSGGeometry::ColoredPoint2D v, const QPointF &p) {
        v.x = float(p.x());
        v.y = float(p.y());
        return v;
    };
    // Each curve point has two vertices for the area and four for the line; each segment has two
    // triangles for the area and six for the line. Three points make 18 vertices and 12 + 36 = 48
    // indices. The loops below write through bare pointers, so these sizes must match them
    // exactly.
    mesh.vertices.resize(6 * n);
    mesh.indices.resize(6 * (n - 1) + 18 * (n - 1));
    QSGGeometry::ColoredPoint2D *vertices = mesh.vertices.data();
    quint32 *indices = mesh.indices.data();
    for (qsizetype i = 0; i < n; ++i) {
        *vertices++ = at(fill, curve[i]);
        *vertices++ = at(fill, QPointF(curve[i].x(), height));
    }
    // Vertices alternate between curve and bottom edge, so segment 0 lies between 0, 1 and 2, 3
    // and becomes the triangles 0-1-3 and 0-3-2.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const auto a = quint32(2 * i);
        for (const quint32 index : {a, a + 1, a + 3, a, a + 3, a + 2})
            *indices++ = index;
    }
    // The line: four rows along the normals (ramp, full, full, ramp).
    const double half = kStrokeWidth / 2;
    // With a width of 2 the offsets are -1.5, -0.5, 0.5 and 1.5: full colour in the middle and a
    // ramp one unit wide centred on each edge, which smooths the line without multisampling.
    const std::array<std::pair<double, const QSGGeometry::ColoredPoint2D *>, 4> rows{
        {{-half - 0.5, &clear}, {-half + 0.5, &line}, {half - 0.5, &line}, {half + 0.5, &clear}}};
    // The line's vertices follow the area's 2n vertices.
    const auto first = quint32(2 * n);
    for (qsizetype i = 0; i < n; ++i) {
        // Clamping the index makes the missing neighbour at either end the point itself, so that
        // side becomes a zero vector and the other side alone sets the direction.
        const QPointF before = unit(curve[i] - curve[std::max<qsizetype>(i - 1, 0)]);
        const QPointF after = unit(curve[std::min(i + 1, n - 1)] - curve[i]);
        // The sum of both unit vectors points along the bisector of the turn. It is zero when the
        // curve doubles back on itself, and then one segment's direction is used.
        QPointF direction = unit(before + after);
        if (direction.isNull())
            direction = after.isNull() ? before : after;
        const QPointF normal(-direction.y(), direction.x());
        // Both neighbouring segments keep the width: 1 / cos of half the
        // turn, bounded for sharp turns.
        const QPointF segment = after.isNull() ? before : after;
        // For a right-angle turn the cosine is about 0.71, so the offset 1.5 grows to about 2.12.
        // The floor of 0.25 limits the growth to four times, so a sharp peak cannot throw out a
        // long spike.
        const double cosine = std::max(std::abs(direction.x() * segment.x() + direction.y() * segment.y()), 0.25);
        for (const auto &[offset, colour] : rows)
            *vertices++ = at(*colour, curve[i] + normal * (offset / cosine));
    }
    // Joins the four rows of point i to those of point i + 1 with three strips of two triangles
    // each.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const quint32 a = first + quint32(i) * 4;
        const quint32 b = a + 4;
        for (quint32 r = 0; r < 3; ++r)
            for (const quint32 index : {a + r, b + r, b + r + 1, a + r, b + r + 1, a + r + 1})
                *indices++ = index;
    }
}

// Bell-curve weights by distance, computed once: 1 at 0, about 0.80 at 1 and about 0.41 at 2. They
// do not add up to 1, so blur divides by the sum it used.
const std::array<double, LineSeries::kRadius + 1> &LineSeries::kernel() {
    static const std::array<double, kRadius + 1> weights = [] {
        std::array<double, kRadius + 1> w{};
        for (int i = 0; i <= kRadius; ++i)
            w[size_t(i)] = std::exp(-double(i * i) / 4.5);
        return w;
    }();
    return weights;
}

// Keeps the newest values at the right end and pads the left with zeros: length 5 with points 7, 8
// gives 0, 0, 0, 7, 8, while length 2 with 7, 8, 9 gives 8, 9. A negative length counts as 0.
LineSeries LineSeries::of(const QList<double> &points, int length) {
    LineSeries series;
    series.raw_ = QList<double>(std::max(length, 0), 0.0);
    const qsizetype count = std::min<qsizetype>(points.size(), series.raw_.size());
    std::copy(points.cend() - count, points.cend(), series.raw_.end() - count);
    series.smooth_ = blur(series.raw_);
    return series;
}

// Shifts the window by the number of new points and keeps its length: 1, 2, 3, 4 with 5 appended
// gives 2, 3, 4, 5. If at least a full window arrives, only its tail is kept.
LineSeries LineSeries::append(const QList<double> &newPoints) const {
    LineSeries next;
    const qsizetype length = raw_.size();
    next.raw_.reserve(length);
    if (newPoints.size() < length) {
        next.raw_.append(raw_.mid(newPoints.size()));
        next.raw_.append(newPoints);
    } else {
        next.raw_ = newPoints.mid(newPoints.size() - length);
    }
    // Smooths from the raw values again; blurring the smoothed copy would flatten old points
    // further with each append.
    next.smooth_ = blur(next.raw_);
    return next;
}

QList<double> LineSeries::blur(const QList<double> &values) {
    const auto &k = kernel();
    const qsizetype n = values.size();
    QList<double> out(n, 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        double sum = 0;
        double weights = 0;
        // Near the ends the window is cut short. Dividing by the weights actually used keeps a
        // constant series constant there, instead of letting it sag towards zero.
        const qsizetype from = std::max<qsizetype>(0, i - kRadius);
        const qsizetype to = std::min<qsizetype>(i + kRadius, n - 1);
        for (qsizetype j = from; j <= to; ++j) {
            const double w = k[size_t(std::abs(j - i))];
            sum += values[j] * w;
            weights += w;
        }
        out[i] = weights > 0 ? sum / weights : 0;
    }
    return out;
}

// Slopes are in value units per step and stay zero at both ends. The values must not be negative,
// because std::clamp needs its lower bound to be no higher than its upper one.
QList<double> LineSeries::slopesOf(const QList<double> &values) {
    const qsizetype n = values.size();
    QList<double> slopes(n, 0.0);
    for (qsizetype i = 1; i + 1 < n; ++i) {
        // Keeps the curve from dipping below zero: lineChartShape places control values a third of
        // the slope away, so a slope of at most 3 times the value cannot push them under it. For
        // 8, 1, 0 the middle slope is cut from -4 to -3, and its control value 1 - 3 / 3 lands on
        // 0.
        const double limit = 3 * values[i];
        slopes[i] = std::clamp((values[i + 1] - values[i - 1]) / 2, -limit, limit);
    }
    return slopes;
}

LineChartShape lineChartShape(const LineSeries &series, int maxPoints, double minScale, double width, double height) {
    LineChartShape shape;
    const QList<double> &v = series.smooth();
    const qsizetype n = v.size();
    if (n < 2 || maxPoints < 2)
        return shape;
    const QList<double> m = LineSeries::slopesOf(v);
    // The spacing depends on maxPoints and not on the series length, and the last value sits at
    // the right edge. With width 300 and maxPoints 61 the step is 5, so a series of 63 values
    // starts at x = -10, left of the chart.
    const double step = width / (maxPoints - 1);
    const double x0 = width - double(n - 1) * step;
    // The cubic Hermite curve through the values, in value units (up is
    // positive), flattened.
    QList<QPointF> curve;
    curve.reserve((n - 1) * kSubdivisions + 1);
    curve.append(QPointF(x0, v[0]));
    double highest = v[0];
    for (qsizetype i = 1; i < n; ++i) {
        const double xa = x0 + double(i - 1) * step;
        // Converts the slopes at both ends of the segment into Bézier control values.
        const double c1 = v[i - 1] + m[i - 1] / 3;
        const double c2 = v[i] - m[i] / 3;
        for (int s = 1; s <= kSubdivisions; ++s) {
            const double t = double(s) / kSubdivisions;
            const double value = cubicAt(v[i - 1], c1, c2, v[i], t);
            curve.append(QPointF(xa + t * step, value));
            highest = std::max(highest, value);
        }
    }
    // The peak is taken from the flattened curve, because the curve can rise above the values
    // between them. minScale keeps a series of tiny values from filling the whole height.
    shape.top = std::max(minScale, highest);
    // Leaves two units above the peak as room for the stroke. With height 42 and top 20 the scale
    // is 2, so 20 lands at y = 2 and 0 at y = 42. A top of 0 or less puts the line flat on the
    // bottom edge.
    const double scale = shape.top > 0 ? (height - 2) / shape.top : 0;
    for (QPointF &p : curve)
        p.setY(height - p.y() * scale);
    shape.curve = std::move(curve);
    return shape;
}

LineChart::LineChart(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    // The first series is made before the first frame (polish runs once the
    // item is in a window).
    polish();
}

LineChart::~LineChart() = default;

// Unlike the other setters this one does not compare. New points under an unchanged version do not
// reach a started series unless maxPoints changes too, since the version tells how many are new.
void LineChart::setPoints(const QList<double> &points) {
    points_ = points;
    emit pointsChanged();
    configurationChanged();
}

void LineChart::setVersion(int version) {
    if (version == version_)
        return;
    version_ = version;
    emit versionChanged();
    configurationChanged();
}

void LineChart::setMaxPoints(int maxPoints) {
    // At least two points, because lineChartShape divides the width by maxPoints - 1.
    maxPoints = std::max(maxPoints, 2);
    if (maxPoints == maxPoints_)
        return;
    maxPoints_ = maxPoints;
    emit maxPointsChanged();
    configurationChanged();
}

// Affects only the vertical scale, so the picture is redrawn and the series is left as it is.
void LineChart::setMinScale(double minScale) {
    if (minScale == minScale_)
        return;
    minScale_ = minScale;
    emit minScaleChanged();
    pictureDirty_ = true;
    update();
}

void LineChart::setColor(const QColor &color) {
    if (color == color_)
        return;
    color_ = color;
    emit colorChanged();
    pictureDirty_ = true;
    update();
}

void LineChart::setClipInset(double inset) {
    if (inset == clipInset_)
        return;
    clipInset_ = inset;
    clipDirty_ = true;
    emit clipChanged();
    update();
}

void LineChart::setClipRadius(double radius) {
    if (radius == clipRadius_)
        return;
    clipRadius_ = radius;
    clipDirty_ = true;
    emit clipChanged();
    update();
}

// Points and version come from two bindings in either order: the new
// configuration is read once both have landed (before the frame), or when
// the series is asked for.
void LineChart::configurationChanged() {
    pending_ = true;
    polish();
}

// Applies waiting changes first, so a caller need not wait for the polish step.
const LineSeries &LineChart::series() {
    if (pending_ || !started_)
        applyConfiguration();
    return series_;
}

void LineChart::updatePolish() {
    if (pending_ || !started_)
        applyConfiguration();
}

void LineChart::applyConfiguration() {
    pending_ = false;
    bool rebuild = !started_ || maxPoints_ != appliedMaxPoints_;
    if (!rebuild) {
        // The version difference is the number of new points at the end of points_: going from 10
        // to 12 appends the last two. A version that went backwards, or moved further than the
        // list is long, cannot be bridged by appending and forces a rebuild.
        const int d = version_ - appliedVersion_;
        if (d < 0 || d > points_.size()) {
            rebuild = true;
        } else if (d > 0) {
            series_ = series_.append(points_.mid(points_.size() - d));
            ++appends_;
            pictureDirty_ = true;
            update();
        }
    }
    if (rebuild) {
        series_ = LineSeries::of(points_, seriesLength());
        ++rebuilds_;
        pictureDirty_ = true;
        update();
    }
    started_ = true;
    // Records what the series was built from, so the next difference counts from here.
    appliedVersion_ = version_;
    appliedMaxPoints_ = maxPoints_;
}

// A move without a resize needs no new mesh, because the coordinates are relative to the item.
void LineChart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        pictureDirty_ = true;
        clipDirty_ = true;
        update();
    }
}

QSGNode *LineChart::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0) {
        // Deleting the clip node takes its mesh child with it. The next positive size then starts
        // from a new node.
        delete old;
        pictureDirty_ = true;
        return nullptr;
    }
    // The root is a clip node with the mesh as its first child, as built below; both casts rely on
    // that structure.
    auto *clip = static_cast<QSGClipNode *>(old);
    QSGGeometryNode *mesh = nullptr;
    if (!clip) {
        clip = new QSGClipNode;
        clip->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0));
        clip->setFlag(QSGNode::OwnsGeometry);
        mesh = newShapeMeshNode();
        clip->appendChildNode(mesh);
        pictureDirty_ = true;
        clipDirty_ = true;
    } else {
        mesh = static_cast<QSGGeometryNode *>(clip->firstChild());
    }
    if (clipDirty_) {
        clipDirty_ = false;
        const QRectF box(0, 0, w, h);
        // The top is raised by the radius to move the upper rounded corners out of sight. A 200 by
        // 100 chart with inset 1 and radius 12 gives a box from (1, -12) to (199, 99).
        const QRectF cut = box.adjusted(clipInset_, -clipRadius_, -clipInset_, -clipInset_);
        QSGGeometry *geometry = clip->geometry();
        if (clipRadius_ <= 0) {
            // A rectangle: the scissor, no stencil.
            clip->setIsRectangular(true);
            clip->setClipRect(cut.intersected(box));
            geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
            geometry->allocate(4);
            QSGGeometry::updateRectGeometry(geometry, cut.intersected(box));
        } else {
            // The rounded bottom corners as a stencil: the superellipse of a
            // box reaching above the chart, so only its lower corners cut.
            clip->setIsRectangular(false);
            clip->setClipRect(cut.intersected(box));
            const QList<QPointF> outline = superellipseOutline(cut, AppRadius::all(clipRadius_));
            // The outline is convex: triangles from its first point (RHI
            // draws no fans).
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            const qsizetype n = outline.size();
            // An outline of n points gives n - 2 triangles, so 5 points need 9 vertices; fewer
            // than three points give none.
            geometry->allocate(int(std::max<qsizetype>(0, n - 2) * 3));
            QSGGeometry::Point2D *points = geometry->vertexDataAsPoint2D();
            for (qsizetype i = 1; i + 1 < n; ++i) {
                points[(i - 1) * 3].set(float(outline[0].x()), float(outline[0].y()));
                points[(i - 1) * 3 + 1].set(float(outline[i].x()), float(outline[i].y()));
                points[(i - 1) * 3 + 2].set(float(outline[i + 1].x()), float(outline[i + 1].y()));
            }
        }
        clip->markDirty(QSGNode::DirtyGeometry);
    }
    // A change of clip alone keeps the existing mesh.
    if (!pictureDirty_)
        return clip;
    pictureDirty_ = false;
    const LineChartShape shape = lineChartShape(series_, maxPoints_, minScale_, w, h);
    ShapeMesh data;
    lineChartMesh(data, shape.curve, h, color_);
    QSGGeometry *geometry = mesh->geometry();
    // Same counts as last time (the usual case): the buffers are rewritten
    // in place, no new allocation.
    if (geometry->vertexCount() != data.vertices.size() || geometry->indexCount() != data.indices.size())
        geometry->allocate(int(data.vertices.size()), int(data.indices.size()));
    // The copies write coloured points and 32-bit indices, so the mesh node's geometry must have
    // been created with those types.
    std::copy(data.vertices.cbegin(), data.vertices.cend(), geometry->vertexDataAsColoredPoint2D());
    std::copy(data.indices.cbegin(), data.indices.cend(), geometry->indexDataAsUInt());
    mesh->markDirty(QSGNode::DirtyGeometry);
    return clip;
}

} // namespace veltrin::kit
