/*
 * Paints a grouped row as two scene graph meshes, the card fill and the separator line, and keeps
 * both in step with the row's properties. Setters record the change, mark the fill dirty and ask
 * for a repaint; updatePaintNode then rebuilds the fill only when it is dirty, but the line on
 * every paint. Whether the line shows depends on this row and on the next one, so a row whose
 * highlight changes also tells the row before it. Between paints, realign compares the line's
 * recorded pixel offset with the current one and asks for a new paint when they differ.
 */
#include "veltrin/controls/decoration_list_item.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <cmath>

namespace veltrin::controls {

namespace {
constexpr int kSearchSteps = 32;

// Line thickness in device pixels: 1 below a ratio of 2, 2 up to 10/3, 3 above.
double deviceThickness(double dpr) { return std::max(1.0, std::floor(0.75 * dpr + 0.5)); }

// Replaces the node's whole geometry. An empty mesh allocates zero vertices, which is how a fill
// or line that should vanish is cleared. The node's geometry must use coloured 2D points and
// 32-bit indices, since the copies write through those typed pointers.
void upload(QSGGeometryNode *node, const ShapeMesh &mesh) {
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
    std::copy(mesh.vertices.cbegin(), mesh.vertices.cend(), geometry->vertexDataAsColoredPoint2D());
    std::copy(mesh.indices.cbegin(), mesh.indices.cend(), geometry->indexDataAsUInt());
    node->markDirty(QSGNode::DirtyGeometry);
}

// Source-over blending of two colours with straight alpha. Black at alpha 0.1 over opaque white
// gives 0 * 0.1 + 1 * 1 * 0.9 = 0.9 per channel at alpha 1; over a fully transparent base the top
// colour comes out unchanged.
QColor over(const QColor &base, const QColor &top) {
    const double a = top.alphaF();
    const double baseA = base.alphaF();
    const double outA = a + baseA * (1 - a);
    // Both colours are fully transparent here, and mix would divide by zero.
    if (outA <= 0) {
        return Qt::transparent;
    }
    auto mix = [&](double t, double b) { return (t * a + b * baseA * (1 - a)) / outA; };
    return QColor::fromRgbF(float(mix(top.redF(), base.redF())), float(mix(top.greenF(), base.greenF())),
                            float(mix(top.blueF(), base.blueF())), float(outA));
}
} // namespace

DecorationListItem::DecorationListItem(QQuickItem *parent)
    : QQuickItem(parent), rightToLeft_(QGuiApplication::isRightToLeft()) {
    setFlag(ItemHasContents);
}

DecorationListItem::~DecorationListItem() = default;

// Contains a return and several statements, so it has to be the whole body of a setter. Returning
// on an equal value also keeps QML bindings from triggering repaints and signals for nothing.
#define VELTRIN_SET_LOOK(field, value)                                                                                 \
    if (field == value) {                                                                                              \
        return;                                                                                                        \
    }                                                                                                                  \
    field = value;                                                                                                     \
    lookChanged();

// The position decides which corners are rounded and whether the row is the last one, so both the
// fill and the line are affected. The repaint is requested inside separatorMayChange.
void DecorationListItem::setPosition(int position) {
    if (position_ != position) {
        position_ = position;
        fillDirty_ = true;
        separatorMayChange();
        emit positionChanged();
    }
}
void DecorationListItem::setCornerRadius(double radius) { VELTRIN_SET_LOOK(cornerRadius_, radius) }
void DecorationListItem::setColor(const QColor &color) { VELTRIN_SET_LOOK(color_, color) }
void DecorationListItem::setHoverColor(const QColor &color) { VELTRIN_SET_LOOK(hoverColor_, color) }
void DecorationListItem::setPressColor(const QColor &color) { VELTRIN_SET_LOOK(pressColor_, color) }
void DecorationListItem::setSeparatorColor(const QColor &color) { VELTRIN_SET_LOOK(separatorColor_, color) }
void DecorationListItem::setSeparatorStart(double x) { VELTRIN_SET_LOOK(separatorStart_, x) }
void DecorationListItem::setRightToLeft(bool rtl) { VELTRIN_SET_LOOK(rightToLeft_, rtl) }
void DecorationListItem::setSeparated(bool separated) { VELTRIN_SET_LOOK(separated_, separated) }
void DecorationListItem::setDevicePixelRatio(double ratio) { VELTRIN_SET_LOOK(devicePixelRatio_, ratio) }
// Goes through lookChanged, unlike the three setters below, because hover is not part of
// highlighted() and so cannot affect the previous row's line.
void DecorationListItem::setHovered(bool hovered) { VELTRIN_SET_LOOK(hovered_, hovered) }
#undef VELTRIN_SET_LOOK

void DecorationListItem::setPressed(bool pressed) {
    if (pressed_ != pressed) {
        // Must be read before the field changes; stateChanged compares it with the new value to
        // see whether the combined highlight flipped.
        const bool was = highlighted();
        pressed_ = pressed;
        stateChanged(was);
    }
}

void DecorationListItem::setKeyFocused(bool focused) {
    if (keyFocused_ != focused) {
        const bool was = highlighted();
        keyFocused_ = focused;
        stateChanged(was);
    }
}

void DecorationListItem::setInvalid(bool invalid) {
    if (invalid_ != invalid) {
        const bool was = highlighted();
        invalid_ = invalid;
        stateChanged(was);
    }
}

void DecorationListItem::lookChanged() {
    fillDirty_ = true;
    separatorMayChange();
    update();
    emit changedLook();
}

// The fill is repainted on any change, but the lines are reconsidered only when the combined
// highlight flips. Pressing a row that already has keyboard focus leaves highlighted() true, so
// the previous row is left alone.
void DecorationListItem::stateChanged(bool wasHighlighted) {
    fillDirty_ = true;
    update();
    emit changedState();
    if (wasHighlighted != highlighted()) {
        // The line above belongs to the previous row.
        separatorMayChange();
        if (DecorationListItem *previous = neighbour(false)) {
            previous->separatorMayChange();
        }
    }
}

// separatorShown_ holds the last known answer, so the signal fires only on a real change. The
// repaint is requested either way, because the line's colour or start may have changed while it
// stayed visible.
void DecorationListItem::separatorMayChange() {
    const bool shown = separatorShown();
    if (shown != separatorShown_) {
        separatorShown_ = shown;
        emit separatorChanged();
    }
    update();
}

// The line under a row belongs to that row, so it has to give way to a highlight on either side of
// it: this row's own or the next row's.
bool DecorationListItem::separatorShown() const {
    const bool last = position_ == 2 || position_ == 3 || position_ < 0;
    if (!separated_ || last || highlighted()) {
        return false;
    }
    const DecorationListItem *next = neighbour(true);
    return !(next && next->highlighted());
}

// Climbs until an ancestor level has more than one child, then scans that level in child-list
// order, not by position on screen. The first visible sibling with a height settles the search: it
// either leads to a row or the result is null, with no look further along or higher up.
DecorationListItem *DecorationListItem::neighbour(bool next) const {
    const QQuickItem *item = this;
    for (int step = 0; item && step < kSearchSteps; ++step) {
        QQuickItem *parent = item->parentItem();
        if (!parent) {
            return nullptr;
        }
        const QList<QQuickItem *> siblings = parent->childItems();
        if (siblings.size() > 1) {
            const qsizetype index = siblings.indexOf(const_cast<QQuickItem *>(item));
            // Repeaters and other helpers leave items that draw nothing among the rows.
            for (qsizetype at = index + (next ? 1 : -1); at >= 0 && at < siblings.size(); at += next ? 1 : -1) {
                QQuickItem *candidate = siblings.at(at);
                if (!candidate->isVisible() || candidate->height() <= 0) {
                    continue;
                }
                // Delegates may wrap the row in other items. The descent follows only children,
                // and a wrapper with none or several ends it without a row.
                for (int depth = 0; candidate && depth < kSearchSteps; ++depth) {
                    if (auto *row = qobject_cast<DecorationListItem *>(candidate)) {
                        return row;
                    }
                    const QList<QQuickItem *> children = candidate->childItems();
                    candidate = children.size() == 1 ? children.first() : nullptr;
                }
                return nullptr;
            }
            return nullptr;
        }
        item = parent;
    }
    return nullptr;
}

double DecorationListItem::devicePixelRatio() const {
    if (devicePixelRatio_ > 0) {
        return devicePixelRatio_;
    }
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

std::optional<double> DecorationListItem::pixelOverhang() const {
    if (!window()) {
        return std::nullopt;
    }
    // Scene coordinates include every ancestor's offset, so scrolling changes this value even
    // though the row's own geometry stays the same.
    const double a = mapToScene(QPointF(0, height())).y() * devicePixelRatio();
    if (!std::isfinite(a)) {
        return std::nullopt;
    }
    // A bottom edge at 100.3 with a ratio of 1.5 is device pixel 150.45, so the result is 0.45.
    // The 0.001 absorbs rounding noise: 149.9995 counts as pixel 150 and gives -0.0005 instead of
    // 0.9995, which would shift the line by almost a pixel.
    return a - std::floor(a + 0.001);
}

bool DecorationListItem::realign() {
    if (!paintedOverhang_) {
        return false;
    }
    const std::optional<double> now = pixelOverhang();
    // The tolerance ignores rounding noise. The paint that follows stores the new overhang, so a
    // row that has come to rest stops asking for repaints.
    if (!now || std::abs(*now - *paintedOverhang_) < 0.01) {
        return false;
    }
    update();
    return true;
}

// Press replaces hover instead of adding to it, so a pressed row under the pointer shows only the
// press colour over the base.
QColor DecorationListItem::fillColor() const {
    QColor fill = color_;
    if (pressed_) {
        fill = over(fill, pressColor_);
    } else if (hovered_) {
        fill = over(fill, hoverColor_);
    }
    return fill;
}

void DecorationListItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The outline depends only on the size. A pure move keeps the fill mesh and just has the line
    // placed again.
    if (newGeometry.size() != oldGeometry.size()) {
        fillDirty_ = true;
    }
    update();
}

void DecorationListItem::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (window_) {
            // Drops the old window's connections, the lambda included since this item is its
            // context. Otherwise a row moved between windows would keep reacting to the old one's
            // frames.
            disconnect(window_, nullptr, this, nullptr);
        }
        window_ = data.window;
        if (window_) {
            // After the frame's animations and before it is synchronised: a
            // row moved by a scroll this frame gets its line placed again in
            // the same frame.
            connect(window_, &QQuickWindow::afterAnimating, this, &DecorationListItem::realign);
            connect(window_, &QWindow::screenChanged, this, [this] { update(); });
        }
    } else if (change == ItemDevicePixelRatioHasChanged) {
        update();
    }
}

