/*
 * Draws a popup while it grows out of its anchor and goes back. Setters, geometry changes and the
 * route's signals only request a polish; updatePolish() then works out the whole frame from the
 * animation's value, transforms the body and stores the rest in drawing_. paintGlass() and
 * updatePaintNode() both read that one record, so the pane and the scene graph nodes show the same
 * frame. statusChanged() notes where a closing starts, and the reverse frames are measured from
 * there.
 */
#include "veltrin/overlays/popup_morph.h"

#include "veltrin/glass/goo.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QSGDynamicTexture>
#include <QSGOpacityNode>
#include <QSGSimpleTextureNode>
#include <QSGTextureProvider>
#include <algorithm>
#include <cmath>

namespace veltrin::overlays {

namespace {

using navigation::RouteAnimation;

// The snapshot's texture, brought up to date before it is drawn (a
// one-shot layer renders once, when it was asked to).
class SnapshotNode : public QSGSimpleTextureNode {
public:
    // Without this flag the scene graph would not call preprocess() on the node.
    SnapshotNode() { setFlag(UsePreprocess); }
    void preprocess() override {
        if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(texture())) {
            dynamic->updateTexture();
        }
    }
};

// `t` comes from springs that overshoot: every channel stays within 0..1.
QColor mix(const QColor &a, const QColor &b, double t) {
    const auto lerp = [t](double x, double y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// The factor multiplies the colour's own alpha: alpha 0.5 with factor 0.4 gives 0.2.
QColor withAlpha(QColor c, double factor) {
    c.setAlphaF(float(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
    return c;
}

QList<QPointF> polygonOf(const QPainterPath &path) {
    QPolygonF polygon = path.toFillPolygon();
    // A closed path repeats its first point at the end; the duplicate is dropped so that the
    // outline has no zero-length edge.
    if (polygon.size() > 1 && polygon.first() == polygon.last()) {
        polygon.removeLast();
    }
    return QList<QPointF>(polygon.cbegin(), polygon.cend());
}

} // namespace

PopupMorph::PopupMorph(QQuickItem *parent) : QQuickItem(parent), pane_(std::make_unique<glass::LiquidGlassPane>(this)) {
    setFlag(ItemHasContents);
}

PopupMorph::~PopupMorph() = default;

void PopupMorph::setRoute(navigation::CommonPopupRoute *route) {
    if (route_ == route) {
        return;
    }
    // The route is held by a QPointer, so one destroyed in the meantime reads as null here and
    // there is nothing to disconnect. Both the route and its animation must be disconnected, or
    // the old route would keep triggering polishes.
    if (route_) {
        disconnect(route_, nullptr, this, nullptr);
        disconnect(route_->animation(), nullptr, this, nullptr);
    }
    route_ = route;
    if (route_) {
        // Polishing instead of computing at once lets several signals in one frame end in a single
        // updatePolish().
        connect(route_->animation(), &RouteAnimation::valueChanged, this, &QQuickItem::polish);
        connect(route_->animation(), &RouteAnimation::statusChanged, this, &PopupMorph::statusChanged);
        connect(route_, &navigation::CommonPopupRoute::platterChanged, this, &QQuickItem::polish);
        connect(route_, &navigation::CommonPopupRoute::snapshotChanged, this, &QQuickItem::polish);
        connect(route_, &navigation::CommonPopupRoute::anchorRectChanged, this, &QQuickItem::polish);
    }
    emit routeChanged();
    polish();
}

void PopupMorph::setContent(QQuickItem *content) {
    if (content_ == content) {
        return;
    }
    content_ = content;
    // The content property shares its notify signal with route, hence routeChanged here.
    emit routeChanged();
    polish();
}

void PopupMorph::setSurfaceColor(const QColor &color) {
    if (surfaceColor_ == color) {
        return;
    }
    surfaceColor_ = color;
    emit looksChanged();
    polish();
}

void PopupMorph::setShadows(const QList<glass::BoxShadow> &shadows) {
    if (shadows_ == shadows) {
        return;
    }
    shadows_ = shadows;
    emit looksChanged();
    polish();
}

void PopupMorph::setGlass(bool glass) {
    if (glass_ == glass) {
        return;
    }
    glass_ = glass;
    emit looksChanged();
    polish();
}

void PopupMorph::setRegularStyle(const glass::LiquidGlassStyle &style) {
    if (regular_ == style) {
        return;
    }
    regular_ = style;
    emit looksChanged();
    polish();
}

void PopupMorph::setMenuStyle(const glass::LiquidGlassStyle &style) {
    if (menu_ == style) {
        return;
    }
    menu_ = style;
    emit looksChanged();
    polish();
}

void PopupMorph::setRim(const glass::LiquidGlassRim &rim) {
    if (rim_ == rim) {
        return;
    }
    rim_ = rim;
    emit looksChanged();
    polish();
}

void PopupMorph::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    polish();
}

QSize PopupMorph::blurTextureSize() const {
    const double f = std::max(1.0, drawing_.blur / 2);
    return {std::max(1, int(std::ceil(width() / f))), std::max(1, int(std::ceil(height() / f)))};
}

QRectF PopupMorph::localAnchor() const {
    if (!route_) {
        return {};
    }
    // The anchor is given in scene coordinates.
    return mapRectFromScene(route_->anchorRect());
}

// Differs from the route's hasSnapshot(): that one decides whether the snapshot path is taken,
// this one whether there is a picture to draw yet.
bool PopupMorph::snapshotReady() const { return route_ && route_->snapshot(); }

void PopupMorph::statusChanged() {
    if (!route_) {
        return;
    }
    RouteAnimation *animation = route_->animation();
    if (animation->status() == RouteAnimation::Reverse) {
        // The closing runs from where the popup stood: the opening's time
        // when it was still opening, the deepest unfolded card.
        reverseFrom_ = animation->value();
        // An opening interrupted at value 0.6 is remembered as 0.6 * kOpenSeconds. From a fully
        // open popup no time is kept, and the return then starts without an opening state.
        reverseTime_ = reverseFrom_ < 1 ? std::optional<double>(reverseFrom_ * morph::kOpenSeconds) : std::nullopt;
        reverseCard_.reset();
        // The card rect comes in scene coordinates and is mapped once here, so the closing keeps
        // using the card as it stood at this moment.
        if (const std::optional<QRectF> top = route_->topCardRect()) {
            reverseCard_ = mapRectFromScene(*top);
        }
    }
    polish();
}

void PopupMorph::placeContent(QPointF centre, double scale, QPointF contentCentre, double opacity) {
    if (!content_) {
        return;
    }
    // The content rect's centre on `centre`, scaled by `scale`: a plain
    // item transform, no layout.
    content_->setTransformOrigin(QQuickItem::TopLeft);
    // With the origin at the top left, a content point c lands at position + c * scale. For centre
    // (100, 100), scale 0.5 and content centre (150, 200) the position is (25, 0), which puts the
    // content centre back on (100, 100).
    content_->setScale(scale);
    content_->setPosition(centre - contentCentre * scale);
    content_->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void PopupMorph::updatePolish() {
    // Starts from an invisible default, so a branch that sets only the body leaves no card, fill
    // or snapshot from the previous frame.
    Drawing d;
    const QRectF full(0, 0, width(), height());
    if (content_) {
        // The body always has the morph's full size; the animation changes only its scale,
        // position and opacity.
        content_->setSize(size());
    }
    // An empty size must leave here, because the code below divides by the full width and clamps
    // to the width and height.
    if (!route_ || full.isEmpty()) {
        placeContent(full.center(), 1, full.center(), 1);
        drawing_ = d;
        pane_->clear();
        update();
        emit drawn();
        return;
    }
    const QRectF anchor = localAnchor();
    RouteAnimation *animation = route_->animation();
    const double v = animation->value();
    const bool snapshot = route_->hasSnapshot();
    const bool reverse = animation->status() == RouteAnimation::Reverse;

    // Fully open, the body stands untransformed and d stays invisible, so the morph itself draws
    // nothing behind it.
    if (!reverse && v >= 1) {
        placeContent(full.center(), 1, full.center(), 1);
    } else if (!reverse) {
        const double t = v * morph::kOpenSeconds;
        const morph::Opening o = morph::openingOf(anchor, full, t, snapshot);
        // The scale follows the width alone: a frame 150 wide in a popup 300 wide shows the body
        // at 0.5.
        const double k = o.frame.width() / full.width();
        if (snapshot && !snapshotReady()) {
            // Invisible until the anchor's picture exists.
            placeContent(o.frame.center(), k, full.center(), 0);
        } else if (!route_->platter()) {
            // Without the platter no card is drawn, and the body is opaque from the first frame
            // instead of fading in with the progress.
            placeContent(o.frame.center(), k, full.center(), 1);
        } else {
            const double p = std::clamp(o.progress, 0.0, 1.0);
            d.visible = true;
            d.card = o.frame;
            d.radius = o.radius;
            if (o.source) {
                d.source = *o.source;
                // The snapshot is gone after the first quarter of the progress: 0.1 gives opacity
                // 0.6, and 0.25 or more gives 0.
                d.sourceOpacity = 1 - std::min(p / 0.25, 1.0);
                d.joined = glass::gooPairDepth(o.frame, *o.source, o.radius, morph::kNeck) < 0;
            }
            d.neck = morph::kNeck;
            // With glass the source colour fades out over the pane; without it the fill has to
            // stay, so it blends into the surface colour.
            d.fill = glass_ ? withAlpha(route_->sourceColor(), 1 - p) : mix(route_->sourceColor(), surfaceColor_, p);
            d.shadowStrength = p;
            d.glassAmount = p;
            d.blur = morph::openingBlur(p, t);
            placeContent(o.frame.center(), k, full.center(), p);
        }
    } else {
        // Progress of the closing, counted from where it began: started at 0.8 and now at 0.6
        // gives 0.25. A start at 0 counts as finished, which also avoids dividing by zero.
        const double q = reverseFrom_ > 0 ? std::clamp(1 - v / reverseFrom_, 0.0, 1.0) : 1.0;
        if (snapshot) {
            const QRectF card = reverseCard_.value_or(full);
            std::optional<morph::Opening> from;
            if (reverseTime_) {
                // Recomputes the opening at the moment it was interrupted, so that the return can
                // continue from that shape.
                from = morph::openingOf(anchor, card, *reverseTime_, true);
            }
            // Besides hiding the body while there is no picture, this keeps an empty card from
            // reaching the divisions by its width and height below.
            if (!snapshotReady() || card.isEmpty()) {
                placeContent(full.center(), 1, full.center(), 0);
            } else {
                const morph::Return r = morph::returnOf(anchor, card, q * morph::kDismissSeconds, from);
                d.visible = true;
                d.card = r.frame;
                d.radius = r.radius;
                d.source = r.source;
                d.sourceOpacity = r.sourceOpacity;
                d.joined = r.neck > 0.01;
                d.neck = r.neck;
                d.fill = glass_ ? withAlpha(route_->sourceColor(), 1 - r.glass)
                                : mix(surfaceColor_, route_->sourceColor(), r.droplet);
                // Without glass the shadows also wait for the body to fade: content opacity 0.25
                // and glass 0.8 give 0.6, where glass on gives 0.8.
                d.shadowStrength = (glass_ ? 1.0 : 1 - r.contentOpacity) * r.glass;
                d.glassAmount = r.glass;
                d.blur = r.blur;
                // The smaller ratio keeps the body inside the frame: a 200 by 200 card in a 100 by
                // 60 frame is scaled by 0.3.
                const double k = std::min(r.frame.width() / card.width(), r.frame.height() / card.height());
                placeContent(r.frame.center(), k, card.center(), r.contentOpacity);
            }
        } else {
            // Shrinks to 80 % towards the anchor's centre (kept inside the
            // morph) while it fades.
            const morph::Fade f = morph::fadeOf(q);
            const QPointF pivot(std::clamp(anchor.center().x(), 0.0, width()),
                                std::clamp(anchor.center().y(), 0.0, height()));
            // Moves the centre towards the pivot by the same factor as the scale, so the pivot
            // point stays still. With pivot (0, 0), centre (150, 100) and scale 0.8 it becomes
            // (120, 80).
            const QPointF centre = pivot + (full.center() - pivot) * f.scale;
            placeContent(centre, f.scale, full.center(), f.opacity);
        }
    }
    // Has to be stored before paintGlass(), which reads drawing_ and not d.
    drawing_ = d;
    paintGlass();
    update();
    emit drawn();
}

void PopupMorph::paintGlass() {
    if (!glass_ || !drawing_.visible) {
        pane_->clear();
        return;
    }
    const Drawing &d = drawing_;
    glass::LiquidGlassPaneOptions options;
    options.steadyFrost = true;
    // Spans both the popup and the anchor, then grows by a tenth of the longer side: 30 on each
    // edge for a 300 by 200 morph.
    options.hold = QRectF(0, 0, width(), height()).united(localAnchor());
    const double grow = 0.1 * std::max(width(), height());
    options.hold.adjust(-grow, -grow, grow, grow);
    // Iterates over copies, since fading the entries of shadows_ themselves would compound from
    // frame to frame.
    for (glass::BoxShadow shadow : shadows_) {
        shadow.color = withAlpha(shadow.color, d.shadowStrength);
        options.shadows.append(shadow);
    }
    const glass::LiquidGlassStyle style = glass::LiquidGlassStyle::lerp(regular_, menu_, d.glassAmount);
    // A card that stands alone is painted as a plain rounded shape with its rim; only a card
    // joined to a snapshot needs the goo outline.
    if (!d.joined || d.source.isEmpty()) {
        options.rim = rim_.scale(d.glassAmount);
        pane_->paint(d.card, glass::LiquidGlassCorners{d.radius}, style, options);
        return;
    }
    const QPainterPath outline = glass::gooPairOutline(d.card, d.source, false, d.radius, d.neck);
    const QRectF bounds = outline.boundingRect();
    glass::LiquidGlassGoo goo;
    // The path and both rects are made relative to the outline's top left and must be shifted by
    // the same amount, as the pane is painted at bounds.
    goo.path = outline.translated(-bounds.topLeft());
    goo.rects = {d.card.translated(-bounds.topLeft()), d.source.translated(-bounds.topLeft())};
    goo.necks = {d.neck};
    goo.cornerRadius = std::max(d.radius, 0.001);
    pane_->paint(bounds, goo, style, options);
}

QSGNode *PopupMorph::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // The node tree is rebuilt on every update; deleting the old root also deletes its child
    // nodes, and returning null leaves the item without any.
    delete old;
    const Drawing &d = drawing_;
    if (!d.visible) {
        return nullptr;
    }
    auto *root = new QSGNode;
    const QPainterPath framePath = superellipsePath(d.card, AppRadius::all(d.radius));
    const QPainterPath outline =
        d.joined && !d.source.isEmpty() ? glass::gooPairOutline(d.card, d.source, false, d.radius, d.neck) : framePath;
    // With glass the pane draws the shadows around itself; an opaque card
    // draws them here, under its fill.
    if (!glass_ && d.shadowStrength > 0) {
        ShapeMesh shadows;
        for (const glass::BoxShadow &shadow : shadows_) {
            // A blur radius of 10 gives a sigma of about 6.27 and so a last argument of about 12.5
            // below; without blur that argument is 1.
            const double sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
            appendShape(shadows, superellipseOutline(d.card.translated(shadow.offset), AppRadius::all(d.radius)),
                        withAlpha(shadow.color, d.shadowStrength), std::nullopt, std::nullopt,
                        std::max(1.0, 2 * sigma));
        }
        if (!shadows.vertices.isEmpty()) {
            root->appendChildNode(setShapeMesh(nullptr, shadows));
        }
    }
    // Children paint in the order they are appended: shadows, then the fill, then the snapshot on
    // top.
    if (d.fill.alpha() > 0) {
        ShapeMesh fill;
        appendShape(fill, polygonOf(outline), d.fill, std::nullopt);
        root->appendChildNode(setShapeMesh(nullptr, fill));
    }
    // The route is checked again because it may have been destroyed since the polish that filled
    // drawing_.
    if (!d.source.isEmpty() && d.sourceOpacity > 0.002 && route_ && route_->snapshot()) {
        QSGTextureProvider *provider = route_->snapshot()->textureProvider();
        QSGTexture *texture = provider ? provider->texture() : nullptr;
        if (texture) {
            auto *opacity = new QSGOpacityNode;
            opacity->setOpacity(std::clamp(d.sourceOpacity, 0.0, 1.0));
            auto *image = new SnapshotNode;
            image->setTexture(texture);
            image->setRect(d.source);
            image->setFiltering(QSGTexture::Linear);
            // The texture belongs to its provider, so deleting this node on the next update must
            // not delete it too.
            image->setOwnsTexture(false);
            opacity->appendChildNode(image);
            root->appendChildNode(opacity);
        }
    }
    return root;
}

} // namespace veltrin::overlays
