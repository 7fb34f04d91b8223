/*
 * Merges the rectangles of several panes into one outline and paints it as liquid glass or as a
 * flat fill with shadows. Panes register with the nearest surface above them, and their changes
 * merely request a frame. In that frame collect reads their bounds again and rebuilds the outline
 * if rectangles or necks differ. Glass is painted directly from collect, while the flat mesh is
 * built later in updatePaintNode; meshDirty_ carries the need for it from one to the other.
 */
#include "veltrin/scaffold/goo_surface.h"

#include "veltrin/glass/goo.h"
#include "veltrin/kit/glyph_painter.h"
#include "veltrin/ui/paint_deformer.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <algorithm>
#include <cmath>

namespace veltrin::scaffold {

QList<GooRecord> gooRows(QList<GooRecord> records) {
    records.removeIf([](const GooRecord &r) { return r.rect.isEmpty(); });
    // The stable sort keeps panes with equal centres in registration order, so unchanged panes
    // give equal lists from frame to frame.
    std::stable_sort(records.begin(), records.end(),
                     [](const GooRecord &a, const GooRecord &b) { return a.rect.center().y() < b.rect.center().y(); });
    QList<QList<GooRecord>> rows;
    for (const GooRecord &r : records) {
        if (!rows.isEmpty()) {
            const GooRecord &first = rows.last().first();
            // Measured against the row's first record, not its latest. With heights of 40 and
            // centres at 20, 35 and 45, the second joins (15 < 20), but the third starts a new row
            // (25), although it is only 10 from the second.
            if (std::abs(r.rect.center().y() - first.rect.center().y()) <
                std::min(r.rect.height(), first.rect.height()) / 2) {
                rows.last().append(r);
                continue;
            }
        }
        rows.append({r});
    }
    QList<GooRecord> out;
    for (QList<GooRecord> &row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const GooRecord &a, const GooRecord &b) {
            return a.rect.center().x() < b.rect.center().x();
        });
        out.append(row);
    }
    return out;
}

QList<double> gooNecks(const QList<GooRecord> &rows) {
    QList<double> necks;
    for (qsizetype j = 1; j < rows.size(); ++j) {
        const QRectF &a = rows[j - 1].rect;
        const QRectF &b = rows[j].rect;
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2;
        // Two resting panes get 8; if one of them has a lift of 0.5, the neck is 8 + 8 x 0.5 = 12.
        necks.append(sameRow ? 8 + 8 * std::max(rows[j - 1].lift, rows[j].lift) : 0);
    }
    return necks;
}

GooSurface::GooSurface(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents);
    setFiltersChildMouseEvents(true);
}

GooSurface::~GooSurface() {
    for (const QPointer<GooPane> &pane : panes_) {
        if (pane) {
            pane->disconnect(this);
        }
    }
}

void GooSurface::setGlass(const QVariant &style) {
    std::optional<glass::LiquidGlassStyle> next;
    // A value of another type, undefined included, leaves `next` empty and so selects the flat
    // fill.
    if (style.metaType() == QMetaType::fromType<glass::LiquidGlassStyle>()) {
        next = style.value<glass::LiquidGlassStyle>();
    }
    if (next.has_value() == glass_.has_value() && (!next || *next == *glass_)) {
        return;
    }
    glass_ = next;
    emit glassChanged();
    // Makes the next collect call update(), so that updatePaintNode drops or builds the flat node
    // to match the new mode.
    meshDirty_ = true;
    paneChanged();
}

void GooSurface::setColor(const QColor &color) {
    if (color_ == color) {
        return;
    }
    color_ = color;
    emit colorChanged();
    // The outline stays; only the fill's colour changes.
    meshDirty_ = true;
    update();
}

void GooSurface::setShadows(const QList<glass::BoxShadow> &shadows) {
    if (shadows_ == shadows) {
        return;
    }
    shadows_ = shadows;
    emit shadowsChanged();
    meshDirty_ = true;
    update();
}

void GooSurface::add(GooPane *pane) {
    if (!panes_.contains(pane)) {
        panes_.append(pane);
    }
    paneChanged();
}

void GooSurface::remove(GooPane *pane) {
    panes_.removeAll(pane);
    // Also drops entries whose pane was destroyed, which QPointer has set to null.
    panes_.removeAll(nullptr);
    paneChanged();
}

void GooSurface::paneChanged() {
    if (QQuickWindow *w = window()) {
        // The window is asked, not this item: collect has to run first to find out whether the
        // item needs repainting.
        w->update();
    }
}

