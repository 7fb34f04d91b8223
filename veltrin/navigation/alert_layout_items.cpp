/*
 * Applies the pure alert layouts to real child items. Changes to the children, the width or the
 * flags request a polish, and updatePolish then runs the subclass's layoutChildren. That publishes
 * an implicit width, measures and places the children, and publishes the resulting implicit
 * height. Children are taken by position, so their order decides their role.
 */
#include "veltrin/navigation/alert_layout_items.h"

#include "veltrin/navigation/alert_layout.h"

namespace veltrin::navigation {

ChildLayoutItem::ChildLayoutItem(QQuickItem *parent) : QQuickItem(parent) {}

void ChildLayoutItem::setRightToLeft(bool value) {
    if (value != rightToLeft_) {
        rightToLeft_ = value;
        emit rightToLeftChanged();
        relayout();
    }
}

void ChildLayoutItem::relayout() {
    // Measuring and placing children fires the same signals that lead here; without the guard a
    // layout pass would request another one. Outside a pass, several requests before the next
    // polish end in one layout.
    if (!laying_) {
        polish();
    }
}

void ChildLayoutItem::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemChildAddedChange) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &ChildLayoutItem::relayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &ChildLayoutItem::relayout);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        // Drops both size connections made when the child was added, so an item moved to another
        // parent no longer triggers layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        relayout();
    }
    QQuickItem::itemChange(change, data);
}

void ChildLayoutItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width is an input. The height follows from the layout, so a change of it needs no
    // new pass.
    if (newGeometry.width() != oldGeometry.width()) {
        relayout();
    }
}

void ChildLayoutItem::updatePolish() {
    laying_ = true;
    layoutChildren();
    laying_ = false;
}

std::optional<double> ChildLayoutItem::givenWidth() const {
    // Without a width of its own the item takes its natural one.
    return widthValid() || width() > 0 ? std::optional<double>(width()) : std::nullopt;
}

double ChildLayoutItem::heightAt(QQuickItem *child, double width) {
    // The width must be set before the height is read, because a wrapping child's implicitHeight
    // depends on it. The child keeps this width afterwards.
    child->setWidth(width);
    return child->implicitHeight();
}

namespace {

// Every child takes part (an item's visibility also follows its
// ancestors', which would empty a hidden layout for good).
QList<QQuickItem *> shown(const QQuickItem *item) { return item->childItems(); }

QList<double> naturalWidths(const QList<QQuickItem *> &children) {
    QList<double> out;
    for (QQuickItem *child : children) {
        out.append(child->implicitWidth());
    }
    return out;
}

} // namespace

void AlertActions::setStacked(bool value) {
    if (value != stacked_) {
        stacked_ = value;
        emit stackedChanged();
        relayout();
    }
}

bool AlertActions::sideBySide() const {
    // Worked out afresh from the current widths, not remembered from the last layout, so it can be
    // ahead of a pending polish.
    return AlertActionsLayout::sideBySide(stacked_, naturalWidths(shown(this)), width());
}

void AlertActions::layoutChildren() {
    const QList<QQuickItem *> children = shown(this);
    const QList<double> widths = naturalWidths(children);
    double widest = 0;
    for (double w : widths) {
        widest = std::max(widest, w);
    }
    // Set before givenWidth is read: an item without an explicit width takes its implicit one, so
    // width() is then already up to date.
    setImplicitWidth(widest);
    const std::optional<double> width = givenWidth();
    const auto out = AlertActionsLayout::layout(stacked_, rightToLeft(), width, widths,
                                                [&](int i, double w) { return heightAt(children[i], w); });
    // The rectangles are in child order even when stacked, where the first child has the lowest
    // one.
    for (int i = 0; i < children.size(); ++i) {
        children[i]->setPosition(out.rects[i].topLeft());
        children[i]->setSize(out.rects[i].size());
    }
    setImplicitHeight(out.size.height());
}

void CenteredTitle::layoutChildren() {
    const QList<QQuickItem *> children = shown(this);
    // Until both children are there, as while they are being added, nothing is moved and the
    // implicit size stays as it was.
    if (children.size() != 2) {
        return;
    }
    QQuickItem *title = children[0];
    QQuickItem *trailing = children[1];
    const QSizeF trailingSize(trailing->implicitWidth(), trailing->implicitHeight());
    // The same sum CenteredTitleLayout uses without a width: a title of 100 beside a control of 40
    // asks for 180, enough to keep the title centred at its natural width.
    setImplicitWidth(title->implicitWidth() + 2 * trailingSize.width());
    const std::optional<double> width = givenWidth();
    const auto out = CenteredTitleLayout::layout(
        rightToLeft(), width, title->implicitWidth(), [&](double w) { return heightAt(title, w); }, trailingSize);
    title->setPosition(out.title.topLeft());
    title->setSize(out.title.size());
    trailing->setPosition(out.trailing.topLeft());
    trailing->setSize(out.trailing.size());
    // Comes last because the height is known only after the title has been measured at its final
    // width.
    setImplicitHeight(out.size.height());
}

} // namespace veltrin::navigation
