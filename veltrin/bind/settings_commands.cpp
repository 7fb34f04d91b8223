// The settings screens' commands (command_table.h): the actions of the
// general settings' last rows, each asking the user first.
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"

namespace veltrin::bind {

namespace {

// Every setting the user took over follows the subscription again, once
// confirmed.
QCoro::Task<void> releaseAllAsking(StateContainer &container) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(texts.returnAllToProviderTip(), texts.returnAllToProvider(),
                                                     texts.confirm(), texts.cancel());
    if (!co_await asking)
        co_return;
    container.controller(managedSettingsActionProvider)->releaseAll();
}

// Deletes the application's data and exits, once confirmed.
QCoro::Task<void> resetAppAsking(StateContainer &container) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.resetAppTip(), texts.resetApp(), texts.resetApp(), texts.cancel());
    if (!co_await asking)
        co_return;
    QCoro::Task<void> clearing = container.controller(storeActionProvider)->handleClear(true);
    co_await clearing;
}

QCoro::Task<void> openLogsFolder() {
    QCoro::Task<void> opening = systemPlatform().openDirectory(fileLogger().directoryPath());
    co_await opening;
}

} // namespace

void registerSettingsCommands(CommandTable &table) {
    table.add<>(QStringLiteral("managedSettings.releaseAllAsking"),
                [](StateContainer &container) { return releaseAllAsking(container); });
    table.add<>(QStringLiteral("store.resetAppAsking"),
                [](StateContainer &container) { return resetAppAsking(container); });
    table.add<>(QStringLiteral("system.openLogsFolder"), [](StateContainer &) { return openLogsFolder(); });
}

} // namespace veltrin::bind
