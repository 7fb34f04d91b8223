#include "veltrin/scaffold/bar_actions.h"

#include <algorithm>

namespace veltrin::scaffold {

using widgets::IconButtonData;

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
    const int menuSlot = options.menuItems.isEmpty() ? 0 : 1;
    if (list.size() + taken + menuSlot <= max) {
        return everything();
    }
    // One slot stays for the overflow button.
    const int keep = std::max(0, max - taken - 1);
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

int selectionSlots(int buttons) { return buttons <= 0 ? 0 : 1 + std::max(0, buttons - 2); }

double barSearchRowWidth(int buttons, int entries) {
    return buttons * 44.0 + (entries >= 2 ? 8.0 * (entries - 1) : 0.0);
}

} // namespace veltrin::scaffold
