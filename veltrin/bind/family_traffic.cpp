// The traffic screens' cells and commands (families.h).
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/traffic_calls.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/runtime_cells.h"

namespace veltrin::bind {

namespace traffic {

QCoro::Task<void> exportLogs(StateContainer *in) {
    const AppLocalizations &texts = currentAppLocalizations();
    std::shared_ptr<Logs> logs = callTarget(in).controller(logsProvider);
    auto running = globalState().safeRun([logs] { return logs->exportLogs(); }, {.title = texts.exportLogs()});
    const std::optional<bool> saved = co_await running;
    if (saved && *saved) {
        QCoro::Task<void> alerting = dialogs().showAlert(texts.exportSuccess(), texts.tip());
        co_await alerting;
    }
}

QCoro::Task<void> clearDnsCache(StateContainer *in) {
    bool cleared = false;
    try {
        QCoro::Task<bool> clearing = callTarget(in).read(coreHandlerProvider)->clearDnsCache();
        cleared = co_await clearing;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("clearDnsCache error: ") + compactError(error), coreFailureLogLevel(error));
    }
    const AppLocalizations &texts = currentAppLocalizations();
    dialogs().showNotifier(cleared ? texts.dnsCacheCleared() : texts.clearDnsCacheFailed(),
                           cleared ? MessageLevel::success : MessageLevel::error);
}

} // namespace traffic

void bindTraffic(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The feeds: requests, DNS queries and log lines, oldest first.
    cells.addFeed<TrackerInfo>(requestsProvider);
    cells.addFeed<DnsQuery>(dnsQueriesProvider);
    cells.addFeed<Log>(logsProvider,
                       {QStringLiteral("logLevel"), QStringLiteral("payload"), QStringLiteral("dateTime")},
                       [](const Log &log) {
                           return QVariantList{wireName(log.logLevel), log.payload, log.dateTime};
                       });

    CommandTable &commands = tables.commands;
    // The feed pages' actions: export the log buffer, clear the core's DNS cache.
    commands.call<>(QStringLiteral("logs.export"), &traffic::exportLogs);
    commands.call<>(QStringLiteral("core.clearDnsCache"), &traffic::clearDnsCache);
}

} // namespace veltrin::bind
