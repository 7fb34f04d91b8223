#pragma once

// The item through which a popup route draws its popup while it morphs out
// of its anchor and back (geometry in popup_morph_geometry.h). It stands
// where the popup is placed, as large as the popup, and holds the popup's
// body (`content`). Every frame of the route's animation it
//  - moves and scales the body onto the growing card and fades it in (the
//    body is never laid out again, only transformed);
//  - draws the card behind the body while the route's platter shows: the
//    surface colour (glass off) or a glass pane (glass on) over the card's
//    outline, joined to the anchor's snapshot by a goo bridge while the two
//    are close, with the card's shadows;
//  - draws the anchor's snapshot (a texture provider the opener gives the
//    route) shrinking into the card and fading, and on the way back growing
//    to the anchor's size.
// A route with a snapshot holder draws nothing until the snapshot exists.
// Without a snapshot the closing popup shrinks to 80 % towards the anchor
// while it fades.

#include "veltrin/glass/liquid_glass_pane.h"
#include "veltrin/glass/rim_light.h"
#include "veltrin/glass/surface_shadow.h"
#include "veltrin/navigation/popup_route.h"
#include "veltrin/overlays/popup_morph_geometry.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::overlays {

class PopupMorph : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::navigation::CommonPopupRoute *route READ route WRITE setRoute NOTIFY routeChanged)
    // The popup's body (a child of the morph, filling it).
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY routeChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor WRITE setSurfaceColor NOTIFY looksChanged)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> shadows READ shadows WRITE setShadows NOTIFY looksChanged)
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY looksChanged)
    Q_PROPERTY(
        veltrin::glass::LiquidGlassStyle regularStyle READ regularStyle WRITE setRegularStyle NOTIFY looksChanged)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle menuStyle READ menuStyle WRITE setMenuStyle NOTIFY looksChanged)
    Q_PROPERTY(veltrin::glass::LiquidGlassRim rim READ rim WRITE setRim NOTIFY looksChanged)
    // What the morph shows this frame (for tests and the benchmark).
    Q_PROPERTY(QRectF cardRect READ cardRect NOTIFY drawn)
    Q_PROPERTY(QRectF sourceRect READ sourceRect NOTIFY drawn)
    Q_PROPERTY(bool joined READ joined NOTIFY drawn)
public:
    explicit PopupMorph(QQuickItem *parent = nullptr);
    ~PopupMorph() override;

    navigation::CommonPopupRoute *route() const { return route_; }
    void setRoute(navigation::CommonPopupRoute *route);
    QQuickItem *content() const { return content_; }
    void setContent(QQuickItem *content);
    QColor surfaceColor() const { return surfaceColor_; }
    void setSurfaceColor(const QColor &color);
    QList<glass::BoxShadow> shadows() const { return shadows_; }
    void setShadows(const QList<glass::BoxShadow> &shadows);
    bool glass() const { return glass_; }
    void setGlass(bool glass);
    glass::LiquidGlassStyle regularStyle() const { return regular_; }
    void setRegularStyle(const glass::LiquidGlassStyle &style);
    glass::LiquidGlassStyle menuStyle() const { return menu_; }
    void setMenuStyle(const glass::LiquidGlassStyle &style);
    glass::LiquidGlassRim rim() const { return rim_; }
    void setRim(const glass::LiquidGlassRim &rim);

    QRectF cardRect() const { return drawing_.card; }
    QRectF sourceRect() const { return drawing_.source; }
    bool joined() const { return drawing_.joined; }

signals:
    void routeChanged();
    void looksChanged();
    void drawn();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    // What one frame draws, in the morph's coordinates.
    struct Drawing {
        bool visible = false; // the card, its fill and shadows
        QRectF card;
        double radius = 0;
        QRectF source; // the snapshot (empty: none)
        double sourceOpacity = 0;
        bool joined = false;
        double neck = 0;
        QColor fill;
        double shadowStrength = 0;
        // The glass pane (glass on): how far between the regular and the
        // menu look.
        double glassAmount = 0;
    };
    void statusChanged();
    void placeContent(QPointF centre, double scale, QPointF contentCentre, double opacity);
    QRectF localAnchor() const;
    void paintGlass();
    bool snapshotReady() const;

    QPointer<navigation::CommonPopupRoute> route_;
    QPointer<QQuickItem> content_;
    QColor surfaceColor_ = Qt::white;
    QList<glass::BoxShadow> shadows_;
    bool glass_ = false;
    glass::LiquidGlassStyle regular_;
    glass::LiquidGlassStyle menu_;
    glass::LiquidGlassRim rim_;
    std::unique_ptr<glass::LiquidGlassPane> pane_;
    Drawing drawing_;
    // Kept when the closing starts.
    double reverseFrom_ = 1;
    std::optional<double> reverseTime_;
    std::optional<QRectF> reverseCard_;
};

} // namespace veltrin::overlays
