#pragma once

// One surface made of several controls: every GooPane below a GooSurface
// reports its rectangle each frame, and the surface paints behind its
// content one merged outline in which the panes of a row flow into each
// other through necks (gooOutline), as a glass pane or a flat fill. A
// pressed pane (inside an elastic press) swells, widens its necks and
// lights the glass from the last pointer position inside it. The outline
// is recomputed only when the rectangles or neck values change. The flat
// fill draws its shadows around each pane's pill, under the fill.

#include "veltrin/glass/liquid_glass_pane.h"
#include "veltrin/glass/surface_shadow.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace veltrin::scaffold {

class GooPane;

// A pane's press amount and its rectangle in surface coordinates.
struct GooRecord {
    double lift = 0;
    QRectF rect;
    bool operator==(const GooRecord &) const = default;
};

// The records in rows (sorted by centre y; a record joins the last row
// when its centre is within half the smaller height of the row's first),
// each row by centre x; empty rects dropped.
QList<GooRecord> gooRows(QList<GooRecord> records);
// One neck value per consecutive pair: 8 + 8 x the larger lift within a
// row, 0 between rows.
QList<double> gooNecks(const QList<GooRecord> &rows);

class GooSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A glass style (liquidGlassStyle) draws glass; undefined: flat.
    Q_PROPERTY(QVariant glass READ glass WRITE setGlass NOTIFY glassChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
public:
    explicit GooSurface(QQuickItem *parent = nullptr);
    ~GooSurface() override;

    QVariant glass() const { return glass_ ? QVariant::fromValue(*glass_) : QVariant(); }
    void setGlass(const QVariant &style);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QList<glass::BoxShadow> shadows() const { return shadows_; }
    void setShadows(const QList<glass::BoxShadow> &shadows);

    void add(GooPane *pane);
    void remove(GooPane *pane);
    // A pane moved, resized or was pressed: a frame is asked for (the
    // surface collects its panes on every frame).
    void paneChanged();

    // What the last collection found (tests).
    const QList<GooRecord> &records() const { return records_; }
    const QList<double> &necks() const { return necks_; }
    const QPainterPath &outline() const { return outline_; }
    int outlineBuilds() const { return outlineBuilds_; }
    std::optional<glass::LiquidGlassGlow> glow() const { return glow_; }
    glass::LiquidGlassPane &pane() { return glassPane_; }
    // Collects the panes now (the window does it once a frame).
    void collect();

signals:
    void glassChanged();
    void colorChanged();
    void shadowsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void paintGlass();
    void updateShadowNodes(QSGNode *holder);

    std::optional<glass::LiquidGlassStyle> glass_;
    QColor color_ = Qt::transparent;
    QList<glass::BoxShadow> shadows_;
    QList<QPointer<GooPane>> panes_;
    glass::LiquidGlassPane glassPane_{this};
    std::optional<QPointF> pointer_;
    QList<GooRecord> records_;
    QList<QRectF> cachedRects_;
    QList<double> necks_;
    QPainterPath outline_;
    int outlineBuilds_ = 0;
    std::optional<glass::LiquidGlassGlow> glow_;
    bool meshDirty_ = true;
    QMetaObject::Connection frame_;
};

// A pane of the nearest GooSurface above it (a plain item when there is
// none): its painted bounds join the surface's outline.
class GooPane : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GooPane(QQuickItem *parent = nullptr);
    ~GooPane() override;

    GooSurface *surface() const { return surface_; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    void attach();
    void detach();

    QPointer<GooSurface> surface_;
    std::function<void()> unfollow_;
    QList<QMetaObject::Connection> watched_;
};

} // namespace veltrin::scaffold
