#pragma once

// Where a popup of the kit goes on screen, as pure functions of the
// anchor, the insets it must respect and the sizes: the popup route's
// layout delegate (over an anchor, or below a point), the pin that keeps
// an open popup's top-right corner while its own size changes (a submenu
// unfolding grows it to the left and downward), and the caret popup
// layout of the editor's completion list.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace veltrin::navigation {

enum class PopupPlacement {
    OverAnchorEnd,   // covers the anchor, right edges aligned
    OverAnchorStart, // covers the anchor, left edges aligned
    BelowPoint,      // below a point or rectangle, above it when there is no room
};

class PopupPin;

// The popup route's single-child layout. `insets` are the media's view
// insets plus its padding; the popup keeps a further 16 px margin inside
// them, and `avoid` is an area it should not cover (a text selection).
class PopupLayoutDelegate {
public:
    QRectF anchor;
    QMarginsF insets;
    PopupPlacement placement = PopupPlacement::OverAnchorEnd;
    std::optional<QRectF> avoid;
    PopupPin *pin = nullptr;

    static constexpr double kMargin = 16;
    static constexpr double kAnchorLift = 8; // an anchored popup starts this far above the anchor
    static constexpr double kAvoidGap = 8;

    // The largest size the popup may take in an overlay of `overlay`.
    QSizeF maxChildSize(QSizeF overlay) const;
    // The popup's top-left corner; records the placement in the pin when
    // the position was not taken from it.
    QPointF childPosition(QSizeF overlay, QSizeF child) const;
    bool placesLike(const PopupLayoutDelegate &other) const;
    bool shouldRelayout(const PopupLayoutDelegate &old) const;

private:
    QMarginsF layoutInsets() const { return insets + QMarginsF(kMargin, kMargin, kMargin, kMargin); }
};

// One per popup route, created empty; rewritten by every placement that
// was not pinned, so a resized overlay or a moved anchor places afresh.
class PopupPin {
public:
    std::optional<QPointF> topRightFor(const PopupLayoutDelegate &delegate, QSizeF size) const;
    void hold(const PopupLayoutDelegate &delegate, QSizeF size, QPointF topRight);
    bool holds() const { return m_delegate.has_value(); }

private:
    std::optional<PopupLayoutDelegate> m_delegate;
    QSizeF m_size;
    QPointF m_topRight;
};

// A small popup next to a text caret: just below the caret line, or just
// above it when the popup does not fit below and there is more room above.
struct CaretPopupLayout {
    QRectF caret;
    QMarginsF insets;

    static constexpr double kMargin = 8;
    static constexpr double kGap = 4;
    static constexpr double kMaxExtent = 400;

    QSizeF maxChildSize(QSizeF overlay) const;
    QPointF childPosition(QSizeF overlay, QSizeF child) const;
    bool shouldRelayout(const CaretPopupLayout &old) const;
};

} // namespace veltrin::navigation