void GooSurface::collect() {
    QList<GooRecord> found;
    for (const QPointer<GooPane> &pane : panes_) {
        if (!pane || !pane->window() || pane->width() <= 0 || pane->height() <= 0 || !pane->isVisible()) {
            continue;
        }
        const QRectF rect = pane->mapRectToItem(this, deformedPaintBounds(pane));
        found.append({nearestPressAmount(pane), rect});
    }
    const QList<GooRecord> rows = gooRows(found);
    const QList<double> necks = gooNecks(rows);
    QList<QRectF> rects;
    for (const GooRecord &r : rows) {
        rects.append(r.rect);
    }
    // The records include the lifts, so they can change while the outline stays: a single pane has
    // no neck, and a new lift with the same rectangle keeps the cached path.
    const bool changed = rows != records_;
    records_ = rows;
    if (rects != cachedRects_ || necks != necks_) {
        cachedRects_ = rects;
        necks_ = necks;
        outline_ = rects.isEmpty() ? QPainterPath() : glass::gooOutline(rects, necks);
        ++outlineBuilds_;
        meshDirty_ = true;
    }
    // Glass is repainted on every collect, even with equal records, because the stored pointer may
    // have moved the glow.
    if (glass_) {
        paintGlass();
    } else {
        glassPane_.clear();
        glow_.reset();
    }
    if (changed || meshDirty_) {
        update();
    }
}

// Needs glass_ to be set, as collect checks, and the outline, rectangles and necks of the same
// collection.
void GooSurface::paintGlass() {
    if (records_.isEmpty()) {
        glassPane_.clear();
        glow_.reset();
        return;
    }
    QRectF bounds;
    for (const GooRecord &r : records_) {
        bounds = bounds.united(r.rect);
    }
    // The most pressed pane (the first of equals) lights the glass.
    const GooRecord *top = &records_.first();
    for (const GooRecord &r : records_) {
        if (r.lift > top->lift) {
            top = &r;
        }
    }
    // A pointer position outside the most pressed pane is ignored, and the glow sits at that
    // pane's centre.
    const QPointF centre = pointer_ && top->rect.contains(*pointer_) ? *pointer_ : top->rect.center();
    glass::LiquidGlassGlow glow;
    // The glow, path and rectangles are all made relative to the top left of the bounds: with
    // bounds at (100, 40), a centre at (130, 60) becomes (30, 20).
    glow.center = centre - bounds.topLeft();
    // A pane 40 high gives a radius of about 28.3; a lift of 1 gives the full strength of 0.16,
    // and a lift of 0 gives none.
    glow.radius = top->rect.height() / std::sqrt(2.0);
    glow.strength = top->lift * 0.16;
    glow.bias = 0;
    glow_ = glow;
    glass::LiquidGlassGoo goo;
    goo.path = outline_.translated(-bounds.topLeft());
    for (const QRectF &r : cachedRects_) {
        goo.rects.append(r.translated(-bounds.topLeft()));
    }
    goo.necks = necks_;
    glass::LiquidGlassPaneOptions options;
    options.glow = glow;
    options.shadows = shadows_;
    glassPane_.paint(bounds, goo, *glass_, options);
}

// The flat surface's node: the shadows of its panes, then the fill.
QSGNode *GooSurface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (glass_ || outline_.isEmpty()) {
        // Nothing flat to draw. Not marked dirty: that would ask for another
        // frame from every frame (a node made later is filled anyway).
        delete old;
        meshDirty_ = false;
        return nullptr;
    }
    QSGNode *root = old;
    // The order of the two children matters: the shadow holder comes first and is drawn beneath,
    // the fill mesh second. The firstChild and lastChild calls below rely on it.
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(new QSGNode);
        root->appendChildNode(newShapeMeshNode());
        meshDirty_ = true;
    }
    updateShadowNodes(root->firstChild());
    auto *node = static_cast<QSGGeometryNode *>(root->lastChild());
    if (meshDirty_) {
        // A fully transparent colour gives an empty mesh, so the shadows may still show without a
        // fill.
        const kit::GlyphMesh mesh = color_.alpha() == 0 ? kit::GlyphMesh{} : kit::triangulateArea(outline_, 1.0);
        QSGGeometry *g = node->geometry();
        g->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
        auto *v = g->vertexDataAsColoredPoint2D();
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            // Vertex colours are premultiplied by alpha. Pure red at alpha 0.5 with coverage 0.5
            // gives a = 0.25, so both the red and the alpha byte become 64.
            const double a = std::clamp(double(color_.alphaF()) * mesh.vertices[i].coverage, 0.0, 1.0);
            const auto channel = [a](double c) { return uchar(std::lround(std::clamp(c, 0.0, 1.0) * a * 255)); };
            v[i].set(mesh.vertices[i].x, mesh.vertices[i].y, channel(color_.redF()), channel(color_.greenF()),
                     channel(color_.blueF()), uchar(std::lround(a * 255)));
        }
        std::copy(mesh.indices.begin(), mesh.indices.end(), g->indexDataAsUInt());
        node->markDirty(QSGNode::DirtyGeometry);
        meshDirty_ = false;
    }
    return root;
}

