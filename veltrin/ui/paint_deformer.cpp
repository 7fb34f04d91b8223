#include "veltrin/ui/paint_deformer.h"

#include <QPointer>
#include <QTransform>
#include <vector>

namespace veltrin {

PaintDeformer *deformerOf(QQuickItem *item) { return dynamic_cast<PaintDeformer *>(item); }

QRectF deformedPaintBounds(QQuickItem *box) {
    if (!box) {
        return {};
    }
    const QRectF bounds(0, 0, box->width(), box->height());
    // Up to the scene's root, step by step: each step as drawn (with the
    // deformations, which stand in the item tree as transforms) and as laid
    // out (the step into a deformer from its deformed child is then only the
    // child's position).
    QTransform drawn;
    QTransform plain;
    bool deformed = false;
    for (QQuickItem *child = box, *parent = box->parentItem(); parent; child = parent, parent = parent->parentItem()) {
        const QTransform step = child->itemTransform(parent, nullptr);
        drawn = drawn * step;
        PaintDeformer *deformer = deformerOf(parent);
        if (deformer && deformer->deformedItem() == child && parent->width() > 0 && parent->height() > 0) {
            plain = plain * QTransform::fromTranslate(child->x(), child->y());
            deformed = true;
        } else {
            plain = plain * step;
        }
    }
    if (!deformed) {
        return bounds;
    }
    bool invertible = false;
    const QTransform back = plain.inverted(&invertible);
    if (!invertible) {
        return bounds;
    }
    return (drawn * back).mapRect(bounds);
}

std::function<void()> followDeformations(QQuickItem *item, std::function<void()> callback) {
    std::vector<std::pair<QPointer<QQuickItem>, int>> subscriptions;
    for (QQuickItem *a = item ? item->parentItem() : nullptr; a; a = a->parentItem()) {
        if (PaintDeformer *deformer = deformerOf(a)) {
            subscriptions.emplace_back(a, deformer->addDeformationFollower(callback));
        }
    }
    return [subscriptions] {
        for (const auto &[owner, id] : subscriptions) {
            if (owner) {
                if (PaintDeformer *deformer = deformerOf(owner.data())) {
                    deformer->removeDeformationFollower(id);
                }
            }
        }
    };
}

double nearestPressAmount(QQuickItem *item) {
    for (QQuickItem *a = item ? item->parentItem() : nullptr; a; a = a->parentItem()) {
        if (PaintDeformer *deformer = deformerOf(a)) {
            return deformer->pressAmount();
        }
    }
    return 0;
}

} // namespace veltrin
