/*
 * Loads and stores per-table column widths through the settings cell, and hands messages and
 * failures to the shell. Both width functions look up the installed container at each call.
 * Loading copies one table's entry into the map that views use; saving converts back and replaces
 * that entry within the whole settings value.
 */
#include "veltrin/bind/view_calls.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::bind {

ui::SavedColumnWidths savedTableColumnWidths(const QString &tableId) {
    ui::SavedColumnWidths widths;
    StateContainer *container = installedContainer();
    if (!container)
        return widths;
    const ColumnWidths all = container->read(appSettingProvider).tableColumnWidths();
    if (const OrderedMap<double> *table = all.find(tableId)) {
        for (const auto &[column, width] : *table)
            widths.insert(column, width);
    }
    return widths;
}

void saveTableColumnWidths(const QString &tableId, const ui::SavedColumnWidths &widths) {
    StateContainer *container = installedContainer();
    if (!container)
        return;
    OrderedMap<double> entry;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        entry.set(it.key(), it.value());
    // Saving no widths for `a` over {a: {name: 120}, b: {size: 80}} first puts in an empty `a`,
    // which the loop then leaves out, so only `b` is kept.
    container->controller(appSettingProvider)->update([&](const AppSettingProps &props) {
        const ColumnWidths replaced = props.tableColumnWidths().inserted(tableId, entry);
        ColumnWidths kept;
        for (const auto &[table, columns] : replaced) {
            if (!columns.isEmpty())
                kept.set(table, columns);
        }
        return props.copyWith({.tableColumnWidths = kept});
    });
}

void showInfoMessage(const QString &text) { dialogs().showNotifier(text, MessageLevel::info); }

void reportFailure(std::exception_ptr failure) { globalState().reportFailure(failure, std::nullopt, false); }

} // namespace veltrin::bind
