/*
 * Builds the three stacked shadows of a message card from one colour, scaling that colour's own
 * alpha for each layer.
 */
#include "veltrin/shell/card_looks.h"

namespace veltrin::shell {

namespace {

glass::BoxShadow layer(const QColor &shadow, double alpha, double dy, double blur, double spread = 0) {
    glass::BoxShadow s;
    s.color = shadow;
    s.color.setAlphaF(float(shadow.alphaF() * alpha));
    s.offset = QPointF(0, dy);
    s.blurRadius = blur;
    s.spreadRadius = spread;
    return s;
}

} // namespace

QList<glass::BoxShadow> messageCardShadows(const QColor &shadow) {
    // An invalid colour falls back to black.
    const QColor base = shadow.isValid() ? shadow : QColor(Qt::black);
    // Elevation 3's umbra, penumbra and ambient layers, at 60 %.
    constexpr double kOpacity = 0.6;
    // For an opaque colour the first layer's alpha is 0.6 * 51 / 255 = 0.12.
    return {layer(base, kOpacity * 0x33 / 255.0, 3, 3, -2), layer(base, kOpacity * 0x24 / 255.0, 3, 4),
            layer(base, kOpacity * 0x1F / 255.0, 1, 8)};
}

} // namespace veltrin::shell
