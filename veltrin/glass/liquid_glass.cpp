#include "veltrin/glass/liquid_glass.h"

#include "veltrin/common/logger.h"
#include "veltrin/glass/glass_material.h"
#include "veltrin/ui/logical_tree.h"
#include "veltrin/ui/paint_deformer.h"
#include "veltrin/ui/superellipse.h"

#include <QEasingCurve>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRendererInterface>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace veltrin::glass {

namespace {

qint64 stampCounter = 0;
// Callers of LiquidGlass::withoutPanes rendering right now.
int suppressCounter = 0;
bool programsRefused = false;

// Every live pane, in creation order. A host walks up from these instead of
// down the whole item tree; the generation tells hosts that one came or
// went.
struct PaneRegistry {
    QList<LiquidGlass *> panes;
    quint64 generation = 1;
};

PaneRegistry &paneRegistry() {
    static PaneRegistry registry;
    return registry;
}

QPainterPath outlinePath(const QRectF &rect, double radius) { return superellipsePath(rect, AppRadius::all(radius)); }

// Strict overlap: touching edges do not count; a NaN edge does.
bool strictlyOverlaps(const QRectF &a, const QRectF &b) {
    const auto before = [](double x, double y) { return std::isnan(x) || std::isnan(y) || x < y; };
    return before(a.left(), b.right()) && before(b.left(), a.right()) && before(a.top(), b.bottom()) &&
           before(b.top(), a.bottom());
}

void appendContent(QQmlListProperty<QObject> *list, QObject *object) {
    auto *target = static_cast<QQuickItem *>(list->data);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(target);
    } else {
        object->setParent(target);
    }
}

// The glass programs are compiled into the resources. Checked once, on the
// first capture on a renderer that runs them: a missing or empty one is
// reported once, and panes draw frost for the rest of the process.
bool programsLoaded() {
    static const bool loaded = [] {
        for (const char *name :
             {":/veltrin/glass/shaders/liquid_glass.vert.qsb", ":/veltrin/glass/shaders/liquid_glass.frag.qsb",
              ":/veltrin/glass/shaders/liquid_glass_frost.frag.qsb",
              ":/veltrin/glass/shaders/liquid_glass_shaped.frag.qsb",
              ":/veltrin/glass/shaders/liquid_glass_rim.frag.qsb", ":/veltrin/glass/shaders/liquid_glass_flat.vert.qsb",
              ":/veltrin/glass/shaders/liquid_glass_flat.frag.qsb"}) {
            QFile file(QString::fromLatin1(name));
            if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
                commonPrint().log(
                    QStringLiteral("The glass program %1 cannot be loaded; panes draw frost").arg(QLatin1String(name)),
                    LogLevel::error);
                return false;
            }
        }
        return true;
    }();
    return loaded;
}

// An ancestor that renders its subtree offscreen (layer.enabled) hides
// what lies behind the panes in it from the capture; each such item is
// named in the log once. Only texture providers can have an enabled layer,
// so the layer is looked at (and made, by Qt, when absent) only on those.
void reportLayeredAncestor(QQuickItem *item) {
    static QSet<QString> reported;
    if (!item->isTextureProvider()) {
        return;
    }
    auto *layer = item->property("layer").value<QObject *>();
    if (!layer || !layer->property("enabled").toBool()) {
        return;
    }
    const QString name =
        item->objectName().isEmpty()
            ? QStringLiteral("%1 0x%2").arg(QLatin1String(item->metaObject()->className())).arg(quintptr(item), 0, 16)
            : item->objectName();
    if (reported.size() < 256 && !reported.contains(name)) {
        reported.insert(name);
        commonPrint().log(
            QStringLiteral("A glass pane stands in %1, which renders offscreen (layer.enabled): its glass cannot see "
                           "what lies behind that item")
                .arg(name),
            LogLevel::warning);
    }
}

} // namespace

QString qualityText(LiquidGlassQuality quality) {
    return quality == LiquidGlassQuality::Standard ? QStringLiteral("LiquidGlassQuality.standard")
                                                   : QStringLiteral("LiquidGlassQuality.ultra");
}

qint64 captureStamp() { return stampCounter; }
qint64 advanceCaptureStamp() { return ++stampCounter; }

// ---- Scope ---------------------------------------------------------------

LiquidGlassScope::LiquidGlassScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

LiquidGlassScope::~LiquidGlassScope() = default;

LiquidGlassScope *LiquidGlassScope::qmlAttachedProperties(QObject *object) { return new LiquidGlassScope(object); }

ScopeAttached *LiquidGlassScope::existingOn(QQuickItem *item) const {
    return qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(item, false));
}

void LiquidGlassScope::setEnabled(bool enabled) {
    enabled_ = enabled;
    publish(int(enabled_) | (quality_ == LiquidGlassQuality::Ultra ? 2 : 0));
}

void LiquidGlassScope::setQuality(LiquidGlassQuality quality) {
    quality_ = quality;
    publish(int(enabled_) | (quality_ == LiquidGlassQuality::Ultra ? 2 : 0));
}

bool LiquidGlassScope::of() const {
    const int value = current().toInt();
    return value >= 0 && (value & 1) && (value & 2);
}

bool LiquidGlassScope::dockOf() const {
    const int value = current().toInt();
    return value >= 0 && (value & 1);
}

LiquidGlassQuality LiquidGlassScope::qualityOf() const {
    const int value = current().toInt();
    return value < 0 || (value & 2) ? LiquidGlassQuality::Ultra : LiquidGlassQuality::Standard;
}

// ---- Style ---------------------------------------------------------------

std::array<double, 20> opticsMatrix(double s, double b) {
    const double r = 0.2126, g = 0.7152, bl = 0.0722;
    return {r * b * (1 - s) + s * b,
            g * b * (1 - s),
            bl * b * (1 - s),
            0,
            0,
            r * b * (1 - s),
            g * b * (1 - s) + s * b,
            bl * b * (1 - s),
            0,
            0,
            r * b * (1 - s),
            g * b * (1 - s),
            bl * b * (1 - s) + s * b,
            0,
            0,
            0,
            0,
            0,
            1,
            0};
}

double edgeBand(const LiquidGlassStyle &s, const std::array<float, 23> &hb, QSizeF size, bool rim) {
    if (hb[18] != 0 || s.magnify != 0 || s.refraction < 0) {
        return 0;
    }
    const double shortest = std::min(size.width(), size.height());
    double widest = 0;
    if (s.refraction != 0 || s.edgeBlur != 0) {
        widest = std::max(widest, std::min(s.bevel, shortest / 4));
    }
    if (s.dispersion != 0) {
        widest = std::max(widest, 10.0);
    }
    if (s.highlight != 0) {
        widest = std::max(widest, std::max(s.highlightWidth, 4.5) + 0.67);
    }
    if (s.edgeShade != 0 || s.edgeShadeFarOrEdge() != 0) {
        widest = std::max(widest, 0.67);
    }
    if (rim) {
        widest = std::max(widest, 5.0);
    }
    const double band = widest + 1 + double(hb[8]);
    return shortest > 4 * band ? band : 0;
}

std::array<double, 64> liquidGlassProfile(const QPainterPath &path, QPointF origin) {
    std::array<double, 64> out{};
    constexpr double step = 2 * M_PI / 64;
    // One path per contour, so each is sampled along its own length.
    QList<QPainterPath> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || contours.isEmpty()) {
            contours.append(QPainterPath(QPointF(e)));
        } else if (e.isLineTo()) {
            contours.last().lineTo(QPointF(e));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            contours.last().cubicTo(QPointF(e), QPointF(path.elementAt(i + 1)), QPointF(path.elementAt(i + 2)));
            i += 2;
        }
    }
    for (const QPainterPath &contour : std::as_const(contours)) {
        const double length = contour.length();
        if (length <= 0) {
            continue;
        }
        const int n = std::max(int(std::ceil(length)), 256);
        std::vector<QPointF> samples;
        samples.reserve(size_t(n + 1));
        for (int i = 0; i <= n; ++i) {
            samples.push_back(contour.pointAtPercent(contour.percentAtLength(length * i / n)) - origin);
        }
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            const QPointF p0 = samples[i];
            const QPointF p1 = samples[i + 1];
            const double a0 = std::atan2(p0.y(), p0.x());
            double delta = std::atan2(p1.y(), p1.x()) - a0;
            while (delta <= -M_PI) {
                delta += 2 * M_PI;
            }
            while (delta > M_PI) {
                delta -= 2 * M_PI;
            }
            const double low = std::min(a0, a0 + delta);
            const double high = std::max(a0, a0 + delta);
            const QPointF d = p1 - p0;
            for (int k = int(std::ceil(low / step)); k <= int(std::floor(high / step)); ++k) {
                const double c = std::cos(k * step);
                const double sn = std::sin(k * step);
                const double denominator = c * d.y() - sn * d.x();
                const double value = std::abs(denominator) >= 1e-9
                                         ? (p0.x() * d.y() - p0.y() * d.x()) / denominator
                                         : std::max(std::hypot(p0.x(), p0.y()), std::hypot(p1.x(), p1.y()));
                out[size_t(((k % 64) + 64) % 64)] = value;
            }
        }
    }
    return out;
}

