// The settings screens' cells and commands (families.h).
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/settings_calls.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/system_fonts.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

namespace veltrin::bind {

namespace settings {

void write(QString cell, QString path, QVariant value, StateContainer *in) {
    callTarget(in).controller(settingsActionProvider)->write(cell, path, value);
}

void patch(QString cell, QVariantMap fields, StateContainer *in) {
    callTarget(in).controller(settingsActionProvider)->patch(cell, fields);
}

void updatePatch(std::function<PatchClashConfig(const PatchClashConfig &)> change, StateContainer *in) {
    callTarget(in).controller(patchClashConfigProvider)->update([&change](const PatchClashConfig &patch) {
        return change(patch);
    });
}

void set(QString cell, QString path, QVariant value, StateContainer *in) {
    callTarget(in).controller(settingsActionProvider)->set(cell, path, value);
}

QCoro::Task<bool> confirmTakeOver(QString key, StateContainer *in) {
    return callTarget(in).controller(managedSettingsActionProvider)->confirmTakeOver(key);
}

void release(QString key, StateContainer *in) {
    callTarget(in).controller(managedSettingsActionProvider)->release(key);
}

void releaseAll(StateContainer *in) { callTarget(in).controller(managedSettingsActionProvider)->releaseAll(); }

QCoro::Task<void> releaseAllAsking(StateContainer *in) {
    StateContainer &container = callTarget(in);
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(texts.returnAllToProviderTip(), texts.returnAllToProvider(),
                                                     texts.confirm(), texts.cancel());
    if (!co_await asking)
        co_return;
    container.controller(managedSettingsActionProvider)->releaseAll();
}

QCoro::Task<void> resetAppAsking(StateContainer *in) {
    StateContainer &container = callTarget(in);
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.resetAppTip(), texts.resetApp(), texts.resetApp(), texts.cancel());
    if (!co_await asking)
        co_return;
    QCoro::Task<void> clearing = container.controller(storeActionProvider)->handleClear(true);
    co_await clearing;
}

void setExcludedSsids(QStringList names, StateContainer *in) {
    callTarget(in).controller(excludeSSIDsProvider)->setValue(names);
}

// Reading the Wi-Fi name needs the permission the plugin reports. A
// permanent denial can only be lifted in the system's own settings: the
// prompt says so (this system has no settings page to open for it).
QCoro::Task<void> promptLocationSettings() {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(texts.locationPermissionDeniedMessage(),
                                                     texts.locationPermissionRequired(), texts.go(), texts.cancel());
    co_await asking;
}

QCoro::Task<void> requestLocationPermission(StateContainer *in) {
    StateContainer &container = callTarget(in);
    const WifiSsidPermission current = container.read(locationPermissionsProvider);
    if (current == WifiSsidPermission::granted)
        co_return;
    if (current == WifiSsidPermission::permanentlyDenied) {
        QCoro::Task<void> prompting = promptLocationSettings();
        co_await prompting;
        co_return;
    }
    std::optional<WifiSsidPermission> answer;
    try {
        QCoro::Task<std::optional<WifiSsidPermission>> asking =
            container.controller(locationPermissionsProvider)->request();
        answer = co_await asking;
    } catch (const PlatformException &error) {
        commonPrint().log(QStringLiteral("requestPermission error ") + compactError(error), LogLevel::warning);
        co_return;
    }
    if (answer == WifiSsidPermission::denied || answer == WifiSsidPermission::permanentlyDenied) {
        QCoro::Task<void> prompting = promptLocationSettings();
        co_await prompting;
    }
}

QCoro::Task<QStringList> systemFontFamilies(StateContainer *) {
    QCoro::Task<QStringList> loading = loadSystemFontFamilies();
    co_return co_await loading;
}

QCoro::Task<void> openLogsFolder(StateContainer *) {
    QCoro::Task<void> opening = systemPlatform().openDirectory(fileLogger().directoryPath());
    co_await opening;
}

void setFilters(QList<Filter> filters, StateContainer *in) {
    callTarget(in).controller(appSettingProvider)->update([&filters](const AppSettingProps &props) {
        return props.copyWith({.filters = filters});
    });
}

} // namespace settings

