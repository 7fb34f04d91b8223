/*
 * Answers QML's questions about the caret popup through a navigation::CaretPopupLayout built for
 * each call, with topInset as its only margin.
 */
#include "veltrin/editor/caret_popup_placement.h"

#include "veltrin/navigation/popup_placement.h"

namespace veltrin::editor {

QSizeF CaretPopupPlacement::maxSize(QSizeF overlay, qreal topInset) const {
    // No caret is given here, so an empty rectangle takes its place.
    return navigation::CaretPopupLayout{QRectF(), QMarginsF(0, topInset, 0, 0)}.maxChildSize(overlay);
}

QPointF CaretPopupPlacement::position(QRectF caret, QSizeF overlay, QSizeF popup, qreal topInset) const {
    return navigation::CaretPopupLayout{caret, QMarginsF(0, topInset, 0, 0)}.childPosition(overlay, popup);
}

} // namespace veltrin::editor