std::array<double, 68> LiquidGlassGoo::uniforms() const {
    std::array<double, 68> u{};
    const int count = int(std::min<qsizetype>(rects.size(), maxRects));
    for (int i = 0; i < count; ++i) {
        const QRectF &r = rects[i];
        const double hw = r.width() / 2;
        const double hh = r.height() / 2;
        u[size_t(i * 4)] = r.center().x();
        u[size_t(i * 4 + 1)] = r.center().y();
        u[size_t(i * 4 + 2)] = hw;
        u[size_t(i * 4 + 3)] = hh;
        const Octant octant = superellipseOctant(std::max(hw, hh), std::min(hw, hh));
        u[size_t(32 + i * 4)] = octant.n;
        u[size_t(32 + i * 4 + 1)] = octant.joint.x();
        u[size_t(32 + i * 4 + 2)] = octant.joint.y();
        u[size_t(32 + i * 4 + 3)] = octant.radius;
        u[size_t(56 + i * 2)] = octant.center.x();
        u[size_t(56 + i * 2 + 1)] = octant.center.y();
    }
    u[24] = count;
    for (int i = 1; i < maxRects; ++i) {
        u[size_t(24 + i)] = i < count && i - 1 < necks.size() ? necks[i - 1] : 0.0;
    }
    u[30] = cornerRadius.value_or(0.0);
    return u;
}

// ---- Pane ----------------------------------------------------------------

namespace {

std::function<int(int)> &motionDurationRule() {
    static std::function<int(int)> rule;
    return rule;
}

} // namespace

// The pane's content: it watches the pointer events that reach the content
// (where ever the content is drawn) for the press glow's position.
class PaneContent : public QQuickItem {
public:
    explicit PaneContent(LiquidGlass *pane) : QQuickItem(pane), pane_(pane) { setFiltersChildMouseEvents(true); }

protected:
    bool childMouseEventFilter(QQuickItem *, QEvent *event) override {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::TouchBegin ||
            type == QEvent::TouchUpdate || type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd ||
            type == QEvent::TouchCancel || type == QEvent::UngrabMouse) {
            const bool downOrMove = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                    type == QEvent::TouchBegin || type == QEvent::TouchUpdate;
            auto *pointer = dynamic_cast<QPointerEvent *>(event);
            if (pointer && pointer->pointCount() > 0) {
                pane_->pointerAt(mapFromScene(pointer->point(0).scenePosition()), downOrMove);
            } else {
                pane_->pointerAt({}, false);
            }
        }
        return false;
    }

private:
    LiquidGlass *pane_;
};

void LiquidGlass::setMotionDuration(std::function<int(int)> rule) { motionDurationRule() = std::move(rule); }

LiquidGlass::LiquidGlass(QQuickItem *parent) : QQuickItem(parent), content_(new PaneContent(this)) {
    setFlag(ItemHasContents);
    paneRegistry().panes.append(this);
    ++paneRegistry().generation;
}

LiquidGlass::~LiquidGlass() {
    stopTicking();
    paneRegistry().panes.removeOne(this);
    ++paneRegistry().generation;
    if (content_->parentItem() != this) {
        content_->setParentItem(this);
        setLogicalParent(content_, nullptr);
    }
    dropLayer();
}

QQmlListProperty<QObject> LiquidGlass::content() {
    return QQmlListProperty<QObject>(this, content_, &appendContent, nullptr, nullptr, nullptr);
}

void LiquidGlass::changed() {
    frostDirty_ = true;
    update();
    emit lookChanged();
}

void LiquidGlass::setStyle(const LiquidGlassStyle &style) {
    if (style_ == style) {
        return;
    }
    style_ = style;
    changed();
}

void LiquidGlass::setRadius(double radius) {
    if (radius_ != radius) {
        radius_ = radius;
        changed();
    }
}

void LiquidGlass::setTint(const QColor &tint) {
    if (style_.tint != tint) {
        style_.tint = tint;
        changed();
    }
}

#define VELTRIN_GLASS_SETTER(Name, field)                                                                              \
    void LiquidGlass::Name(double value) {                                                                             \
        if (style_.field != value) {                                                                                   \
            style_.field = value;                                                                                      \
            changed();                                                                                                 \
        }                                                                                                              \
    }
VELTRIN_GLASS_SETTER(setBlur, blur)
VELTRIN_GLASS_SETTER(setFrostMix, frostMix)
VELTRIN_GLASS_SETTER(setFrostBlur, frostBlur)
VELTRIN_GLASS_SETTER(setRefraction, refraction)
VELTRIN_GLASS_SETTER(setBevel, bevel)
VELTRIN_GLASS_SETTER(setSaturation, saturation)
VELTRIN_GLASS_SETTER(setBrightness, brightness)
VELTRIN_GLASS_SETTER(setHighlight, highlight)
VELTRIN_GLASS_SETTER(setHighlightWidth, highlightWidth)
VELTRIN_GLASS_SETTER(setEdgeShade, edgeShade)
#undef VELTRIN_GLASS_SETTER

void LiquidGlass::setGroup(QObject *group) {
    if (group_ != group) {
        group_ = group;
        emit lookChanged();
    }
}

void LiquidGlass::setOutline(const QPainterPath &path) {
    if (shapeKind_ == 1 && path == path_) {
        return;
    }
    if (path.isEmpty()) {
        clearShape();
        return;
    }
    path_ = path;
    shapeKind_ = 1;
    gooBlock_ = {};
    profile_ = liquidGlassProfile(path_, QPointF(width() / 2, height() / 2));
    changed();
}

void LiquidGlass::setGoo(const LiquidGlassGoo &goo) {
    path_ = goo.path;
    shapeKind_ = 2;
    profile_ = {};
    gooBlock_ = goo.uniforms();
    changed();
}

void LiquidGlass::clearShape() {
    if (shapeKind_ == 0) {
        return;
    }
    path_ = QPainterPath();
    shapeKind_ = 0;
    profile_ = {};
    gooBlock_ = {};
    changed();
}

void LiquidGlass::setRim(const std::optional<std::array<double, 40>> &rim) {
    if (rim_ != rim) {
        rim_ = rim;
        changed();
    }
}

std::optional<std::array<double, 40>> LiquidGlass::rim() const {
    if (!rimLight_.isNone()) {
        return rimLight_.uniforms(size(), radius_);
    }
    return rim_;
}

void LiquidGlass::setRimLight(const LiquidGlassRim &rim) {
    if (rimLight_ != rim) {
        rimLight_ = rim;
        changed();
    }
}

void LiquidGlass::setShadows(const QList<BoxShadow> &shadows) {
    if (shadows_ != shadows) {
        shadows_ = shadows;
        changed();
    }
}

void LiquidGlass::setPressed(bool pressed) {
    if (pressed_ == pressed) {
        return;
    }
    pressed_ = pressed;
    startPress();
    emit pressedChanged();
}

void LiquidGlass::setGlow(const LiquidGlassGlow &glow) {
    if (glow_ != glow) {
        glow_ = glow;
        update();
        emit lookChanged();
    }
}

void LiquidGlass::resetGlow() {
    if (glow_) {
        glow_.reset();
        update();
        emit lookChanged();
    }
}

LiquidGlassGlow LiquidGlass::currentGlow() const {
    if (glow_) {
        return *glow_;
    }
    LiquidGlassGlow g;
    g.center = pressPosition_.value_or(QPointF(width() / 2, height() / 2));
    const bool fading = !pressed_;
    g.radius = height() / std::sqrt(2.0) * (1 + (fading ? 3 * (1 - press_) : 0));
    g.strength = 0.16 * press_;
    g.bias = 0;
    return g;
}

void LiquidGlass::setPress(double press) {
    if (press_ == press) {
        return;
    }
    press_ = press;
    if (press_ == 0) {
        pressPosition_.reset();
    }
    update();
    emit lookChanged();
}

void LiquidGlass::pointerAt(const QPointF &position, bool downOrMove) {
    if (downOrMove) {
        pressPosition_ = position;
        if (press_ > 0) {
            update();
            emit lookChanged();
        }
    } else if (press_ == 0) {
        pressPosition_.reset();
    }
}

void LiquidGlass::startPress() {
    const int ms = pressed_ ? 120 : 360;
    const int span = motionDurationRule() ? motionDurationRule()(ms) : ms;
    pressFrom_ = press_;
    pressSpan_ = span / 1000.0;
    pressStart_ = -1;
    QQuickWindow *w = window();
    if (span <= 0 || !w) {
        stopTicking();
        setPress(pressed_ ? 1 : 0);
        return;
    }
    if (!clock_) {
        clock_ = AnimationClock::of(w);
        clock_->add(this);
    }
}

void LiquidGlass::stopTicking() {
    if (clock_) {
        clock_->remove(this);
        clock_ = nullptr;
    }
}

