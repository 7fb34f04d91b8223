#pragma once

// Liquid glass: the scope that tells components whether to draw glass, the
// host that captures, once per frame, what lies behind every pane below it,
// and the pane item that shades itself from that capture (or draws frost
// when it was not served). How the capture maps onto Qt Quick's scene graph
// is written down in docs/views.md ("Glass").

#include "veltrin/glass/liquid_glass_style.h"
#include "veltrin/glass/rim_light.h"
#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/scope.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSet>
#include <QTransform>
#include <QtQml/qqml.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QQmlComponent;

namespace veltrin::glass {

Q_NAMESPACE

enum class LiquidGlassQuality { Standard, Ultra };
Q_ENUM_NS(LiquidGlassQuality)
// "LiquidGlassQuality.standard" / "LiquidGlassQuality.ultra".
QString qualityText(LiquidGlassQuality quality);

// The process-wide capture stamp: advances at the start of every capture of
// any host and whenever a host lets its capture go. A pane served in a
// capture carries that capture's stamp; any other pane draws frost.
qint64 captureStamp();
qint64 advanceCaptureStamp();

// Whether glass is on and at which quality. `LiquidGlassScope.enabled` and
// `.quality` publish on an item; `of` (glass at ultra), `dockOf` (glass on)
// and `qualityOf` read the nearest publisher (false, false, ultra without
// one).
class LiquidGlassScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LiquidGlassScope is an attached type")
    QML_ATTACHED(veltrin::glass::LiquidGlassScope)
    Q_PROPERTY(bool enabled READ ownEnabled WRITE setEnabled NOTIFY scopeChanged)
    Q_PROPERTY(veltrin::glass::LiquidGlassQuality quality READ ownQuality WRITE setQuality NOTIFY scopeChanged)
    Q_PROPERTY(bool of READ of NOTIFY scopeChanged)
    Q_PROPERTY(bool dockOf READ dockOf NOTIFY scopeChanged)
    Q_PROPERTY(veltrin::glass::LiquidGlassQuality qualityOf READ qualityOf NOTIFY scopeChanged)
public:
    explicit LiquidGlassScope(QObject *owner);
    ~LiquidGlassScope() override;
    static LiquidGlassScope *qmlAttachedProperties(QObject *object);

    bool ownEnabled() const { return enabled_; }
    LiquidGlassQuality ownQuality() const { return quality_; }
    void setEnabled(bool enabled);
    void setQuality(LiquidGlassQuality quality);

    bool of() const;
    bool dockOf() const;
    LiquidGlassQuality qualityOf() const;

signals:
    void scopeChanged();

protected:
    // -1 without a scope; else bit 0 = enabled, bit 1 = ultra.
    QVariant fallback() const override { return -1; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit scopeChanged(); }

private:
    bool enabled_ = false;
    LiquidGlassQuality quality_ = LiquidGlassQuality::Ultra;
};

// A light on the glass: around `center` (pane coordinates) within
// `radius`, of `strength`; `bias` flattens its falloff (0: brightest at the
// centre, towards 1: even over the radius). The press glow has bias 0.
struct LiquidGlassGlow {
    Q_GADGET
    QML_VALUE_TYPE(liquidGlassGlow)
    Q_PROPERTY(QPointF center MEMBER center)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double strength MEMBER strength)
    Q_PROPERTY(double bias MEMBER bias)
public:
    QPointF center;
    double radius = 1;
    double strength = 0;
    double bias = 0;
    bool operator==(const LiquidGlassGlow &) const = default;
};

// The saturation and brightness colour matrix (rows r, g, b, a; columns r,
// g, b, a, offset), BT.709 luma weights.
std::array<double, 20> opticsMatrix(double saturation, double brightness);

// The width of the edge band in which the full program's edge terms can be
// non-zero (the interior is left to the flat program), or 0 when the pane
// is not split: frost mix (host value 18), magnify or negative refraction,
// or a shortest side of at most four band widths. Host value 8 is one
// device pixel in pane units.
// With a rim the band reaches at least the rim's deepest band end (5).
double edgeBand(const LiquidGlassStyle &style, const std::array<float, 23> &hostBlock, QSizeF size, bool rim = false);

// The outline profile of a custom outline: the distance from `origin` to
// the outline along each of 64 directions (k x 2 pi / 64); 0 where no part
// of the outline lies in that direction.
std::array<double, 64> liquidGlassProfile(const QPainterPath &path, QPointF origin);

