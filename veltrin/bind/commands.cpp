// The command table (command_table.h): every action views may run, by
// name. A screen that needs an action not listed here adds one line.
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"

namespace veltrin::bind {

void registerSettingsCommands(CommandTable &table); // settings_commands.cpp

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

QCoro::Task<void> pickMode(StateContainer &container, QString wire) {
    const std::optional<Mode> mode = enumFromWire<Mode>(wire);
    if (!mode)
        co_return;
    QCoro::Task<void> picking = container.controller(setupActionProvider)->pickMode(*mode);
    co_await picking;
}

// TUN from a switch: while the subscription manages the key the user is
// asked first, and a refusal writes nothing.
QCoro::Task<void> setTun(StateContainer &container, bool enable) {
    const QString key = QStringLiteral("clash.tun.enable");
    QCoro::Task<bool> confirming = container.controller(managedSettingsActionProvider)->confirmTakeOver(key);
    const bool confirmed = co_await confirming;
    if (!confirmed)
        co_return;
    container.controller(settingsActionProvider)
        ->write(QStringLiteral("patchClashConfig"), QStringLiteral("tun.enable"), enable, key);
}

// Restarts the core once the user said yes to `question`; a failed restart
// is shown as an error message with its text.
QCoro::Task<void> restartCoreAsking(StateContainer &container, QString question) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.confirm(), texts.cancel());
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return;
    try {
        QCoro::Task<bool> restarting = container.controller(coreActionProvider)->restartCore();
        co_await restarting;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("core restart failed: ") + compactError(failure), LogLevel::warning);
        dialogs().showNotifier(GlobalState::failureMessage(failure), MessageLevel::error);
    }
}

// Puts the text on the clipboard, then says so.
QCoro::Task<void> copyText(QString text) {
    const auto copy = SystemAction::desktop().copyText;
    if (!copy)
        throw std::runtime_error("no clipboard is available");
    QCoro::Task<void> copying = copy(text);
    co_await copying;
    dialogs().showNotifier(currentAppLocalizations().copySuccess(), MessageLevel::success);
}

void registerDashboardCommands(CommandTable &table) {
    // The outbound mode a card picked (asks first while the subscription
    // manages "clash.mode"; an unknown or unoffered mode does nothing).
    table.add<QString>(QStringLiteral("setup.pickMode"),
                       [](StateContainer &container, QString mode) { return pickMode(container, mode); });
    table.add<bool>(QStringLiteral("takeover.setTun"),
                    [](StateContainer &container, bool enable) { return setTun(container, enable); });
    // The core status button: asks `question`, then restarts the core.
    table.add<QString>(QStringLiteral("core.restart"), [](StateContainer &container, QString question) {
        return restartCoreAsking(container, question);
    });
    // A web link from outside: asks before opening, http and https only.
    table.add<QString>(QStringLiteral("dialogs.openUrl"),
                       [](StateContainer &, QString url) { dialogs().openUrl(url); });
    table.add<QString>(QStringLiteral("system.copyText"),
                       [](StateContainer &, QString text) { return copyText(text); });
}

void registerActionCommands(CommandTable &table) {
    // settings.write(cell, field path, value, managed key or ""): the one
    // write of the settings rows.
    table.add<QString, QString, QVariant, QString>(
        QStringLiteral("settings.write"),
        [](StateContainer &container, QString cell, QString path, QVariant value, QString managedKey) {
            container.controller(settingsActionProvider)->write(cell, path, value, managedKey);
        });
    // draft.write(cell, field path, value): a draft's field in the
    // editor's scope (DraftScope), never a saved item.
    table.add<QString, QString, QVariant>(
        QStringLiteral("draft.write"), [](StateContainer &container, QString cell, QString path, QVariant value) {
            const CellEntry *entry = cellRegistry().find(cell);
            if (!entry || !entry->write)
                throw ArgumentError(QStringLiteral("no scoped cell named ") + cell, cell);
            entry->write(container, path, value);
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
        registerDashboardCommands(*filled);
        registerSettingsCommands(*filled);
        return filled;
    }();
    return *table;
}

} // namespace veltrin::bind