namespace rules {

namespace {

std::shared_ptr<RuleListMixin> ruleList(std::optional<qint64> owner, StateContainer *in) {
    StateContainer &container = callTarget(in);
    if (owner)
        return container.controller(profileRulesProvider(*owner));
    return container.controller(globalRulesProvider);
}

} // namespace

void put(std::optional<qint64> owner, Rule rule, StateContainer *in) { ruleList(owner, in)->put(std::move(rule)); }

void putAll(std::optional<qint64> owner, QList<Rule> rules, StateContainer *in) {
    ruleList(owner, in)->putAll(std::move(rules));
}

void delAll(std::optional<qint64> owner, QList<qint64> ids, StateContainer *in) {
    ruleList(owner, in)->delAll(std::move(ids));
}

void order(std::optional<qint64> owner, qsizetype from, qsizetype to, StateContainer *in) {
    ruleList(owner, in)->order(from, to);
}

} // namespace rules

void bindSettings(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The persisted settings (written through the settings action).
    cells.addValue(appSettingProvider);
    cells.addValue(windowSettingProvider);
    cells.addValue(vpnSettingProvider);
    cells.addValue(networkSettingProvider);
    cells.addValue(themeSettingProvider);
    cells.addValue(patchClashConfigProvider);
    cells.addValue(excludeSSIDsProvider);
    // What the Wi-Fi plugin reports of the permission to read the Wi-Fi name.
    cells.addValue(locationPermissionsProvider);
    // Managed settings: which keys a provider manages, and per key whether
    // the user owns it, whether it is locked, whether it can be handed back.
    cells.addValue(managedSettingsProvider);
    cells.addFamily(settingOwnedProvider);
    cells.addFamily(settingLockedProvider);
    cells.addFamily(settingReleasableProvider);
    cells.addValue(simpleModeProvider);
    // The settings hub: the destinations the navigation leaves to it.
    cells.addValue(moreToolsSelectorStateProvider);
    // The added rules page: the global rules.
    cells.addValue<AsyncValue<QList<Rule>>>(globalRulesProvider);

    CommandTable &commands = tables.commands;
    // settings.write(cell, field path, value): the one write of a settings
    // row; the managed key comes from (cell, path).
    commands.call<QString, QString, QVariant>(QStringLiteral("settings.write"), &settings::write);
    // settings.patch(cell, {path: value, …}): several fields in one update.
    commands.call<QString, QVariantMap>(QStringLiteral("settings.patch"), &settings::patch);
    // settings.set(cell, field path, value): past any managed key, for a
    // card's own switch.
    commands.call<QString, QString, QVariant>(QStringLiteral("settings.set"), &settings::set);
    // The managed-setting lock of a row: take over (asks the user; true
    // when the row may change now), hand back one key, hand back all.
    commands.call<QString>(QStringLiteral("managedSettings.confirmTakeOver"), &settings::confirmTakeOver);
    commands.call<QString>(QStringLiteral("managedSettings.release"), &settings::release);
    commands.call<>(QStringLiteral("managedSettings.releaseAll"), &settings::releaseAll);
    // The general settings' last rows, each asking first.
    commands.call<>(QStringLiteral("managedSettings.releaseAllAsking"), &settings::releaseAllAsking);
    commands.call<>(QStringLiteral("store.resetAppAsking"), &settings::resetAppAsking);
    commands.call<>(QStringLiteral("system.openLogsFolder"), &settings::openLogsFolder);
    // The font picker's families.
    commands.call<>(QStringLiteral("fonts.systemFamilies"), &settings::systemFontFamilies);
    // The on-demand page: the excluded Wi-Fi names as a whole, and the
    // location permission's button.
    commands.call<QStringList>(QStringLiteral("onDemand.setExcludedSsids"), &settings::setExcludedSsids);
    commands.call<>(QStringLiteral("onDemand.requestLocationPermission"), &settings::requestLocationPermission);
}

} // namespace veltrin::bind
