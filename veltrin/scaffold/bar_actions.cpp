/*
 * Splits the page's actions between visible buttons and an overflow menu, and works out the slots
 * and geometry of the bar around them. foldBarActions() passes on the IconButtonData pointers
 * without copying or owning the objects, so these must outlive the result. Folded actions and the
 * page's own entries then answer the same BarMenuEntry queries. barSearchLayout() is separate
 * arithmetic, done in start-to-end positions and mirrored last.
 */
#include "veltrin/scaffold/bar_actions.h"

#include <algorithm>

namespace veltrin::scaffold {

using kit::IconButtonData;

// A folded action takes precedence over `item`. Otherwise `item` is read as a map, where a missing
// key gives an empty label, an undefined function or an unchecked state.
QString BarMenuEntry::label() const {
    if (action) {
        return action->tooltip.value_or(QString());
    }
    return item.toMap().value(QStringLiteral("label")).toString();
}

QJSValue BarMenuEntry::onPressed() const {
    if (action) {
        return action->isLoading ? QJSValue() : action->onPressed;
    }
    return item.toMap().value(QStringLiteral("onPressed")).value<QJSValue>();
}

bool BarMenuEntry::checked() const {
    if (action) {
        return action->isSelected.value_or(false);
    }
    return item.toMap().value(QStringLiteral("checked")).toBool();
}

FoldedActions foldBarActions(bool reserveOne, const QList<const IconButtonData *> &actions, int reserved,
                             const FoldOptions &options) {
    QList<const IconButtonData *> list;
    if (options.primary) {
        list.append(options.primary);
    }
    list.append(actions);

    FoldedActions result;
    const auto everything = [&] {
        for (const QVariant &item : options.menuItems) {
            result.menu.append(BarMenuEntry{nullptr, item});
        }
        result.buttons = list;
        if (options.confirmation) {
            result.buttons.append(options.confirmation);
        }
        return result;
    };
    if (!options.maxButtons) {
        return everything();
    }
    const int max = *options.maxButtons;
    const int taken = reserved + (reserveOne ? 1 : 0) + (options.confirmation ? 1 : 0);
    // The page's own menu entries need the overflow button even when no action folds: three
    // actions and one entry make 3 + 0 + 1 = 4, over a limit of 3, so the third action folds too.
    const int menuSlot = options.menuItems.isEmpty() ? 0 : 1;
    if (list.size() + taken + menuSlot <= max) {
        return everything();
    }
    // One slot stays for the overflow button.
    const int keep = std::max(0, max - taken - 1);
    // With a limit of 3, four actions and a confirmation, keep is 3 - 1 - 1 = 1: one action, the
    // confirmation and the overflow button remain. When the fixed buttons use up the limit, keep
    // is 0 and the whole list folds.
    const QList<const IconButtonData *> first = list.mid(0, keep);
    for (const IconButtonData *action : list) {
        if (first.contains(action)) {
            result.buttons.append(action);
        } else {
            result.menu.append(BarMenuEntry{action, {}});
        }
    }
    if (options.confirmation) {
        result.buttons.append(options.confirmation);
    }
    for (const QVariant &item : options.menuItems) {
        result.menu.append(BarMenuEntry{nullptr, item});
    }
    return result;
}

// 0 gives 0, 1 and 2 give 1, 3 gives 2, 4 gives 3.
int selectionSlots(int buttons) { return buttons <= 0 ? 0 : 1 + std::max(0, buttons - 2); }

// Three buttons in two entries: 3 * 44 + 8 = 140.
double barSearchRowWidth(int buttons, int entries) {
    return buttons * 44.0 + (entries >= 2 ? 8.0 * (entries - 1) : 0.0);
}

} // namespace veltrin::scaffold

namespace veltrin::scaffold {

BarSearchLayout barSearchLayout(double width, double height, bool cancel, double rowWidth, double startInset,
                                double endInset, bool rightToLeft) {
    constexpr double e = 44;
    // In a bar 100 high the parts span 42 to 86, centred 36 above the bottom edge.
    const double top = height - (72 + e) / 2;
    const double margin = cancel ? 16 : 20;
    const double endLimit = width - endInset - margin;
    const double rowSpace = rowWidth > 0 ? rowWidth + 12 : 0;
    const double fieldEnd = cancel ? endLimit - e - 12 : endLimit;
    double fieldStart = startInset + margin + rowSpace;
    if (!cancel) {
        // The wide field is at most 280 wide and sits at the end.
        fieldStart = std::max(fieldStart, endLimit - 280);
    }
    // In a bar too narrow for its parts the field shrinks to zero width instead of a negative one.
    const double end = std::max(fieldEnd, fieldStart);
    // a and b in start-to-end terms.
    const auto place = [&](double a, double b) {
        // At width 400, a span from 16 to 328 becomes x = 72 when mirrored, with its width of 312
        // unchanged.
        return rightToLeft ? QRectF(width - b, top, b - a, e) : QRectF(a, top, b - a, e);
    };
    BarSearchLayout layout;
    layout.endLimit = endLimit;
    layout.field = place(fieldStart, end);
    layout.row = place(fieldStart - rowSpace, fieldStart - rowSpace + rowWidth);
    if (cancel) {
        layout.cancel = place(endLimit - e, endLimit);
    }
    return layout;
}

} // namespace veltrin::scaffold