void LiquidGlass::tick(double seconds) {
    if (pressStart_ < 0) {
        pressStart_ = seconds;
    }
    const double target = pressed_ ? 1 : 0;
    const double t = pressSpan_ > 0 ? std::clamp((seconds - pressStart_) / pressSpan_, 0.0, 1.0) : 1.0;
    // The ease-out curve: a cubic from (0, 0) through (0.58, 1) to (1, 1).
    static const QEasingCurve easeOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    setPress(t >= 1 ? target : pressFrom_ + (target - pressFrom_) * easeOut.valueForProgress(t));
    if (t >= 1) {
        stopTicking();
    }
}

void LiquidGlass::setHold(const QRectF &hold) {
    if (hold_ != hold) {
        hold_ = hold;
        emit lookChanged();
    }
}

void LiquidGlass::setHoldFrost(double value) {
    if (holdFrost_ != value) {
        holdFrost_ = value;
        emit lookChanged();
    }
}

void LiquidGlass::setSteadyFrost(bool steady) {
    if (steadyFrost_ != steady) {
        steadyFrost_ = steady;
        emit lookChanged();
    }
}

bool LiquidGlass::served() const { return stamp_ == captureStamp() && layer_ && !refused_; }

void LiquidGlass::placeContent(QQuickItem *parent) {
    if (content_->parentItem() != parent) {
        // Moving between focus scopes drops the focus of an item inside;
        // the content keeps it wherever it is drawn.
        QQuickItem *focused = window() ? window()->activeFocusItem() : nullptr;
        const bool inside = focused && (focused == content_ || content_->isAncestorOf(focused));
        // The content stays logically inside the pane: recorded before it
        // leaves (readers re-resolving on the move go up through the pane)
        // and forgotten once it is back.
        if (parent != this) {
            setLogicalParent(content_, this);
        }
        content_->setParentItem(parent);
        if (parent == this) {
            setLogicalParent(content_, nullptr);
        }
        content_->setPosition({0, 0});
        if (inside && !focused->hasActiveFocus()) {
            focused->forceActiveFocus(Qt::OtherFocusReason);
        }
    }
    content_->setSize(size());
}

void LiquidGlass::dropLayer() {
    // Out of the scene at once: a layer waiting for deletion would still
    // be drawn in the next frame.
    if (layer_) {
        layer_->leaveScene();
        layer_->deleteLater();
        layer_ = nullptr;
    }
}

void LiquidGlass::serve(qint64 stamp, PaneLayer *layer) {
    // Served by the previous capture too (its stamp is gone by now, the
    // serving flag is not).
    const bool was = serving_;
    const bool same = was && layer_ == layer;
    serving_ = true;
    stamp_ = stamp;
    refused_ = false;
    layer_ = layer;
    placeContent(layer);
    // Served again by the same layer: nothing of this item changes, and
    // asking for a paint here would ask for a frame at every frame.
    if (!same) {
        update();
    }
    if (!was) {
        emit servedChanged();
    }
}

void LiquidGlass::refuse(qint64 stamp) {
    const bool was = serving_ || served();
    serving_ = false;
    stamp_ = stamp;
    refused_ = true;
    placeContent(this);
    dropLayer();
    update();
    if (was) {
        emit servedChanged();
    }
}

void LiquidGlass::unserve() {
    const bool was = serving_ || served();
    serving_ = false;
    // A host that lets its capture go keeps no placement either: the next
    // capture starts afresh.
    placementCache.reset();
    refused_ = false;
    placeContent(this);
    dropLayer();
    update();
    if (was) {
        emit servedChanged();
    }
}

void LiquidGlass::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        // The outline's profile is taken around the pane's centre.
        if (shapeKind_ == 1) {
            profile_ = liquidGlassProfile(path_, QPointF(next.width() / 2, next.height() / 2));
        }
        content_->setSize(next.size());
        frostDirty_ = true;
        update();
    }
}

void LiquidGlass::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) {
        frostDirty_ = true;
        update();
    }
    if (change == ItemSceneChange && clock_) {
        // The press goes on on the new window's clock, or ends at once.
        stopTicking();
        if (press_ != (pressed_ ? 1 : 0)) {
            startPress();
        }
    }
}

// The frost fallback as a picture: tint, diagonal highlight and dark edge
// line inside the pane's outline. Over a capture the veil comes first and
// the tint keeps its own alpha; without one the tint is raised by 0.2 so
// the pane still reads as a surface.
QImage paintFrost(const QSizeF &size, double radius, const LiquidGlassStyle &style, double dpr,
                  const LiquidGlassRim &rim, bool overCapture = false, const QColor &veil = Qt::transparent,
                  const QPainterPath &path = {}) {
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), size);
    // A custom outline is stroked on itself: the clip keeps the inner half
    // of each stroke, hence the doubled widths.
    const bool outlined = !path.isEmpty();
    const QPainterPath shape = outlined ? path : outlinePath(rect, radius);
    painter.setClipPath(shape);
    if (overCapture && veil.alpha() > 0) {
        painter.fillPath(shape, veil);
    }
    QColor fill = style.tint;
    if (!overCapture) {
        fill.setAlphaF(std::min(1.0, fill.alphaF() + 0.2));
    }
    painter.fillPath(shape, fill);
    const double hw = style.highlightWidth;
    if (hw > 0) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        const auto white = [](double alpha) {
            QColor c(Qt::white);
            c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
            return c;
        };
        gradient.setColorAt(0, white(style.highlight));
        gradient.setColorAt(0.5, white(0.15 * style.highlight));
        gradient.setColorAt(1, white(0.5 * style.highlight));
        if (outlined) {
            painter.strokePath(path, QPen(QBrush(gradient), 2 * hw));
        } else {
            painter.strokePath(
                outlinePath(rect.adjusted(hw / 2, hw / 2, -hw / 2, -hw / 2), std::max(0.0, radius - hw / 2)),
                QPen(QBrush(gradient), hw));
        }
    }
    QColor shade(Qt::black);
    shade.setAlphaF(std::clamp(0.3 * (style.edgeShade + style.edgeShadeFarOrEdge()) / 2, 0.0, 1.0));
    if (outlined) {
        painter.strokePath(path, QPen(shade, 1.34));
    } else {
        painter.strokePath(outlinePath(rect.adjusted(0.335, 0.335, -0.335, -0.335), std::max(0.0, radius - 0.335)),
                           QPen(shade, 0.67));
    }
    rim.paintShine(painter, rect, radius);
    return image;
}

namespace {

void refreshPanes(QQuickItem *item) {
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (qobject_cast<LiquidGlass *>(child) || qobject_cast<PaneLayer *>(child)) {
            child->update();
        }
        refreshPanes(child);
    }
}

} // namespace

QImage LiquidGlass::withoutPanes(const std::function<QImage()> &render) {
    // Every pane and layer syncs again on the way in and out, so the
    // picture rendered inside holds no glass and the next frame does.
    const auto refresh = [] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
                refreshPanes(quick->contentItem());
            }
        }
    };
    struct Lowering {
        std::function<void()> refresh;
        ~Lowering() {
            --suppressCounter;
            refresh();
        }
    };
    ++suppressCounter;
    refresh();
    const Lowering lowering{refresh};
    return render();
}

bool LiquidGlass::panesSuppressed() { return suppressCounter > 0; }

namespace {

// What a pane draws in place: its shadows (outside its outline, also while
// served: they lie behind the glass), its frost when it is not served, and
// its rim's hairline.
class PaneNode : public QSGNode {
public:
    QSGNode *shadow = nullptr;
    QSGImageNode *frost = nullptr;
    QSGGeometryNode *line = nullptr;
    void rebuild() {
        removeAllChildNodes();
        for (QSGNode *node : {shadow, static_cast<QSGNode *>(frost), static_cast<QSGNode *>(line)}) {
            if (node) {
                appendChildNode(node);
            }
        }
    }
    ~PaneNode() override {
        removeAllChildNodes();
        delete shadow;
        delete frost;
        delete line;
    }
};

} // namespace

QSGNode *LiquidGlass::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Served: the host's pane layer draws the glass. Refused: nothing in
    // this frame. Otherwise: frost.
    if (panesSuppressed() || (refused_ && stamp_ == captureStamp()) || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<PaneNode *>(old);
    if (!node) {
        node = new PaneNode;
        frostDirty_ = true;
    }
    const bool rounded = shapeKind_ == 0;
    node->shadow = updateShadowNode(node->shadow, this, boundingRect(), AppRadius::all(radius_),
                                    rounded ? shadows_ : QList<BoxShadow>());
    if (served()) {
        delete node->frost;
        node->frost = nullptr;
    } else {
        if (!node->frost) {
            node->frost = window()->createImageNode();
            node->frost->setOwnsTexture(true);
            frostDirty_ = true;
        }
        if (frostDirty_) {
            const QImage image = paintFrost(size(), radius_, style_, window()->effectiveDevicePixelRatio(), rimLight_,
                                            false, Qt::transparent, path_);
            node->frost->setTexture(window()->createTextureFromImage(image));
            frostDirty_ = false;
        }
        node->frost->setRect(boundingRect());
        node->frost->setFiltering(QSGTexture::Linear);
    }
    if (rounded) {
        node->line = rimLight_.lineNode(node->line, boundingRect(), radius_);
    } else {
        delete node->line;
        node->line = nullptr;
    }
    node->rebuild();
    return node;
}

