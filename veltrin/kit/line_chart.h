#pragma once

// A small live chart of recent values: a smoothed curve with a translucent
// fill under it, the newest value on the right edge, scrolling left as
// values arrive. No axes, labels or grid; it is read as a shape.
//
// Cheap to update: the caller's buffer counts its values (`version`), and
// a new value only appends to the kept series (one smoothing pass over
// maxPoints + 5 values), never a reparse of the buffer. The node's vertex
// buffer keeps its size from sample to sample and is rewritten in place;
// nothing is recomputed when nothing new arrived. There is no motion: each
// value shifts the curve one step at once.
//
//   LineChart { points: history.uploads; version: history.version; maxPoints: 30;
//               minScale: 8192; color: Theme.primary }

#include "veltrin/ui/shape_geometry.h"

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

namespace veltrin::kit {

// The kept values and their smoothed form, always the same length, oldest
// first; missing history is 0. A value: appending gives a new series.
class LineSeries {
public:
    // Half the smoothing window: a Gaussian of 1.5 samples cut at 2.5.
    static constexpr int kRadius = 4;
    static const std::array<double, kRadius + 1> &kernel();

    LineSeries() = default;
    // `length` values from the last of `points` (zeros on the left).
    static LineSeries of(const QList<double> &points, int length);
    // Adds `newPoints` at the end and drops as many of the oldest.
    LineSeries append(const QList<double> &newPoints) const;

    const QList<double> &raw() const { return raw_; }
    const QList<double> &smooth() const { return smooth_; }

    // Weighted means over the kernel, divided by the weights used, so the
    // ends are not pulled towards 0.
    static QList<double> blur(const QList<double> &values);
    // Tangents per step: central differences clamped to ±3 × the value
    // (0 at both ends), so the curve never swings below 0 beside small values.
    static QList<double> slopesOf(const QList<double> &values);

private:
    QList<double> raw_;
    QList<double> smooth_;
};

// The picture of a series in a box of w × h, in item pixels: the curve's
// centre line (flattened) and the full-scale value.
struct LineChartShape {
    QList<QPointF> curve;
    double top = 0;
};
// The curve enters from left of the box (the radius + 1 oldest values feed
// the smoothing only); the last value sits on the right edge, the highest
// point of the curve 2 px below the top edge, value 0 on the bottom edge.
LineChartShape lineChartShape(const LineSeries &series, int maxPoints, double minScale, double width, double height);
// The fill down to `height` and the 2-pixel line with a one-pixel coverage
// ramp on both sides, as vertex-coloured triangles into `mesh` (emptied
// first). The counts depend only on the number of curve points.
void lineChartMesh(ShapeMesh &mesh, const QList<QPointF> &curve, double height, const QColor &color);

class LineChart : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> points READ points WRITE setPoints NOTIFY pointsChanged)
    // How many values the caller's buffer has received; back to 0 (or any
    // smaller number) when it replaced the buffer.
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(int maxPoints READ maxPoints WRITE setMaxPoints NOTIFY maxPointsChanged)
    Q_PROPERTY(double minScale READ minScale WRITE setMinScale NOTIFY minScaleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The shape the chart is cut to: its box less `clipInset` on the left,
    // right and bottom, with bottom corners of `clipRadius` (a superellipse),
    // so a chart that runs past a rounded tile's edges ends at them. 0 and
    // 0: the box itself.
    Q_PROPERTY(double clipInset READ clipInset WRITE setClipInset NOTIFY clipChanged)
    Q_PROPERTY(double clipRadius READ clipRadius WRITE setClipRadius NOTIFY clipChanged)
public:
    explicit LineChart(QQuickItem *parent = nullptr);
    ~LineChart() override;

    QList<double> points() const { return points_; }
    void setPoints(const QList<double> &points);
    int version() const { return version_; }
    void setVersion(int version);
    int maxPoints() const { return maxPoints_; }
    void setMaxPoints(int maxPoints);
    double minScale() const { return minScale_; }
    void setMinScale(double minScale);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double clipInset() const { return clipInset_; }
    void setClipInset(double inset);
    double clipRadius() const { return clipRadius_; }
    void setClipRadius(double radius);

    // The series shown after the configuration in force (points, version
    // and maxPoints read together, as after a frame's bindings).
    const LineSeries &series();
    // How often the series was built from the whole buffer, and how often
    // new values were appended (tests and the benchmark read them).
    int rebuilds() const { return rebuilds_; }
    int appends() const { return appends_; }

signals:
    void pointsChanged();
    void versionChanged();
    void maxPointsChanged();
    void minScaleChanged();
    void colorChanged();
    void clipChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void configurationChanged();
    void applyConfiguration();
    int seriesLength() const { return maxPoints_ + LineSeries::kRadius + 1; }

    QList<double> points_;
    int version_ = 0;
    int maxPoints_ = 30;
    double minScale_ = 0;
    QColor color_ = Qt::black;
    double clipInset_ = 0;
    double clipRadius_ = 0;
    bool clipDirty_ = true;

    LineSeries series_;
    bool started_ = false;
    bool pending_ = false;
    int appliedVersion_ = 0;
    int appliedMaxPoints_ = 0;
    bool pictureDirty_ = true;
    int rebuilds_ = 0;
    int appends_ = 0;
};

} // namespace veltrin::kit
