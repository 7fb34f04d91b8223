/*
 * Works out how large a popup may be and where its top-left corner goes, without touching any
 * item. The caller takes maxChildSize first, fits the child into it and passes the result to
 * childPosition. For route popups, childPosition first asks the pin for a held corner and, failing
 * that, computes one, clamps it and stores it in the pin. The caret layout keeps no state and
 * derives its side from the caret on each call.
 */
#include "veltrin/navigation/popup_placement.h"

#include <algorithm>

namespace veltrin::navigation {

namespace {

// The upper bound never falls below the lower one: a popup as large as the
// space between the insets sits at the lower bound.
double clampLow(double value, double low, double high) { return std::clamp(value, low, std::max(low, high)); }

} // namespace

QSizeF PopupLayoutDelegate::maxChildSize(QSizeF overlay) const {
    const QMarginsF i = layoutInsets();
    // An overlay 400 wide with no insets leaves 400 - 16 - 16 = 368; insets larger than the
    // overlay give 0 instead of a negative size.
    return {std::max(0.0, overlay.width() - i.left() - i.right()),
            std::max(0.0, overlay.height() - i.top() - i.bottom())};
}

QPointF PopupLayoutDelegate::childPosition(QSizeF overlay, QSizeF child) const {
    const QMarginsF i = layoutInsets();
    const double w = child.width();
    const double h = child.height();
    const double bottomLimit = overlay.height() - i.bottom() - h;

    const std::optional<QPointF> pinned = pin ? pin->topRightFor(*this, overlay) : std::nullopt;
    double x = 0;
    double y = 0;
    if (pinned) {
        // The pin holds the right edge, so growth goes left: with the edge at 300, a width of 100
        // gives x 200 and a width of 180 gives x 120.
        x = pinned->x() - w;
        y = pinned->y();
    } else {
        switch (placement) {
        case PopupPlacement::OverAnchorEnd:
            x = anchor.right() - w;
            y = anchor.top() - kAnchorLift;
            break;
        case PopupPlacement::OverAnchorStart:
            x = anchor.left();
            y = anchor.top() - kAnchorLift;
            break;
        case PopupPlacement::BelowPoint: {
            x = anchor.left();
            bool placed = false;
            if (avoid) {
                // Above the avoided area is tried first: top 200 and height 120 give 200 - 8 - 120
                // = 72, which is taken if the top inset is at most 72.
                if (const double above = avoid->top() - kAvoidGap - h; above >= i.top()) {
                    y = above;
                    placed = true;
                } else if (const double below = avoid->bottom() + kAvoidGap; below <= bottomLimit) {
                    y = below;
                    placed = true;
                }
            }
            if (!placed) {
                y = anchor.bottom();
                // Flips above the anchor when the popup fits there whole; otherwise y stays below
                // and the clamp further down pulls it up.
                if (y > bottomLimit && anchor.top() - h >= i.top())
                    y = anchor.top() - h;
            }
            break;
        }
        }
    }

    // A popup over an anchor near the top may enter the 16 px margin as far
    // as its wanted position, never the media padding.
    const double smallestTop =
        placement == PopupPlacement::BelowPoint ? i.top() : std::max(insets.top(), std::min(i.top(), y));
    x = clampLow(x, i.left(), overlay.width() - i.right() - w);
    // With insets.top 24 and i.top 40, a wanted y of 32 is kept, while 12 becomes 24.
    y = clampLow(y, smallestTop, bottomLimit);
    // Held after clamping, so the pin has the corner as shown; a pinned pass leaves it alone.
    if (pin && !pinned)
        pin->hold(*this, overlay, QPointF(x + w, y));
    return {x, y};
}

// The pin is left out because the copy held in a PopupPin has a null one and would otherwise not
// match.
bool PopupLayoutDelegate::placesLike(const PopupLayoutDelegate &other) const {
    return anchor == other.anchor && insets == other.insets && placement == other.placement && avoid == other.avoid;
}

bool PopupLayoutDelegate::shouldRelayout(const PopupLayoutDelegate &old) const {
    return !(old.placesLike(*this) && old.pin == pin);
}

std::optional<QPointF> PopupPin::topRightFor(const PopupLayoutDelegate &delegate, QSizeF size) const {
    // The popup's own size is not compared, which is what lets it grow without losing its corner.
    if (!m_delegate || m_size != size || !m_delegate->placesLike(delegate))
        return std::nullopt;
    return m_topRight;
}

void PopupPin::hold(const PopupLayoutDelegate &delegate, QSizeF size, QPointF topRight) {
    m_delegate = delegate;
    m_delegate->pin = nullptr; // the copy only serves comparisons
    m_size = size;
    m_topRight = topRight;
}

QSizeF CaretPopupLayout::maxChildSize(QSizeF overlay) const {
    const double roomBelow = overlay.height() - insets.bottom() - kMargin - (caret.bottom() + kGap);
    const double roomAbove = caret.top() - kGap - (insets.top() + kMargin);
    // Takes the roomier side, as childPosition can flip: with 468 below and 88 above, the height
    // is capped at 400.
    const double height = std::clamp(std::max(roomBelow, roomAbove), 0.0, kMaxExtent);
    const double width =
        std::min(kMaxExtent, std::max(0.0, overlay.width() - insets.left() - insets.right() - 2 * kMargin));
    return {width, height};
}

QPointF CaretPopupLayout::childPosition(QSizeF overlay, QSizeF child) const {
    const double w = child.width();
    const double h = child.height();
    const double bottomLimit = overlay.height() - insets.bottom() - kMargin;
    const double topLimit = insets.top() + kMargin;
    double y = caret.bottom() + kGap;
    const double roomBelow = bottomLimit - y;
    const double roomAbove = caret.top() - kGap - topLimit;
    // With 68 below, 488 above and a height of 200, a caret top of 500 gives y = 500 - 4 - 200 =
    // 296.
    if (h > roomBelow && roomBelow < roomAbove)
        y = caret.top() - kGap - h;
    const double x = clampLow(caret.left(), insets.left() + kMargin, overlay.width() - insets.right() - kMargin - w);
    return {x, clampLow(y, topLimit, bottomLimit - h)};
}

bool CaretPopupLayout::shouldRelayout(const CaretPopupLayout &old) const {
    return caret != old.caret || insets != old.insets;
}

} // namespace veltrin::navigation