// ---- Pane layer ----------------------------------------------------------

PaneLayer::PaneLayer(QQuickItem *parent) : clipItem_(new QQuickItem) {
    setFlag(ItemHasContents);
    // Both go with the pass's level; the clip item with the layer.
    setParent(parent);
    clipItem_->setParent(this);
    clipItem_->setParentItem(parent);
    setParentItem(clipItem_);
    setTransformOrigin(QQuickItem::TopLeft);
}

bool PaneLayer::Frame::operator==(const Frame &other) const {
    return capture == other.capture && blurred == other.blurred && frostCapture == other.frostCapture &&
           hostBlock == other.hostBlock && style == other.style && radius == other.radius && size == other.size &&
           flat == other.flat && frost == other.frost && texels == other.texels && shapeKind == other.shapeKind &&
           profile == other.profile && goo == other.goo && path == other.path && rim == other.rim &&
           rimLight == other.rimLight && glow == other.glow && band == other.band && clip == other.clip &&
           opacity == other.opacity;
}

void PaneLayer::place(QQuickItem *group, const QTransform &T, QSizeF size, bool enabled) {
    if (clipItem_->parentItem() != group) {
        setParent(group);
        clipItem_->setParentItem(group);
    }
    // The layer stands where the pane is, turned and scaled as it is (a
    // uniform scale; the sampling follows x and y).
    hostPosition_ = T.map(QPointF(0, 0));
    setSize(size);
    setRotation(qRadiansToDegrees(std::atan2(T.m12(), T.m11())));
    setScale(std::hypot(T.m11(), T.m12()));
    clipItem_->setEnabled(enabled);
    applyPlace();
}

void PaneLayer::applyPlace() {
    if (frame_.clip.isNull()) {
        clipItem_->setClip(false);
        clipItem_->setPosition({0, 0});
        clipItem_->setSize({0, 0});
    } else {
        clipItem_->setClip(true);
        clipItem_->setPosition(frame_.clip.topLeft());
        clipItem_->setSize(frame_.clip.size());
    }
    clipItem_->setOpacity(frame_.opacity);
    setPosition(hostPosition_ - clipItem_->position());
}

void PaneLayer::leaveScene() { clipItem_->setParentItem(nullptr); }

void PaneLayer::setFrame(const Frame &frame) {
    // The same frame again (a still scene): no paint, so no new frame. A
    // new clip or opacity only changes the clip item.
    if (frame == frame_) {
        return;
    }
    Frame drawn = frame;
    drawn.clip = frame_.clip;
    drawn.opacity = frame_.opacity;
    if (drawn == frame_) {
        frame_ = frame;
        applyPlace();
        return;
    }
    if (frame.size != frame_.size || frame.radius != frame_.radius || frame.band != frame_.band ||
        frame.path != frame_.path) {
        geometryDirty_ = true;
        frostDirty_ = true;
    }
    if (!(frame.style == frame_.style) || frame.frost != frame_.frost ||
        !std::equal(frame.hostBlock.begin() + 19, frame.hostBlock.end(), frame_.hostBlock.begin() + 19)) {
        frostDirty_ = true;
    }
    frame_ = frame;
    applyPlace();
    update();
}

std::vector<float> PaneLayer::uniformsFor(bool flat) const {
    const LiquidGlassStyle &s = frame_.style;
    const LiquidGlassGlow &g = frame_.glow;
    const double w = frame_.size.width();
    const double h = frame_.size.height();
    std::vector<float> u;
    const auto push = [&u](double v) { u.push_back(float(v)); };
    // Image size: the shader's capture texture size, filled in at sync.
    push(0);
    push(0);
    push(0); // mapping: pane-local = fragment position x scale + offset
    push(0);
    push(1);
    push(1);
    const auto &hb = frame_.hostBlock;
    if (flat) {
        for (int i = 0; i <= 9; ++i) {
            push(hb[size_t(i)]);
        }
        for (int i = 19; i <= 22; ++i) {
            push(hb[size_t(i)]);
        }
        for (double v :
             std::initializer_list<double>{w, h, s.bevel, s.blur, s.refraction, s.saturation, s.brightness,
                                           s.tint.redF(), s.tint.greenF(), s.tint.blueF(), s.tint.alphaF(),
                                           g.center.x(), g.center.y(), g.strength, s.toneShift, g.radius, g.bias}) {
            push(v);
        }
        return u;
    }
    for (float v : hb) {
        u.push_back(v);
    }
    for (double v : std::initializer_list<double>{w, h, s.bevel, s.blur, frame_.radius, frame_.radius, frame_.radius,
                                                  frame_.radius}) {
        push(v);
    }
    for (double v : liquidGlassCornerCurves(frame_.size, AppRadius::all(frame_.radius))) {
        push(v);
    }
    for (double v : std::initializer_list<double>{s.refraction,
                                                  s.saturation,
                                                  s.brightness,
                                                  s.tint.redF(),
                                                  s.tint.greenF(),
                                                  s.tint.blueF(),
                                                  s.tint.alphaF(),
                                                  s.highlight,
                                                  s.highlightWidth,
                                                  s.magnify,
                                                  g.center.x(),
                                                  g.center.y(),
                                                  g.strength,
                                                  s.toneShift,
                                                  g.radius,
                                                  g.bias,
                                                  s.edgeShade,
                                                  s.dispersion,
                                                  s.edgeBlur,
                                                  s.sheen,
                                                  s.sheenCurve,
                                                  s.sheenOffset,
                                                  s.edgeShadeFarOrEdge(),
                                                  double(frame_.shapeKind)}) {
        push(v);
    }
    for (double v : frame_.profile) {
        push(v);
    }
    if (frame_.rim) {
        for (double v : *frame_.rim) {
            push(v);
        }
    } else {
        u.resize(213, 0.0F); // the rim block: zero for a pane without rim
    }
    for (double v : frame_.goo) {
        push(v);
    }
    return u;
}

namespace {

// The frost fallback over a capture, for a renderer without the glass
// programs: the pane's share of the (down-sampled, so already soft) capture
// inside the outline, then the frost picture over it.
class CaptureShareNode : public QSGGeometryNode {
public:
    CaptureShareNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&geometry_);
        setMaterial(&material_);
        setFlag(UsePreprocess);
        material_.setFiltering(QSGTexture::Linear);
        material_.setHorizontalWrapMode(QSGTexture::ClampToEdge);
        material_.setVerticalWrapMode(QSGTexture::ClampToEdge);
    }

    // Outline as a fan of plain triangles; each corner samples the capture
    // texel that shows it (pane position = origin + texel x units).
    void setShare(const QList<QPointF> &outline, QPointF origin, QSizeF units, QSizeF texels) {
        if (texels.isEmpty() || units.isEmpty()) {
            geometry_.allocate(0);
            markDirty(DirtyGeometry);
            return;
        }
        const qsizetype n = outline.size();
        geometry_.allocate(int(n * 3));
        auto *v = geometry_.vertexDataAsTexturedPoint2D();
        QPointF center;
        for (const QPointF &p : outline) {
            center += p;
        }
        center /= double(std::max<qsizetype>(1, n));
        const auto set = [&](QSGGeometry::TexturedPoint2D &vertex, const QPointF &p) {
            const double u = (p.x() - origin.x()) / units.width() / texels.width();
            const double w = (p.y() - origin.y()) / units.height() / texels.height();
            vertex.set(float(p.x()), float(p.y()), float(u), float(w));
        };
        for (qsizetype i = 0; i < n; ++i) {
            set(v[i * 3], center);
            set(v[i * 3 + 1], outline[i]);
            set(v[i * 3 + 2], outline[(i + 1) % n]);
        }
        markDirty(DirtyGeometry);
    }
    void setTexture(QSGTexture *texture) {
        if (material_.texture() != texture) {
            material_.setTexture(texture);
            markDirty(DirtyMaterial);
        }
    }
    void preprocess() override {
        if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(material_.texture())) {
            driveTexture(dynamic);
            dynamic->updateTexture();
        }
    }

private:
    QSGGeometry geometry_;
    QSGTextureMaterial material_;
};

// The frost fallback over a capture, for a renderer without the glass
// programs: the pane's share of the (down-sampled, so already soft) capture
// inside the outline, the share of the frost-mix capture at the mix's
// alpha, then the frost picture over both.
class CaptureFrostNode : public QSGNode {
public:
    explicit CaptureFrostNode(QQuickWindow *window)
        : capture(new CaptureShareNode), frostOpacity(new QSGOpacityNode), frost(new CaptureShareNode),
          picture(window->createImageNode()) {
        picture->setOwnsTexture(true);
        picture->setFiltering(QSGTexture::Linear);
        appendChildNode(capture);
        frostOpacity->appendChildNode(frost);
        appendChildNode(frostOpacity);
        appendChildNode(picture);
    }
    CaptureShareNode *capture;
    QSGOpacityNode *frostOpacity;
    CaptureShareNode *frost;
    QSGImageNode *picture;
};