// With Qt's threaded render loop this runs on the render thread while the GUI thread is blocked,
// which is why it may read this item and its neighbours. It must not be called from elsewhere.
QSGNode *DecorationListItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        // The first child is the fill and the second the line, so the line is drawn on top; the
        // casts below rely on this order.
        root->appendChildNode(newShapeMeshNode());
        root->appendChildNode(newShapeMeshNode());
        // A new node has no fill yet, even if the flag was cleared by a paint into an earlier
        // node.
        fillDirty_ = true;
    }
    auto *fillNode = static_cast<QSGGeometryNode *>(root->firstChild());
    auto *lineNode = static_cast<QSGGeometryNode *>(root->lastChild());
    const QRectF rect = boundingRect();
    if (fillDirty_) {
        fillDirty_ = false;
        ShapeMesh mesh;
        const QColor fill = fillColor();
        if (!rect.isEmpty() && fill.alpha() > 0) {
            const bool first = position_ == 0 || position_ == 3;
            const bool last = position_ == 2 || position_ == 3;
            const RadiusSet radii = AppRadius::vertical(first ? cornerRadius_ : 0, last ? cornerRadius_ : 0);
            appendShape(mesh, superellipseOutline(rect, radii), fill, std::nullopt, std::nullopt, 1.0);
        }
        upload(fillNode, mesh);
    }

    separatorShown_ = separatorShown();
    paintedOverhang_.reset();
    separatorRect_ = {};
    ShapeMesh line;
    if (separatorShown_ && !rect.isEmpty()) {
        const double dpr = devicePixelRatio();
        // A whole number of device pixels turned back into logical units: at a ratio of 1.5 one
        // device pixel is about 0.667, at 2 two device pixels are 1.
        const double t = deviceThickness(dpr) / dpr;
        const double o = pixelOverhang().value_or(0);
        paintedOverhang_ = o;
        // Lifts the line by the overhang. A row 56 high at scene y 44.3 with a ratio of 1.5 has an
        // overhang of 0.45, so the bottom is 56 - 0.3 = 55.7, which is scene y 100 and exactly
        // device pixel 150.
        const double bottom = rect.height() - o / dpr;
        // Mirrored in right-to-left layout: separatorStart_ is then the right end, and the fixed
        // indent moves to the left.
        const double start = rightToLeft_ ? kEndIndent : separatorStart_;
        const double end = rightToLeft_ ? separatorStart_ : rect.width() - kEndIndent;
        if (end > start) {
            separatorRect_ = QRectF(QPointF(start, bottom - t), QPointF(end, bottom));
            const QColor c = separatorColor_;
            const float a = float(c.alphaF());
            auto vertex = [&](double x, double y) {
                QSGGeometry::ColoredPoint2D p;
                // The scene graph blends premultiplied colours, so the channels are scaled by
                // alpha: red 200 at alpha 128 is stored as 100.
                p.set(float(x), float(y), uchar(c.red() * a), uchar(c.green() * a), uchar(c.blue() * a),
                      uchar(c.alpha()));
                return p;
            };
            const QRectF &r = separatorRect_;
            line.vertices = {vertex(r.left(), r.top()), vertex(r.right(), r.top()), vertex(r.right(), r.bottom()),
                             vertex(r.left(), r.bottom())};
            line.indices = {0, 1, 2, 0, 2, 3};
        }
    }
    upload(lineNode, line);
    return root;
}

} // namespace veltrin::controls
