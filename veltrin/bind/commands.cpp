// The command table (command_table.h): every action views may run, by
// name. A screen that needs an action not listed here adds one line.
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/state/interface_cells.h"

namespace veltrin::bind {

void CommandTable::add(CommandEntry entry) {
    const QString name = entry.name;
    entries_.insert(name, std::move(entry));
}

const CommandEntry *CommandTable::find(QStringView name) const {
    const auto found = entries_.constFind(name.toString());
    return found == entries_.cend() ? nullptr : &*found;
}

QStringList CommandTable::names() const {
    QStringList names = entries_.keys();
    names.sort();
    return names;
}

namespace {

void registerActionCommands(CommandTable &table) {
    // settings.write(cell, field path, value, managed key or ""): the one
    // write of the settings rows.
    table.add<QString, QString, QVariant, QString>(
        QStringLiteral("settings.write"),
        [](StateContainer &container, QString cell, QString path, QVariant value, QString managedKey) {
            container.controller(settingsActionProvider)->write(cell, path, value, managedKey);
        });
    // The managed-setting lock of a row: take over (asks the user; true
    // when the row may change now), hand back one key, hand back all.
    table.add<QString>(QStringLiteral("managedSettings.confirmTakeOver"), [](StateContainer &container, QString key) {
        return container.controller(managedSettingsActionProvider)->confirmTakeOver(key);
    });
    table.add<QString>(QStringLiteral("managedSettings.release"), [](StateContainer &container, QString key) {
        container.controller(managedSettingsActionProvider)->release(key);
    });
    table.add<>(QStringLiteral("managedSettings.releaseAll"),
                [](StateContainer &container) { container.controller(managedSettingsActionProvider)->releaseAll(); });
}

void registerShellCommands(CommandTable &table) {
    // The home shell: show the page of a label ("dashboard", "profiles", …).
    table.add<QString>(QStringLiteral("navigation.toPage"), [](StateContainer &container, QString label) {
        if (const std::optional<PageLabel> page = enumFromWire<PageLabel>(label))
            container.controller(currentPageLabelProvider)->setValue(*page);
    });
    // The frame's size, after each layout of the window's content.
    table.add<double, double>(
        QStringLiteral("view.updateSize"), [](StateContainer &container, double width, double height) {
            container.controller(themeActionProvider)->updateViewSize(ViewSize({.width = width, .height = height}));
        });
    // The width the sidebar takes beside the pages (0 without one).
    table.add<double>(QStringLiteral("view.sideWidth"), [](StateContainer &container, double width) {
        container.controller(sideWidthProvider)->setState(width);
    });
    // The window's close (hides or exits as the user chose) and the
    // application's exit sequence.
    table.add<>(QStringLiteral("system.close"), [](StateContainer &container) {
        return container.controller(systemActionProvider)->handleClose(true);
    });
    table.add<>(QStringLiteral("system.exit"),
                [](StateContainer &container) { return container.controller(systemActionProvider)->handleExit(true); });
}

} // namespace

CommandTable &commandTable() {
    static CommandTable *table = [] {
        auto *filled = new CommandTable();
        registerActionCommands(*filled);
        registerShellCommands(*filled);
        return filled;
    }();
    return *table;
}

} // namespace veltrin::bind