// The pieces of the rounded pane's outline that lie in `part` (a rectangle
// of the pane): where the outline runs along the pane's sides, plain
// rectangles; only inside the corner boxes (where the outline leaves the
// sides) the outline's polygon cut to the box.
QList<QList<QPointF>> outlinePieces(QSizeF size, double radius, const QList<QRectF> &parts) {
    const QPolygonF outline(superellipseOutline(QRectF(QPointF(0, 0), size), AppRadius::all(radius), 16));
    // How far the corner curves reach along each side: up to where they
    // lie more than a quarter pixel inside it (closer, the side itself
    // covers the same pixel centres).
    double kx = 0;
    double ky = 0;
    for (const QPointF &p : outline) {
        const double dx = std::min(p.x(), size.width() - p.x());
        const double dy = std::min(p.y(), size.height() - p.y());
        if (dy > 0.25 && dx > 0.25) {
            kx = std::max(kx, dx);
            ky = std::max(ky, dy);
        }
    }
    kx = std::min(std::ceil(kx), size.width() / 2);
    ky = std::min(std::ceil(ky), size.height() / 2);
    const std::array<double, 4> xs{0, kx, size.width() - kx, size.width()};
    const std::array<double, 4> ys{0, ky, size.height() - ky, size.height()};
    QList<QList<QPointF>> pieces;
    for (const QRectF &part : parts) {
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                const QRectF cell = QRectF(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1])) & part;
                if (cell.width() <= 0 || cell.height() <= 0) {
                    continue;
                }
                QPolygonF piece = i != 1 && j != 1 ? outline.intersected(QPolygonF(cell)) : QPolygonF(cell);
                if (piece.size() > 1 && piece.first() == piece.last()) {
                    piece.removeLast();
                }
                if (piece.size() >= 3) {
                    pieces.append(QList<QPointF>(piece.begin(), piece.end()));
                }
            }
        }
    }
    return pieces;
}

// A pane split into its edge band (full program) and interior (flat
// program). The interior is a rectangle inside the band: the rect deflated
// by the band, and by 0.3 of what the corner radius exceeds the band, which
// keeps the interior's corners at least a band deep inside the rounded
// corners. The band is the outline around it.
class SplitGlassNode : public QSGNode {
public:
    explicit SplitGlassNode(GlassProgram edge) : ring(new GlassNode(edge)), inner(new GlassNode(GlassProgram::Flat)) {
        appendChildNode(ring);
        appendChildNode(inner);
    }
    void setShape(QSizeF size, double radius, double band) {
        const QRectF rect(QPointF(0, 0), size);
        const double deflate = band + 0.3 * std::max(0.0, radius - band);
        const QRectF middle = rect.adjusted(deflate, deflate, -deflate, -deflate);
        ring->setPolygons(outlinePieces(size, radius,
                                        {QRectF(rect.topLeft(), QPointF(rect.right(), middle.top())),
                                         QRectF(QPointF(rect.left(), middle.bottom()), rect.bottomRight()),
                                         QRectF(QPointF(rect.left(), middle.top()), middle.bottomLeft()),
                                         QRectF(middle.topRight(), QPointF(rect.right(), middle.bottom()))}));
        inner->setPolygons({{middle.topLeft(), middle.topRight(), middle.bottomRight(), middle.bottomLeft()}});
    }
    GlassNode *ring;
    GlassNode *inner;
};

} // namespace

QSGNode *PaneLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QSGTextureProvider *provider = frame_.capture ? frame_.capture->textureProvider() : nullptr;
    if (!provider || frame_.size.isEmpty() || LiquidGlass::panesSuppressed()) {
        delete old;
        return nullptr;
    }
    if (frame_.frost) {
        auto *node = dynamic_cast<CaptureFrostNode *>(old);
        if (!node) {
            delete old;
            node = new CaptureFrostNode(window());
            frostDirty_ = true;
        }
        // The texture's own size is only known once it first renders (in
        // the node's preprocess); the host's texel size holds from the start.
        const auto &hb = frame_.hostBlock;
        // (A custom outline as one fan from its centre: exact for outlines
        // every point of which the centre sees, approximate for others.)
        const QList<QPointF> outline = frame_.path.isEmpty() ? superellipseOutline(QRectF(QPointF(0, 0), frame_.size),
                                                                                   AppRadius::all(frame_.radius), 16)
                                                             : QList<QPointF>(frame_.path.toFillPolygon());
        QSGTexture *texture = provider->texture();
        node->capture->setTexture(texture);
        node->capture->setShare(texture ? outline : QList<QPointF>(), {hb[0], hb[1]}, {hb[2], hb[3]},
                                QSizeF(frame_.texels));
        QSGTextureProvider *frostProvider = frame_.frostCapture ? frame_.frostCapture->textureProvider() : nullptr;
        QSGTexture *frostTexture = frostProvider && hb[18] > 0 ? frostProvider->texture() : nullptr;
        node->frost->setTexture(frostTexture);
        // The host clamps each share to the whole frost texture: its size is
        // the clamp's far corner + half a texel.
        node->frost->setShare(frostTexture ? outline : QList<QPointF>(), {hb[10], hb[11]}, {hb[12], hb[13]},
                              QSizeF(hb[16] + 0.5, hb[17] + 0.5));
        node->frostOpacity->setOpacity(std::clamp(double(hb[18]), 0.0, 1.0));
        QSGImageNode *picture = node->picture;
        if (frostDirty_) {
            const QColor veil = QColor::fromRgbF(std::clamp(hb[19], 0.0F, 1.0F), std::clamp(hb[20], 0.0F, 1.0F),
                                                 std::clamp(hb[21], 0.0F, 1.0F), std::clamp(hb[22], 0.0F, 1.0F));
            const QImage image =
                paintFrost(frame_.size, frame_.radius, frame_.style, window()->effectiveDevicePixelRatio(),
                           frame_.rimLight, true, veil, frame_.path);
            picture->setTexture(window()->createTextureFromImage(image));
            picture->setRect(QRectF(QPointF(0, 0), frame_.size));
            frostDirty_ = false;
        }
        return node;
    }
    // The programs sample the band's blurred capture; its stages are
    // brought up to date in order before the pane is drawn.
    QList<QSGTextureProvider *> stages{provider};
    for (const auto &stage : frame_.blurred) {
        if (QSGTextureProvider *blurred = stage ? stage->textureProvider() : nullptr) {
            stages.append(blurred);
            provider = blurred;
        }
    }
    if (frame_.band > 0) {
        // The edge band through the full program, the interior through the
        // flat one: both agree wherever the edge terms are zero.
        const GlassProgram edge = frame_.rim ? GlassProgram::Rim : GlassProgram::Full;
        auto *node = dynamic_cast<SplitGlassNode *>(old);
        if (!node || node->ring->program() != edge) {
            delete old;
            node = new SplitGlassNode(edge);
            geometryDirty_ = true;
        }
        if (geometryDirty_) {
            node->setShape(frame_.size, frame_.radius, frame_.band);
            geometryDirty_ = false;
        }
        node->ring->setInputs(provider, uniformsFor(false));
        node->ring->setStages(stages);
        node->inner->setInputs(provider, uniformsFor(true));
        node->inner->setStages(stages);
        return node;
    }
    auto *node = dynamic_cast<GlassNode *>(old);
    if (old && !node) {
        delete old;
        geometryDirty_ = true;
    }
    const GlassProgram program = frame_.flat                ? GlassProgram::Flat
                                 : frame_.shapeKind > 0     ? GlassProgram::Shaped
                                 : frame_.hostBlock[18] > 0 ? GlassProgram::FrostMix
                                 : frame_.rim               ? GlassProgram::Rim
                                                            : GlassProgram::Full;
    if (node && node->program() != program) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = new GlassNode(program);
        geometryDirty_ = true;
    }
    if (geometryDirty_) {
        if (frame_.shapeKind > 0) {
            // The program gives the outline's coverage within its bounds.
            const QRectF bounds = frame_.path.boundingRect().adjusted(-1, -1, 1, 1);
            node->setPolygons({{bounds.topLeft(), bounds.topRight(), bounds.bottomRight(), bounds.bottomLeft()}});
        } else {
            node->setPolygons(outlinePieces(frame_.size, frame_.radius, {QRectF(QPointF(0, 0), frame_.size)}));
        }
        geometryDirty_ = false;
    }
    QSGTextureProvider *frostProvider = frame_.frostCapture ? frame_.frostCapture->textureProvider() : nullptr;
    node->setInputs(provider, uniforms(), frostProvider);
    node->setStages(stages);
    return node;
}