// Panes merged into one outline ("goo"): the outline, the pane rects merged
// into it, the smoothing between consecutive rects and an optional corner
// radius. `uniforms()` is the 68-value block the full program reads; it has
// room for six rects and five necks, later ones are not carried.
struct LiquidGlassGoo {
    static constexpr int maxRects = 6;
    QPainterPath path;
    QList<QRectF> rects;
    QList<double> necks;
    std::optional<double> cornerRadius;
    std::array<double, 68> uniforms() const;
};

// Where and how finely the backdrop of a pane is captured: the
// down-sampling factor (1..8 from the blur, more when the area's longer side
// would exceed 2048 texels), texels per logical pixel, the blur in texels
// (sigma), the blur still to apply once down-sampled (residual), and the
// area moved outward onto whole texels with its size in texels.
struct CapturePlacement {
    int factor = 1;
    double texelScale = 1;
    double sigma = 0;
    double residual = 0;
    QRectF region;
    QSize texelSize;
};
CapturePlacement capturePlacement(double blur, double scale, double devicePixelRatio, const QRectF &area);

// The enumeration's QML face: LiquidGlassQuality.Standard / .Ultra.
namespace LiquidGlassQualityForeign {
Q_NAMESPACE
QML_NAMED_ELEMENT(LiquidGlassQuality)
QML_FOREIGN_NAMESPACE(veltrin::glass)
} // namespace LiquidGlassQualityForeign

class LiquidGlassHost;
class PaneLayer;

// One glass pane. Its children are its content; while a host serves it the
// content is drawn above the glass by the host's pane layer, otherwise the
// item draws frost itself with the content on top.
class LiquidGlass : public QQuickItem, private ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT)
    // The whole look at once (a preset of LiquidGlassStyles); the single
    // values below change one number of it.
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle style READ style WRITE setStyle NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY lookChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(double frostMix READ frostMix WRITE setFrostMix NOTIFY lookChanged)
    Q_PROPERTY(double frostBlur READ frostBlur WRITE setFrostBlur NOTIFY lookChanged)
    Q_PROPERTY(double refraction READ refraction WRITE setRefraction NOTIFY lookChanged)
    Q_PROPERTY(double bevel READ bevel WRITE setBevel NOTIFY lookChanged)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY lookChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY lookChanged)
    Q_PROPERTY(double highlight READ highlight WRITE setHighlight NOTIFY lookChanged)
    Q_PROPERTY(double highlightWidth READ highlightWidth WRITE setHighlightWidth NOTIFY lookChanged)
    Q_PROPERTY(double edgeShade READ edgeShade WRITE setEdgeShade NOTIFY lookChanged)
    Q_PROPERTY(QObject *group READ group WRITE setGroup NOTIFY lookChanged)
    // The lit rim (none: all zeros): its light in the glass (or the frost's
    // shine) and its hairline just outside the outline.
    Q_PROPERTY(veltrin::glass::LiquidGlassRim rim READ rimLight WRITE setRimLight NOTIFY lookChanged)
    // Box shadows drawn outside the pane's rounded outline only.
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> shadows READ shadows WRITE setShadows NOTIFY lookChanged)
    // Pressed: a glow where the pointer went down grows in (120 ms, ease
    // out); released, it widens to four times its radius while it fades
    // (360 ms), staying where the pointer was.
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    // A glow of the owner's own; set, it replaces the press glow.
    Q_PROPERTY(veltrin::glass::LiquidGlassGlow glow READ glow WRITE setGlow RESET resetGlow NOTIFY lookChanged)
    Q_PROPERTY(double press READ press NOTIFY lookChanged)
    // A rectangle (pane coordinates) the capture also covers, so that it
    // can be kept while the pane moves inside it; empty: none.
    Q_PROPERTY(QRectF hold READ hold WRITE setHold NOTIFY lookChanged)
    // With a hold: an upper bound of the blur (below 0: none).
    Q_PROPERTY(double holdFrost READ holdFrost WRITE setHoldFrost NOTIFY lookChanged)
    // The blur stays the same on screen whatever the pane's scale.
    Q_PROPERTY(bool steadyFrost READ steadyFrost WRITE setSteadyFrost NOTIFY lookChanged)
    Q_PROPERTY(bool served READ served NOTIFY servedChanged)
