/*
 * Computes where a magnifying lens sits near a caret and which rectangle of another item it shows.
 * A setter given a new value emits inputChanged and then runs reposition, which rebuilds
 * placement_ and sourceRect_ together before it emits placed.
 */
#include "veltrin/ui/text_loupe.h"

#include <algorithm>

namespace veltrin {

TextLoupePlacement placeTextLoupe(const QRectF &caretRect, const QPointF &gesture, double screenWidth) {
    using G = TextLoupeGeometry;
    const double cy = caretRect.center().y();
    // A finger at or above the line leaves focalY at cy. With cy 200 and the finger at 300, focalY
    // is 210, top 136.5 and the correction -10.
    const double focalY = std::max(cy, cy - (cy - gesture.y()) / 10);
    // std::clamp needs its upper bound not below the lower: width 0 gives 10, width 400 gives 310.
    const double maxLeft = std::max(G::screenMargin, screenWidth - G::screenMargin - G::size.width());
    const double left = std::clamp(gesture.x() - G::size.width() / 2, G::screenMargin, maxLeft);
    const double top = focalY - G::size.height() - G::lift;
    return {QPointF(left, top), cy - focalY};
}

void TextLoupePlacer::setCaretRect(const QRectF &rect) {
    if (rect != caretRect_) {
        caretRect_ = rect;
        emit inputChanged();
        reposition();
    }
}

void TextLoupePlacer::setGesturePosition(const QPointF &position) {
    if (position != gesture_) {
        gesture_ = position;
        emit inputChanged();
        reposition();
    }
}

void TextLoupePlacer::setSpace(QQuickItem *space) {
    if (space == space_) {
        return;
    }
    disconnect(widthConnection_);
    space_ = space;
    if (space_) {
        widthConnection_ = connect(space_, &QQuickItem::widthChanged, this, &TextLoupePlacer::reposition);
    }
    emit inputChanged();
    reposition();
}

void TextLoupePlacer::setSourceItem(QQuickItem *item) {
    if (item != source_) {
        source_ = item;
        emit inputChanged();
        reposition();
    }
}

void TextLoupePlacer::reposition() {
    using G = TextLoupeGeometry;
    placement_ = placeTextLoupe(caretRect_, gesture_, space_ ? space_->width() : 0);
    // The focal point: the lens centre's x on the caret's centre line.
    const QPointF lensCentre = placement_.topLeft + QPointF(G::size.width() / 2, G::size.height() / 2);
    // Lands on the caret's centre line again: 136.5 + 23.75 + (49.75 - 10) = 200.
    const QPointF focal = lensCentre + placement_.focalPoint();
    const QSizeF seen(G::size.width() / G::magnification, G::size.height() / G::magnification);
    QPointF centre = focal;
    // Until both items are set, the point stays in the overlay's coordinates.
    if (space_ && source_) {
        centre = space_->mapToItem(source_, focal);
    }
    sourceRect_ = QRectF(centre - QPointF(seen.width() / 2, seen.height() / 2), seen);
    emit placed();
}

} // namespace veltrin
