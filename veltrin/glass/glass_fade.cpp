/*
 * Maps a fade value to item opacity and visibility, and paints a veil as one scene-graph rectangle
 * that is created, reused or dropped as its colour and size change.
 */
#include "veltrin/glass/glass_fade.h"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>

namespace veltrin::glass {

LiquidGlassFade::LiquidGlassFade(QQuickItem *parent) : QQuickItem(parent) {}

void LiquidGlassFade::setValue(double value) {
    // std::clamp would let a NaN through, so it is turned into 0 first.
    value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    if (value_ == value) {
        return;
    }
    value_ = value;
    setOpacity(value_);
    // Visibility follows the rounded alpha: 0.001 gives 0.255, which rounds to 0, so the item is
    // hidden although its opacity is not quite 0.
    setVisible(alpha() > 0);
    emit valueChanged();
}

int LiquidGlassFade::alpha() const { return int(std::lround(value_ * 255)); }

// Without ItemHasContents Qt Quick does not call updatePaintNode.
LiquidGlassVeil::LiquidGlassVeil(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void LiquidGlassVeil::setColor(const QColor &color) {
    if (color_ != color) {
        color_ = color;
        update();
        emit colorChanged();
    }
}

QSGNode *LiquidGlassVeil::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (!drawn() || width() <= 0 || height() <= 0) {
        // The returned node replaces the old one, so the old one must be deleted before null is
        // returned.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (!node) {
        node = window()->createRectangleNode();
    }
    node->setRect(boundingRect());
    node->setColor(color_);
    return node;
}

} // namespace veltrin::glass