public:
    explicit LiquidGlass(QQuickItem *parent = nullptr);
    ~LiquidGlass() override;

    QQmlListProperty<QObject> content();
    QQuickItem *contentItem() const { return content_; }

    const LiquidGlassStyle &style() const { return style_; }
    void setStyle(const LiquidGlassStyle &style);
    double radius() const { return radius_; }
    void setRadius(double radius);
    QColor tint() const { return style_.tint; }
    void setTint(const QColor &tint);
    double blur() const { return style_.blur; }
    void setBlur(double value);
    double frostMix() const { return style_.frostMix; }
    void setFrostMix(double value);
    double frostBlur() const { return style_.frostBlur; }
    void setFrostBlur(double value);
    double refraction() const { return style_.refraction; }
    void setRefraction(double value);
    double bevel() const { return style_.bevel; }
    void setBevel(double value);
    double saturation() const { return style_.saturation; }
    void setSaturation(double value);
    double brightness() const { return style_.brightness; }
    void setBrightness(double value);
    double highlight() const { return style_.highlight; }
    void setHighlight(double value);
    double highlightWidth() const { return style_.highlightWidth; }
    void setHighlightWidth(double value);
    double edgeShade() const { return style_.edgeShade; }
    void setEdgeShade(double value);
    QObject *group() const { return group_; }
    void setGroup(QObject *group);
    QRectF hold() const { return hold_; }
    void setHold(const QRectF &hold);
    double holdFrost() const { return holdFrost_; }
    void setHoldFrost(double value);
    bool steadyFrost() const { return steadyFrost_; }
    void setSteadyFrost(bool steady);
    // The pane's shape (pane coordinates): by default its rounded rectangle;
    // a closed outline (kind 1, its profile taken around the pane's centre);
    // or goo (kind 2, merged pills with their uniform block).
    void setOutline(const QPainterPath &path);
    void setGoo(const LiquidGlassGoo &goo);
    void clearShape();
    // The rim light's 40 uniform values (none: no rim). A pane with a rim is
    // never flat, and its edge band reaches the rim.
    void setRim(const std::optional<std::array<double, 40>> &rim);
    // The block in force: the rim light's for the pane's size and radius,
    // else the one set directly.
    std::optional<std::array<double, 40>> rim() const;
    LiquidGlassRim rimLight() const { return rimLight_; }
    void setRimLight(const LiquidGlassRim &rim);
    const QList<BoxShadow> &shadows() const { return shadows_; }
    void setShadows(const QList<BoxShadow> &shadows);
    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    // The animated press value (0..1).
    double press() const { return press_; }
    LiquidGlassGlow glow() const { return glow_.value_or(LiquidGlassGlow{}); }
    void setGlow(const LiquidGlassGlow &glow);
    void resetGlow();
    // The glow the glass shows now: the owner's, else the press glow.
    LiquidGlassGlow currentGlow() const;
    // Where the last pointer went down or moved over the content (none
    // once the press is back at 0).
    std::optional<QPointF> pressPosition() const { return pressPosition_; }
    // The motion-duration rule the press follows (the kit installs its
    // reduced-motion rule; by default durations stand).
    static void setMotionDuration(std::function<int(int)> rule);
    const QPainterPath &outline() const { return path_; }
    int shapeKind() const { return shapeKind_; }
    const std::array<double, 64> &profile() const { return profile_; }
    const std::array<double, 68> &gooBlock() const { return gooBlock_; }

    // The host's placement of a held capture, kept while it still fits.
    std::optional<CapturePlacement> placementCache;

    // Whether the last capture served this pane (its stamp is current).
    bool served() const;
    qint64 stamp() const { return stamp_; }

    // Runs `render` (which returns a picture of some part of the scene)
    // with every pane and pane layer drawing nothing, so that the picture
    // contains no glass; restores pane drawing also when `render` throws.
    static QImage withoutPanes(const std::function<QImage()> &render);
    // Whether a caller of withoutPanes is rendering right now.
    static bool panesSuppressed();

    // Host side.
    void serve(qint64 stamp, PaneLayer *layer);
    void refuse(qint64 stamp);
    void unserve();
    PaneLayer *layer() const { return layer_; }