// One direction of a band's blur, drawn only into its own live texture
// (whose source it is, hidden from the window).
class BlurStage : public QQuickItem {
public:
    explicit BlurStage(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }
    void setInputs(QQuickItem *source, QSize texels, QPointF direction, double sigma) {
        if (source == source_ && texels == texels_ && direction == direction_ && sigma == sigma_) {
            return;
        }
        source_ = source;
        texels_ = texels;
        direction_ = direction;
        sigma_ = sigma;
        setSize(QSizeF(texels));
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        QSGTextureProvider *provider = source_ ? source_->textureProvider() : nullptr;
        if (!provider || texels_.isEmpty()) {
            delete old;
            return nullptr;
        }
        auto *node = static_cast<BlurNode *>(old);
        if (!node) {
            node = new BlurNode;
        }
        node->setInputs(provider, QSizeF(texels_), direction_, sigma_);
        return node;
    }

private:
    QPointer<QQuickItem> source_;
    QSize texels_;
    QPointF direction_;
    double sigma_ = 0;
};

CapturePlacement capturePlacement(double blur, double scale, double dpr, const QRectF &area) {
    CapturePlacement p;
    const double strength = blur * scale * dpr / 2;
    int factor = std::isfinite(strength) ? int(std::clamp(std::floor(strength), 1.0, 8.0)) : 1;
    const double longest = std::max(area.width(), area.height());
    factor = std::max(factor, int(std::ceil(longest * dpr / 2048)));
    p.factor = factor;
    const double t = dpr / factor;
    p.texelScale = t;
    const double s = blur * scale * t;
    const double floorSigma = factor > 1 ? 0.5 : 0.0;
    p.residual = s > floorSigma ? std::sqrt(s * s - floorSigma * floorSigma) : 0.0;
    p.sigma = std::max(s, floorSigma);
    const double left = std::floor(area.left() * t);
    const double top = std::floor(area.top() * t);
    const double right = std::ceil(area.right() * t);
    const double bottom = std::ceil(area.bottom() * t);
    p.region = QRectF(QPointF(left / t, top / t), QPointF(right / t, bottom / t));
    p.texelSize = QSize(int(right - left), int(bottom - top));
    return p;
}

// ---- Host ----------------------------------------------------------------

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent) : QQuickItem(parent) {
    for (int k = maxPasses; k >= 0; --k) {
        levels_[size_t(k)] = new QQuickItem(k == maxPasses ? static_cast<QQuickItem *>(this) : levels_[size_t(k + 1)]);
    }
    for (int k = 0; k < maxPasses; ++k) {
        groups_[size_t(k)] = new QQuickItem(levels_[size_t(k + 1)]);
    }
}

LiquidGlassHost::~LiquidGlassHost() {
    QObject::disconnect(frameConnection_);
    if (window_) {
        window_->removeEventFilter(this);
    }
    for (const auto &pane : served_) {
        if (pane) {
            pane->unserve();
        }
    }
}

QQmlListProperty<QObject> LiquidGlassHost::content() {
    return QQmlListProperty<QObject>(this, levels_[0], &appendContent, nullptr, nullptr, nullptr);
}

void LiquidGlassHost::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    if (!active_) {
        release();
    }
    update();
    if (window()) {
        window()->update();
    }
    emit activeChanged();
}

void LiquidGlassHost::setQuality(LiquidGlassQuality quality) {
    if (quality_ == quality) {
        return;
    }
    quality_ = quality;
    if (window()) {
        window()->update();
    }
    emit qualityChanged();
}

void LiquidGlassHost::componentComplete() {
    QQuickItem::componentComplete();
    ensureStages();
}

void LiquidGlassHost::ensureStages() {
    if (sourceComponent_) {
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        return;
    }
    // Captures and blur stages are live textures of an item, never drawn
    // themselves; the pane layers sample them.
    sourceComponent_ = std::make_unique<QQmlComponent>(engine);
    sourceComponent_->setData("import QtQuick\nShaderEffectSource { visible: false; live: true; hideSource: false; "
                              "smooth: true }",
                              QUrl());
    for (int k = 0; k < maxPasses; ++k) {
        frostCaptures_[size_t(k)] = makeSource();
    }
}

QQuickItem *LiquidGlassHost::makeSource() {
    auto *source = sourceComponent_ ? qobject_cast<QQuickItem *>(sourceComponent_->create()) : nullptr;
    if (!source) {
        qWarning("LiquidGlassHost: a capture could not be created: %s",
                 sourceComponent_ ? qPrintable(sourceComponent_->errorString()) : "no engine");
        return nullptr;
    }
    source->setParent(this);
    source->setParentItem(this);
    return source;
}

LiquidGlassHost::Band &LiquidGlassHost::band(int pass, size_t index, bool blurred) {
    std::vector<Band> &bands = bands_[size_t(pass)];
    if (bands.size() <= index) {
        bands.resize(index + 1);
    }
    Band &b = bands[index];
    if (!b.capture) {
        b.capture = makeSource();
    }
    if (blurred && !b.stages[0]) {
        for (size_t d = 0; d < 2; ++d) {
            auto *stage = new BlurStage(this);
            b.stages[d] = stage;
            b.blurred[d] = makeSource();
            if (b.blurred[d]) {
                b.blurred[d]->setProperty("hideSource", true);
                b.blurred[d]->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(stage));
            }
        }
    }
    return b;
}

void LiquidGlassHost::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    for (QQuickItem *level : levels_) {
        level->setSize(next.size());
    }
    for (QQuickItem *group : groups_) {
        group->setSize(next.size());
    }
}

void LiquidGlassHost::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        connectWindow(value.window);
    }
}

void LiquidGlassHost::connectWindow(QQuickWindow *window) {
    QObject::disconnect(frameConnection_);
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window) {
        window->installEventFilter(this);
        frameConnection_ = connect(window, &QQuickWindow::afterAnimating, this, [this] {
            if (active_) {
                capture();
            }
        });
    }
}

namespace {

// The items below `item` in the order Tab visits them, with a served pane's
// content where the pane is (not on its layer): hidden or disabled
// subtrees are not entered, as in Qt's own chain.
void tabOrder(QQuickItem *item, QList<QQuickItem *> &out) {
    out.append(item);
    if (!item->isVisible() || !item->isEnabled() || qobject_cast<PaneLayer *>(item)) {
        return;
    }
    if (auto *pane = qobject_cast<LiquidGlass *>(item); pane && pane->contentItem()->parentItem() != pane) {
        tabOrder(pane->contentItem(), out);
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        tabOrder(child, out);
    }
}

} // namespace

bool LiquidGlassHost::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && !redelivering_ && watched == window_ &&
        tabAcrossPanes(static_cast<QKeyEvent *>(event))) {
        return true;
    }
    return QQuickItem::eventFilter(watched, event);
}

bool LiquidGlassHost::tabAcrossPanes(QKeyEvent *event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !window_) {
        return false;
    }
    const bool anyMoved = std::any_of(served_.begin(), served_.end(), [](const QPointer<LiquidGlass> &pane) {
        return pane && pane->contentItem()->parentItem() != pane.data();
    });
    QQuickItem *current = window_->activeFocusItem();
    if (!anyMoved || !current) {
        return false;
    }
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QList<QQuickItem *> order;
    tabOrder(window_->contentItem(), order);
    const qsizetype at = order.indexOf(current);
    if (at < 0) {
        return false;
    }
    QQuickItem *next = nullptr;
    for (qsizetype step = 1; step < order.size() && !next; ++step) {
        QQuickItem *candidate = order[(at + (forward ? step : order.size() - step)) % order.size()];
        if (candidate->activeFocusOnTab() && candidate->isVisible() && candidate->isEnabled()) {
            next = candidate;
        }
    }
    // Qt's chain follows the drawn tree; where it agrees, Qt moves focus.
    QQuickItem *drawnNext = current->nextItemInFocusChain(forward);
    if (!next || next == drawnNext) {
        return false;
    }
    // The focused item and its parents still see the key first (a Tab an
    // editor takes is not a focus move); only a move along the drawn chain
    // is turned to the item the logical chain gives.
    redelivering_ = true;
    QCoreApplication::sendEvent(window_, event);
    redelivering_ = false;
    if (window_ && window_->activeFocusItem() == drawnNext && drawnNext != current) {
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

bool LiquidGlassHost::programsAvailable() const {
    QQuickWindow *w = window();
    if (!w || !w->rendererInterface()) {
        return false;
    }
    return QSGRendererInterface::isApiRhiBased(w->rendererInterface()->graphicsApi()) && !programsRefused &&
           programsLoaded();
}

void LiquidGlassHost::setProgramsRefused(bool refused) { programsRefused = refused; }

void LiquidGlassHost::release() {
    advanceCaptureStamp();
    for (const auto &pane : std::as_const(served_)) {
        if (pane) {
            pane->unserve();
        }
    }
    served_.clear();
    const auto detach = [](QQuickItem *source) {
        if (source) {
            source->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(nullptr));
        }
    };
    for (const auto &source : frostCaptures_) {
        detach(source);
    }
    // The blur stages keep their inputs; without the captures of the levels
    // nothing of the application is rendered for glass any more.
    for (const auto &bands : bands_) {
        for (const Band &b : bands) {
            detach(b.capture);
        }
    }
    passCount_ = 0;
}