// One outer shadow per pane, of its exact pill; where panes flow into each
// other the fill drawn over them covers the shadows between them. Each
// node is kept while its pane's rectangle and the shadows stay.
void GooSurface::updateShadowNodes(QSGNode *holder) {
    QList<QSGNode *> kept;
    // All nodes are taken out first and then offered back by index, which keeps their order equal
    // to that of the rectangles.
    while (QSGNode *child = holder->firstChild()) {
        holder->removeChildNode(child);
        kept.append(child);
    }
    const qsizetype count = shadows_.isEmpty() ? 0 : cachedRects_.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF &rect = cachedRects_[i];
        // Half the shorter side makes a pill: a 120 by 40 pane gets a radius of 20.
        const double r = std::min(rect.width(), rect.height()) / 2;
        QSGNode *reused = i < kept.size() ? kept[i] : nullptr;
        if (QSGNode *shadow = glass::updateShadowNode(reused, this, rect, AppRadius::all(r), shadows_, true)) {
            holder->appendChildNode(shadow);
        }
    }
    // These nodes no longer have a parent to delete them. Going from four panes to two frees the
    // last two here; with no shadows, all are freed.
    for (qsizetype i = count; i < kept.size(); ++i) {
        delete kept[i];
    }
}

bool GooSurface::childMouseEventFilter(QQuickItem *item, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        // A release does not clear the position, so the glow stays where the pointer last was.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Stored only: the next press or move repaints anyway.
        pointer_ = mapFromItem(item, mouse->position());
    }
    // Returning true would take the event away from the pressed control.
    return false;
}

void GooSurface::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // Drops the old window's connection first; otherwise its frames would go on collecting
        // this surface.
        disconnect(frame_);
        if (data.window) {
            // Every frame, after its animations and before the sync: the
            // panes stand where this frame draws them. Comparing the
            // records is cheap; the outline is cached.
            frame_ = connect(data.window, &QQuickWindow::afterAnimating, this, &GooSurface::collect);
            data.window->update();
        }
    }
}

GooPane::GooPane(QQuickItem *parent) : QQuickItem(parent) {}

GooPane::~GooPane() { detach(); }

void GooPane::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged) {
        // Always detaches before attaching, so a pane that changes parent leaves its former
        // surface and no connection is made twice.
        detach();
        if (window()) {
            attach();
        }
    } else if (change == ItemVisibleHasChanged && surface_) {
        surface_->paneChanged();
    }
}

void GooPane::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (surface_) {
        surface_->paneChanged();
    }
}

void GooPane::attach() {
    GooSurface *found = nullptr;
    QList<QQuickItem *> chain;
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        if (auto *s = qobject_cast<GooSurface *>(p)) {
            found = s;
            break;
        }
        // Collects just the items between the pane and its surface; their moves do not reach the
        // pane's own geometryChange.
        chain.append(p);
    }
    if (!found) {
        return;
    }
    surface_ = found;
    found->add(this);
    QPointer<GooSurface> surface = found;
    const auto moved = [surface] {
        if (surface) {
            surface->paneChanged();
        }
    };
    // The returned function ends the subscription; detach calls it.
    unfollow_ = followDeformations(this, moved);
    // Ancestors between the pane and the surface move it too.
    for (QQuickItem *p : chain) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                            &QQuickItem::heightChanged, &QQuickItem::scaleChanged, &QQuickItem::visibleChanged}) {
            // With the surface as context, these connections also end when it is destroyed.
            watched_.append(connect(p, signal, found, moved));
        }
    }
}

// May be called repeatedly: each part is emptied once undone, and surface_ is already null if the
// surface was destroyed first.
void GooPane::detach() {
    for (const auto &c : watched_) {
        disconnect(c);
    }
    watched_.clear();
    if (unfollow_) {
        unfollow_();
        unfollow_ = nullptr;
    }
    if (surface_) {
        surface_->remove(this);
        surface_ = nullptr;
    }
}

} // namespace veltrin::scaffold