signals:
    void lookChanged();
    void servedChanged();
    void pressedChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend class PaneContent;
    void changed();
    void placeContent(QQuickItem *parent);
    void dropLayer();
    void tick(double seconds) override;
    void setPress(double press);
    void pointerAt(const QPointF &contentPosition, bool downOrMove);
    void startPress();
    void stopTicking();

    QQuickItem *content_;
    LiquidGlassStyle style_;
    double radius_ = 16;
    QPointer<QObject> group_;
    QPainterPath path_;
    int shapeKind_ = 0;
    std::array<double, 64> profile_{};
    std::array<double, 68> gooBlock_{};
    std::optional<std::array<double, 40>> rim_;
    LiquidGlassRim rimLight_;
    QList<BoxShadow> shadows_;
    bool pressed_ = false;
    double press_ = 0;
    std::optional<LiquidGlassGlow> glow_;
    std::optional<QPointF> pressPosition_;
    // The press animation: from `pressFrom_` at `pressStart_` (clock
    // seconds, below 0 until the first tick) to the target in `pressSpan_`.
    double pressFrom_ = 0;
    double pressStart_ = -1;
    double pressSpan_ = 0;
    QPointer<AnimationClock> clock_;
    QRectF hold_;
    double holdFrost_ = -1;
    bool steadyFrost_ = false;
    qint64 stamp_ = -1;
    bool refused_ = false;
    bool serving_ = false;
    QPointer<PaneLayer> layer_;
    bool frostDirty_ = true;
};

// The item a host puts above the captured content for one served pane: it
// draws the pane's glass from the capture of its pass, with the pane's
// content above it.
class PaneLayer : public QQuickItem {
    Q_OBJECT
public:
    explicit PaneLayer(QQuickItem *parent);

    struct Frame {
        QPointer<QQuickItem> capture; // texture provider of the band
        // The band's blur, across and then down (texture providers); the
        // programs sample the second. Null when the band is not blurred.
        std::array<QPointer<QQuickItem>, 2> blurred{};
        // The pass's second, stronger blurred capture (frost mix), if any.
        QPointer<QQuickItem> frostCapture;
        std::array<float, 23> hostBlock{};
        LiquidGlassStyle style;
        double radius = 0;
        QSizeF size;
        bool flat = false;
        // No program can run: the frost fallback drawn over the capture.
        bool frost = false;
        // The capture's size in texels, as the host asked for it.
        QSize texels;
        // A custom outline: its profile (shape kind 1) and, for goo, the
        // goo block (shape kind 2). Zeros for a rounded pane.
        int shapeKind = 0;
        std::array<double, 64> profile{};
        std::array<double, 68> goo{};
        // The custom outline or goo path (pane coordinates); empty for a
        // rounded pane.
        QPainterPath path;
        // The rim light's 40 uniform values, when the pane has a rim.
        std::optional<std::array<double, 40>> rim;
        // The rim light itself (the frost over a capture paints its shine).
        LiquidGlassRim rimLight;
        LiquidGlassGlow glow;
        // Above 0: the full program shades only this edge band, the flat
        // program the interior.
        double band = 0;
        // What the pane's ancestors do to it where it stands: the rectangle
        // their clips leave (host coordinates; null: no clip) and the
        // product of their opacities (the pane's own included). The layer
        // stands inside a plain item that clips to it and carries the
        // opacity, so glass and content are cut and faded as they would be
        // in place: a scissor and qt_Opacity, never an offscreen group.
        QRectF clip;
        double opacity = 1;
        bool operator==(const Frame &other) const;
    };
    void setFrame(const Frame &frame);
    const Frame &frame() const { return frame_; }
    // Where the layer stands: in `group` (a pass's level), at the pane's
    // place given by `transform` (pane to host: its translation, rotation
    // and uniform scale), taking input as the pane would (`enabled`).
    void place(QQuickItem *group, const QTransform &transform, QSizeF size, bool enabled);
    // Takes the layer (and the item that clips it) out of the scene at once.
    void leaveScene();
    // The plain item the layer stands in: it clips and fades.
    QQuickItem *clipItem() const { return clipItem_; }
    // The uniform values of the chosen program (281 full, 37 flat).
    std::vector<float> uniforms() const { return uniformsFor(frame_.flat); }
    std::vector<float> uniformsFor(bool flat) const;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void applyPlace();

    Frame frame_;
    QQuickItem *clipItem_;
    QPointF hostPosition_;
    bool geometryDirty_ = true;
    bool frostDirty_ = true;
};

// Sits directly below the scope, around the application. While `active`
// it captures at every frame what lies behind each pane below it and has
// the panes shaded from that capture; while inactive it paints its content
// unchanged. (`active` rather than `enabled`: items already have an
// `enabled` that governs input.)
class LiquidGlassHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(veltrin::glass::LiquidGlassQuality quality READ quality WRITE setQuality NOTIFY qualityChanged)
    Q_PROPERTY(int passCount READ passCount NOTIFY captured)