QTransform LiquidGlassHost::toLevel(QQuickItem *item) {
    // Up the drawn tree to the first content drawn elsewhere: its layer
    // stands where its pane stands, so its place in the layer is its place
    // in the pane. (The layer itself may not have followed the pane yet.)
    for (QQuickItem *up = item; up && up != levels_[0]; up = up->parentItem()) {
        ++treeVisits_;
        QQuickItem *logical = logicalParent(up);
        if (logical != up->parentItem()) {
            return item->itemTransform(up->parentItem(), nullptr) * toLevel(logical);
        }
    }
    return item->itemTransform(levels_[0], nullptr);
}

void LiquidGlassHost::watchTree(const QSet<QQuickItem *> &items) {
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (items.contains(it.key())) {
            ++it;
            continue;
        }
        for (const auto &connection : std::as_const(it.value())) {
            disconnect(connection);
        }
        if (const auto follower = deformationFollowers_.find(it.key()); follower != deformationFollowers_.end()) {
            if (PaintDeformer *deformer = deformerOf(it.key())) {
                deformer->removeDeformationFollower(follower.value());
            }
            deformationFollowers_.erase(follower);
        }
        it = watched_.erase(it);
    }
    const auto dirty = [this] { treeDirty_ = true; };
    for (QQuickItem *item : items) {
        if (watched_.contains(item)) {
            continue;
        }
        // What moves, cuts, fades, hides, disables or re-orders the panes
        // below (a `transform` list has no signal of its own).
        watched_.insert(item, {connect(item, &QQuickItem::parentChanged, this, dirty),
                               connect(item, &QQuickItem::childrenChanged, this, dirty),
                               connect(item, &QQuickItem::xChanged, this, dirty),
                               connect(item, &QQuickItem::yChanged, this, dirty),
                               connect(item, &QQuickItem::widthChanged, this, dirty),
                               connect(item, &QQuickItem::heightChanged, this, dirty),
                               connect(item, &QQuickItem::scaleChanged, this, dirty),
                               connect(item, &QQuickItem::rotationChanged, this, dirty),
                               connect(item, &QQuickItem::transformOriginChanged, this, dirty),
                               connect(item, &QQuickItem::visibleChanged, this, dirty),
                               connect(item, &QQuickItem::opacityChanged, this, dirty),
                               connect(item, &QQuickItem::clipChanged, this, dirty),
                               connect(item, &QQuickItem::enabledChanged, this, dirty),
                               connect(item, &QObject::destroyed, this, [this, item] {
                                   watched_.remove(item);
                                   deformationFollowers_.remove(item);
                                   treeDirty_ = true;
                               })});
        // A press that swells or leans a control deforms it at paint time
        // (a transform of its own child): panes inside follow it.
        if (PaintDeformer *deformer = deformerOf(item)) {
            deformationFollowers_.insert(item, deformer->addDeformationFollower(dirty));
        }
    }
}

const std::vector<LiquidGlassHost::Placed> &LiquidGlassHost::gather() {
    const PaneRegistry &registry = paneRegistry();
    if (!treeDirty_ && treeGeneration_ == registry.generation) {
        return tree_;
    }
    treeDirty_ = false;
    treeGeneration_ = registry.generation;
    struct Found {
        Placed placed;
        std::vector<int> path; // child indices from the level down
    };
    std::vector<Found> found;
    QSet<QQuickItem *> chains;
    for (LiquidGlass *pane : registry.panes) {
        // Up through logicalParent: a pane inside a served pane's content
        // is inside that pane, wherever the content is drawn. The whole
        // chain is watched, also of panes outside this host (they may
        // come in).
        Found f;
        f.placed.pane = pane;
        bool visible = true;
        bool inside = false;
        QList<QQuickItem *> clipping;
        for (QQuickItem *item = pane; item; ++treeVisits_) {
            chains.insert(item);
            if (item == levels_[0]) {
                inside = true;
                break;
            }
            visible = visible && item->isVisible();
            // A hidden pane draws nothing: a layer above it hides nothing.
            if (item != pane && visible) {
                reportLayeredAncestor(item);
            }
            f.placed.enabled = f.placed.enabled && item->isEnabled();
            f.placed.opacity *= item->opacity();
            if (item->clip()) {
                clipping.append(item);
            }
            QQuickItem *up = logicalParent(item);
            f.path.push_back(up ? int(up->childItems().indexOf(item)) : 0);
            item = up;
        }
        if (!inside || !visible) {
            continue;
        }
        std::reverse(f.path.begin(), f.path.end());
        f.placed.transform = toLevel(pane);
        // (A turned clipping ancestor clips to its bounds in host space.)
        for (QQuickItem *item : std::as_const(clipping)) {
            const QRectF rect = toLevel(item).mapRect(item->clipRect());
            f.placed.clip = f.placed.clip ? f.placed.clip->intersected(rect) : rect;
        }
        found.push_back(std::move(f));
    }
    watchTree(chains);
    // Paint order: a pane before the panes inside its content, siblings by
    // their index.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end());
    });
    tree_.clear();
    tree_.reserve(found.size());
    for (Found &f : found) {
        tree_.push_back(f.placed);
    }
    return tree_;
}

