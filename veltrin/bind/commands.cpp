// The command table (command_table.h): every action views may run, by
// name. A screen that needs an action not listed here adds one line.
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/proxies_action.h"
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
#include "veltrin/state/runtime_cells.h"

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

// The member `proxy` of `group` as the core reported it, if any.
std::optional<Proxy> memberOf(StateContainer &container, const QString &group, const QString &proxy) {
    const std::optional<Group> found = getGroup(container.read(groupsProvider), group);
    if (!found)
        return std::nullopt;
    for (const Proxy &member : found->all()) {
        if (member.name() == proxy)
            return member;
    }
    return std::nullopt;
}

void registerProxiesCommands(CommandTable &table) {
    // A card's pick: stored at once, sent to the core after a quiet time
    // ("" unpins an automatically picking group).
    table.add<QString, QString>(QStringLiteral("proxies.changeProxy"),
                                [](StateContainer &container, QString group, QString proxy) {
                                    container.controller(proxiesActionProvider)->changeProxyDebounce(group, proxy);
                                });
    // A tap on a group that takes no pick.
    table.add<>(QStringLiteral("proxies.refuseSelection"), [](StateContainer &) {
        dialogs().showNotifier(currentAppLocalizations().notSelectedTip(), MessageLevel::warning);
    });
    // One member's delay, through nested groups to the proxy in effect.
    table.add<QString, QString>(QStringLiteral("proxies.delayTestProxy"),
                                [](StateContainer &container, QString group, QString proxy) -> QCoro::Task<void> {
                                    const std::optional<Proxy> member = memberOf(container, group, proxy);
                                    if (!member)
                                        co_return;
                                    const std::optional<Group> owner = getGroup(container.read(groupsProvider), group);
                                    QCoro::Task<void> testing =
                                        container.controller(proxiesActionProvider)
                                            ->proxyDelayTest(*member, owner ? owner->testUrl() : std::nullopt);
                                    co_await testing;
                                });
    table.add<QString>(QStringLiteral("proxies.delayTestGroup"), [](StateContainer &container, QString group) {
        return container.controller(proxiesActionProvider)->delayTestPageGroup(group);
    });
    table.add<>(QStringLiteral("proxies.delayTestAll"), [](StateContainer &container) {
        return container.controller(proxiesActionProvider)->delayTestAllGroups();
    });
    table.add<bool>(QStringLiteral("proxies.setShownGroupsUnfolded"), [](StateContainer &container, bool unfolded) {
        container.controller(proxiesActionProvider)->setShownGroupsUnfolded(unfolded);
    });
    table.add<QStringList>(QStringLiteral("proxies.updateUnfoldSet"), [](StateContainer &container, QStringList names) {
        container.controller(proxiesActionProvider)->updateCurrentUnfoldSet(OrderedSet<QString>(names));
    });
    // Copies a member into the custom profile's own proxies; a failure is
    // shown as a user message.
    table.add<QString>(QStringLiteral("proxies.addToLocal"), [](StateContainer &container, QString proxy) {
        std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
        globalState().safeRun([action, proxy] { return action->addToLocalProxies(proxy); });
    });
    // The page's search text, as the filtered groups read it.
    table.add<QString>(QStringLiteral("proxies.search"), [](StateContainer &container, QString text) {
        container.controller(queryProvider(QueryTag::proxies))->setState(text);
    });
}

} // namespace

CommandTable &commandTable() {
    static CommandTable *table = [] {
        auto *filled = new CommandTable();
        registerActionCommands(*filled);
        registerShellCommands(*filled);
        registerDashboardCommands(*filled);
        registerProxiesCommands(*filled);
        return filled;
    }();
    return *table;
}

} // namespace veltrin::bind