public:
    static constexpr int maxPasses = 3;

    explicit LiquidGlassHost(QQuickItem *parent = nullptr);
    ~LiquidGlassHost() override;

    QQmlListProperty<QObject> content();
    bool active() const { return active_; }
    void setActive(bool active);
    LiquidGlassQuality quality() const { return quality_; }
    void setQuality(LiquidGlassQuality quality);
    int passCount() const { return passCount_; }

    // One capture: gather, place, order into passes, publish. Run before
    // every frame's polish while active.
    void capture();

    // A rendering path that runs the glass programs exists in this window.
    bool programsAvailable() const;
    // For tests: how many items the walks up from the panes have visited
    // so far (a frame in which no pane or ancestor changed adds none).
    qint64 treeVisits() const { return treeVisits_; }
    // Process-wide: with programs refused, served panes are drawn from their
    // capture by the frost fallback (what a renderer whose programs failed
    // to load shows; the tests use it to see that path).
    static void setProgramsRefused(bool refused);

signals:
    void activeChanged();
    void qualityChanged();
    void captured();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A visible pane below the host, in paint order, with what its
    // ancestors (followed through logicalParent) do to it.
    struct Placed {
        QPointer<LiquidGlass> pane;
        QTransform transform;       // pane to host
        std::optional<QRectF> clip; // host coordinates
        double opacity = 1;
        bool enabled = true;
    };
    struct Job {
        LiquidGlass *pane = nullptr;
        LiquidGlassStyle style;
        QTransform transform; // pane to host
        std::optional<QRectF> clip;
        double opacity = 1;
        bool enabled = true;
        double scale = 1;
        QRectF device;
        QRectF reach;
        CapturePlacement placement;
        int pass = 0;
        // The second capture of a pane with a frost mix.
        bool frost = false;
        QRectF frostRegion;
        double frostScale = 1;
    };
    // The captures of one band of a pass: panes whose backdrop is blurred
    // alike share one capture (the union of their regions) and its blur.
    struct Band {
        QPointer<QQuickItem> capture;
        std::array<QPointer<QQuickItem>, 2> stages;  // blur across, down
        std::array<QPointer<QQuickItem>, 2> blurred; // their textures
    };
    // The registered panes below the host in paint order; walks up from
    // each only when a pane came or went or a pane or one of its ancestors
    // changed since the last walk.
    const std::vector<Placed> &gather();
    // An item's transform to levels_[0], through the pane a moved content
    // belongs to (its layer stands where the pane stands).
    QTransform toLevel(QQuickItem *item);
    void watchTree(const QSet<QQuickItem *> &items);
    // Tab and back-tab where the focus chain crosses a served pane's
    // content; false when Qt's own chain is right.
    bool tabAcrossPanes(QKeyEvent *event);
    bool place(Job &job, bool programs) const;
    void release();
    void ensureStages();
    QQuickItem *makeSource();
    Band &band(int pass, size_t index, bool blurred);
    void connectWindow(QQuickWindow *window);

    bool active_ = true;
    LiquidGlassQuality quality_ = LiquidGlassQuality::Ultra;
    int passCount_ = 0;
    // levels_[0] holds the content; levels_[k + 1] holds levels_[k] and the
    // pane layers of pass k, so the capture of pass k (of levels_[k]) shows
    // the content and the glass of every earlier pass.
    std::array<QQuickItem *, maxPasses + 1> levels_{};
    std::array<QQuickItem *, maxPasses> groups_{};
    std::unique_ptr<QQmlComponent> sourceComponent_;
    std::array<std::vector<Band>, maxPasses> bands_{};
    std::array<QPointer<QQuickItem>, maxPasses> frostCaptures_{};
    QList<QPointer<LiquidGlass>> served_;
    QMetaObject::Connection frameConnection_;
    QPointer<QQuickWindow> window_;
    std::vector<Placed> tree_;
    bool treeDirty_ = true;
    quint64 treeGeneration_ = 0;
    QHash<QQuickItem *, QList<QMetaObject::Connection>> watched_;
    // Follower ids on the deformers among the watched items.
    QHash<QQuickItem *, int> deformationFollowers_;
    qint64 treeVisits_ = 0;
    bool redelivering_ = false;
};

} // namespace veltrin::glass
