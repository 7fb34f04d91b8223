#include "veltrin/ui/text_loupe.h"

#include <algorithm>

namespace veltrin {

TextLoupePlacement placeTextLoupe(const QRectF &caretRect, const QPointF &gesture, double screenWidth) {
    using G = TextLoupeGeometry;
    const double cy = caretRect.center().y();
    const double focalY = std::max(cy, cy - (cy - gesture.y()) / 10);
    const double maxLeft = std::max(G::screenMargin, screenWidth - G::screenMargin - G::size.width());
    const double left = std::clamp(gesture.x() - G::size.width() / 2, G::screenMargin, maxLeft);
    const double top = focalY - G::size.height() - G::lift;
    return {QPointF(left, top), cy - focalY};
}

} // namespace veltrin
