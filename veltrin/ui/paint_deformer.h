#pragma once

// Items that deform their subtree at paint time (the elastic press swells
// and leans a control without laying it out again) and the two questions
// other items ask of them: where a box is drawn under every deformation
// above it, and a call whenever one of those deformations moves. Glass
// surfaces ask both, so a pane inside a pressed control follows the press.
// The interface stands here, below the glass and the kit, so that both can
// reach it; the elastic press (veltrin/kit) implements it.

#include <QMatrix4x4>
#include <QQuickItem>
#include <QRectF>
#include <functional>

namespace veltrin {

class PaintDeformer {
public:
    virtual ~PaintDeformer() = default;
    // The deformation in the item's own coordinates (identity at rest). It
    // is applied as the one transform of `deformedItem()`, a child that
    // stands at the deformer's origin.
    virtual QMatrix4x4 deformation() const = 0;
    virtual QQuickItem *deformedItem() const = 0;
    // Callbacks run, in order, every time the deformation changes.
    virtual int addDeformationFollower(std::function<void()> follower) = 0;
    virtual void removeDeformationFollower(int id) = 0;
    // How far the control is pressed (0..1), apart from the hover swell.
    virtual double pressAmount() const = 0;
};

// The deformer of `item` itself, or null.
PaintDeformer *deformerOf(QQuickItem *item);
// `box`'s bounds as drawn under all enclosing deformations, in the box's own
// coordinates; the plain bounds when no deformer lies above it (or a
// mapping cannot be inverted).
QRectF deformedPaintBounds(QQuickItem *box);
// Subscribes `callback` to every deformer among `item`'s ancestors; the
// returned function unsubscribes it from all of them (safe to call once
// the deformers are gone).
std::function<void()> followDeformations(QQuickItem *item, std::function<void()> callback);
// How far the nearest deformer above `item` is pressed (0 without one).
double nearestPressAmount(QQuickItem *item);

} // namespace veltrin