bool LiquidGlassHost::place(Job &job, bool programs) const {
    LiquidGlass *pane = job.pane;
    const QRectF bounds(QPointF(0, 0), size());
    const QRectF &device = job.device;
    if (job.scale == 0 || !std::isfinite(job.scale) || !(device.left() < device.right()) ||
        !(device.top() < device.bottom()) || !strictlyOverlaps(device, bounds)) {
        pane->placementCache.reset();
        return false;
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const LiquidGlassStyle &s = job.style;
    double blur = std::max(0.0, s.blur);
    const QRectF hold = pane->hold();
    const bool held = !hold.isEmpty();
    const QRectF covered = held ? device.united(job.transform.mapRect(hold)) : device;
    const double outward = std::max(0.0, -s.refraction) + s.dispersion;
    const double spread = s.edgeBlur + blur;
    const double grow = (2.5 * spread + outward) * job.scale;
    job.reach = covered.adjusted(-grow, -grow, grow, grow);
    const double margin = (3 * spread + outward + 2) * job.scale;
    const QRectF needed = device.adjusted(-margin, -margin, margin, margin) & bounds;
    const QRectF area = covered.adjusted(-margin, -margin, margin, margin) & bounds;
    if (held && programs && pane->holdFrost() >= 0) {
        blur = std::min(blur, pane->holdFrost());
    }
    const CapturePlacement fresh = capturePlacement(blur, job.scale, dpr, area);
    // A held capture stays where it is while the pane moves inside it and
    // its resolution and blur still fit.
    const auto &cached = pane->placementCache;
    if (held && cached && cached->texelScale == fresh.texelScale && 0.9 * cached->residual <= fresh.residual &&
        fresh.residual <= cached->residual && cached->region.left() <= needed.left() &&
        cached->region.top() <= needed.top() && cached->region.right() >= needed.right() &&
        cached->region.bottom() >= needed.bottom()) {
        job.placement = *cached;
    } else {
        job.placement = fresh;
    }
    if (held) {
        pane->placementCache = job.placement;
    } else {
        pane->placementCache.reset();
    }

    // The second capture of a frost mix: its own blur spans exactly two
    // texels (the full program blurs it with a sigma of 2), at most four
    // texels per device pixel.
    job.frost = false;
    const double frostBlur = s.frostBlur;
    if (s.frostMix > 0 && frostBlur > 0) {
        const double f = std::min(2.0 / frostBlur, 4 * dpr);
        const double frostGrow = (3 * frostBlur + outward + 2) * job.scale;
        const QRectF frostReach = device.adjusted(-frostGrow, -frostGrow, frostGrow, frostGrow) & bounds;
        if (!frostReach.isEmpty()) {
            job.frost = true;
            job.frostScale = f;
            job.frostRegion =
                QRectF(QPointF(std::floor(frostReach.left() * f) / f, std::floor(frostReach.top() * f) / f),
                       QPointF(std::ceil(frostReach.right() * f) / f, std::ceil(frostReach.bottom() * f) / f));
        }
    }
    return true;
}

void LiquidGlassHost::capture() {
    const qint64 stamp = advanceCaptureStamp();
    ensureStages();
    const std::vector<Placed> &tree = gather();
    std::vector<LiquidGlass *> panes;
    panes.reserve(tree.size());
    for (const Placed &placed : tree) {
        if (placed.pane) {
            panes.push_back(placed.pane);
        }
    }

    QList<QPointer<LiquidGlass>> now;
    now.reserve(qsizetype(panes.size()));
    for (LiquidGlass *pane : panes) {
        now.append(pane);
    }
    for (const auto &pane : std::as_const(served_)) {
        if (pane && !now.contains(pane)) {
            pane->unserve();
        }
    }
    served_ = now;

    // Without the programs a renderer that can still capture draws each
    // served pane from its capture with the frost fallback; one that cannot
    // capture (the software scene graph) leaves every pane to its own frost.
    const bool rhi = window() && window()->rendererInterface() &&
                     QSGRendererInterface::isApiRhiBased(window()->rendererInterface()->graphicsApi());
    const bool programs = programsAvailable();
    if (!rhi || !sourceComponent_) {
        for (LiquidGlass *pane : panes) {
            pane->unserve();
        }
        passCount_ = 0;
        emit captured();
        return;
    }

    std::vector<Job> jobs;
    for (const Placed &placed : tree) {
        LiquidGlass *pane = placed.pane;
        if (!pane) {
            continue;
        }
        Job job;
        job.pane = pane;
        job.style = quality_ == LiquidGlassQuality::Standard ? pane->style().simplified() : pane->style();
        job.transform = placed.transform;
        job.clip = placed.clip;
        job.opacity = placed.opacity;
        job.enabled = placed.enabled;
        // Only the x and y scale of the pane's place take part in sampling.
        job.scale = std::max(std::abs(job.transform.m11()), std::abs(job.transform.m22()));
        if (pane->steadyFrost() && job.scale > 0) {
            job.style.blur /= job.scale;
        }
        job.device = job.transform.mapRect(pane->boundingRect());
        // Wholly clipped away by an ancestor: nothing of it shows, so it
        // is neither captured nor drawn.
        const bool clippedAway = job.clip && (job.clip->isEmpty() || !strictlyOverlaps(job.device, *job.clip));
        if (clippedAway || !place(job, programs)) {
            pane->refuse(stamp);
            continue;
        }
        jobs.push_back(job);
    }

    // A pane is captured after every earlier pane whose glass it can see.
    int highest = -1;
    for (size_t j = 0; j < jobs.size(); ++j) {
        Job &job = jobs[j];
        for (size_t e = 0; e < j; ++e) {
            const Job &earlier = jobs[e];
            if (job.pane->group() && job.pane->group() == earlier.pane->group()) {
                continue;
            }
            if (!strictlyOverlaps(earlier.device, job.reach)) {
                continue;
            }
            if (job.style.refraction == 0 && earlier.style.refraction == 0 &&
                !strictlyOverlaps(earlier.device, job.device)) {
                continue;
            }
            job.pass = std::max(job.pass, earlier.pass + 1);
        }
        // Beyond the last level the glass of the deepest passes is not
        // seen again; such panes share the last pass.
        job.pass = std::min(job.pass, maxPasses - 1);
        highest = std::max(highest, job.pass);
    }
    passCount_ = highest + 1;

    const double dpr = window()->effectiveDevicePixelRatio();
    const auto detach = [](QQuickItem *source) {
        if (source) {
            source->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(nullptr));
        }
    };
    for (int k = 0; k < maxPasses; ++k) {
        // The pass's second capture: the union of its frost-mix regions, at
        // the finest of their texel scales.
        QQuickItem *frostSource = frostCaptures_[size_t(k)];
        QRectF frostArea;
        double ft = 0;
        for (const Job &job : jobs) {
            if (job.pass == k && job.frost) {
                frostArea = frostArea.isNull() ? job.frostRegion : frostArea.united(job.frostRegion);
                ft = std::max(ft, job.frostScale);
            }
        }
        QSize frostTexels;
        if (frostSource) {
            if (frostArea.isEmpty()) {
                detach(frostSource);
            } else {
                frostTexels = QSize(std::max(1, int(std::ceil(frostArea.width() * ft - 1e-6))),
                                    std::max(1, int(std::ceil(frostArea.height() * ft - 1e-6))));
                frostSource->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(levels_[size_t(k)]));
                frostSource->setProperty("sourceRect", frostArea);
                frostSource->setProperty("textureSize", frostTexels);
            }
        }

        // Bands: panes blurred alike (same sigma at the same texel scale)
        // share one capture and one blur; an unblurred pane has its own.
        struct Group {
            double sigma;
            double texelScale;
            bool blurred;
            std::vector<size_t> jobs;
        };
        std::vector<Group> groups;
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (jobs[j].pass != k) {
                continue;
            }
            const CapturePlacement &p = jobs[j].placement;
            const bool blurred = programs && p.sigma >= 0.5;
            auto found = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
                return blurred && g.blurred && g.sigma == p.sigma && g.texelScale == p.texelScale;
            });
            if (found == groups.end()) {
                groups.push_back(Group{p.sigma, p.texelScale, blurred, {}});
                found = groups.end() - 1;
            }
            found->jobs.push_back(j);
        }
        for (size_t b = groups.size(); b < bands_[size_t(k)].size(); ++b) {
            detach(bands_[size_t(k)][b].capture);
        }
        for (size_t b = 0; b < groups.size(); ++b) {
            const Group &group = groups[b];
            Band &band = this->band(k, b, group.blurred);
            QQuickItem *source = band.capture;
            if (!source) {
                continue;
            }
            QRectF area;
            for (size_t j : group.jobs) {
                area = area.isNull() ? jobs[j].placement.region : area.united(jobs[j].placement.region);
            }
            const double t = group.texelScale;
            const QSize texels(std::max(1, int(std::ceil(area.width() * t - 1e-6))),
                               std::max(1, int(std::ceil(area.height() * t - 1e-6))));
            source->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(levels_[size_t(k)]));
            source->setProperty("sourceRect", area);
            source->setProperty("textureSize", texels);
            if (group.blurred) {
                // Blurred once per texel, across and then down, instead of
                // once per pixel in the programs.
                for (size_t d = 0; d < 2; ++d) {
                    if (auto *stage = static_cast<BlurStage *>(band.stages[d].data())) {
                        stage->setInputs(d == 0 ? source : band.blurred[0].data(), texels,
                                         d == 0 ? QPointF(1, 0) : QPointF(0, 1), group.sigma);
                    }
                    if (band.blurred[d]) {
                        band.blurred[d]->setProperty("textureSize", texels);
                    }
                }
            }
            const double tx = texels.width() / area.width();
            const double ty = texels.height() / area.height();
            for (size_t j : group.jobs) {
                const Job &job = jobs[j];
                LiquidGlass *pane = job.pane;
                PaneLayer *layer = pane->layer();
                if (!layer) {
                    layer = new PaneLayer(groups_[size_t(k)]);
                }
                const QTransform &T = job.transform;
                layer->place(groups_[size_t(k)], T, pane->size(), job.enabled);

                // Where the capture lies relative to the pane: texel X of the
                // texture shows pane position origin + X x unitsPerTexel.
                PaneLayer::Frame frame;
                frame.capture = source;
                if (group.blurred) {
                    frame.blurred = band.blurred;
                }
                frame.style = job.style;
                frame.radius = pane->radius();
                frame.size = pane->size();
                frame.path = pane->outline();
                frame.shapeKind = pane->shapeKind();
                frame.profile = pane->profile();
                frame.goo = pane->gooBlock();
                frame.rim = pane->rim();
                frame.rimLight = pane->rimLight();
                frame.glow = pane->currentGlow();
                frame.clip = job.clip.value_or(QRectF());
                frame.opacity = job.opacity;
                auto &hb = frame.hostBlock;
                const double sx = T.m11();
                const double sy = T.m22();
                hb[0] = float(-((T.dx() - area.left()) * tx) / (sx * tx));
                hb[1] = float(-((T.dy() - area.top()) * ty) / (sy * ty));
                hb[2] = float(1 / (sx * tx));
                hb[3] = float(1 / (sy * ty));
                hb[4] = 0.5F;
                hb[5] = 0.5F;
                hb[6] = float(texels.width() - 0.5);
                hb[7] = float(texels.height() - 0.5);
                hb[8] = float(1 / (dpr * job.scale));
                hb[9] = float(job.placement.sigma);
                hb[10] = 0;
                hb[11] = 0;
                hb[12] = 1;
                hb[13] = 1;
                if (job.frost && !frostTexels.isEmpty()) {
                    const double fx = frostTexels.width() / frostArea.width();
                    const double fy = frostTexels.height() / frostArea.height();
                    frame.frostCapture = frostSource;
                    hb[10] = float(-(T.dx() - frostArea.left()) / sx);
                    hb[11] = float(-(T.dy() - frostArea.top()) / sy);
                    hb[12] = float(1 / (sx * fx));
                    hb[13] = float(1 / (sy * fy));
                    hb[14] = 0.5F;
                    hb[15] = 0.5F;
                    hb[16] = float(frostTexels.width() - 0.5);
                    hb[17] = float(frostTexels.height() - 0.5);
                    hb[18] = float(job.style.frostMix);
                }
                const LiquidGlassStyle &s = job.style;
                frame.flat = frame.shapeKind == 0 && !frame.rim && s.refraction == 0 && s.dispersion == 0 &&
                             s.edgeBlur == 0 && s.highlight == 0 && s.magnify == 0 && s.edgeShade == 0 &&
                             s.edgeShadeFarOrEdge() == 0 && s.frostMix == 0;
                frame.frost = !programs;
                frame.texels = texels;
                // The capture is blurred already, so the interior is one tap
                // a pixel in place; only the edge band runs the full program.
                if (!frame.flat && frame.shapeKind == 0) {
                    frame.band = edgeBand(s, hb, frame.size, frame.rim.has_value());
                }
                layer->setFrame(frame);
                pane->serve(stamp, layer);
            }
        }
    }
    emit captured();
}

} // namespace veltrin::glass
