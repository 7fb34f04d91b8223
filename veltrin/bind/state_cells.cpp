// The state's cells that views read by name (cell_registry.h). A screen
// that needs a cell not listed here adds one line.
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/shell_cells.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/editor_scope_cells.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

namespace veltrin::bind {

namespace {

// The traffic history as views read it: the rates per direction, oldest
// first, the buffer's version (it grows with every sample and starts again
// when the buffer is replaced) and its capacity.
QVariant trafficHistory(const FixedList<Traffic> &history) {
    QVariantList up;
    QVariantList down;
    up.reserve(history.size());
    down.reserve(history.size());
    for (const Traffic &sample : history.list()) {
        up.append(sample.up().toDouble());
        down.append(sample.down().toDouble());
    }
    return QVariantMap{{QStringLiteral("up"), up},
                       {QStringLiteral("down"), down},
                       {QStringLiteral("version"), history.version()},
                       {QStringLiteral("capacity"), history.maxLength()}};
}

} // namespace

void registerStateCells(CellRegistry &registry) {
    // The persisted settings (written through the settings action).
    registry.addValue(appSettingProvider);
    registry.addValue(windowSettingProvider);
    registry.addValue(vpnSettingProvider);
    registry.addValue(networkSettingProvider);
    registry.addValue(themeSettingProvider);
    registry.addValue(currentProfileIdProvider);
    registry.addValue(proxiesStyleSettingProvider);
    registry.addValue(patchClashConfigProvider);
    registry.addValue(excludeSSIDsProvider);
    // Managed settings: which keys a provider manages, and per key whether
    // the user owns it, whether it is locked, whether it can be handed back.
    registry.addValue(managedSettingsProvider);
    registry.addFamily(settingOwnedProvider);
    registry.addFamily(settingLockedProvider);
    registry.addFamily(settingReleasableProvider);
    registry.addValue(simpleModeProvider);
    registry.addValue(coreStatusProvider);
    // Traffic: the last samples (bytes per second) and the totals (bytes).
    registry.addValue<FixedList<Traffic>>(trafficsProvider, &trafficHistory);
    registry.addValue(totalTrafficProvider);
    registry.addFeed<TrackerInfo>(requestsProvider);
    registry.addFeed<DnsQuery>(dnsQueriesProvider);
    registry.addFeed<Log>(logsProvider,
                          {QStringLiteral("logLevel"), QStringLiteral("payload"), QStringLiteral("dateTime")},
                          [](const Log &log) {
                              return QVariantList{wireName(log.logLevel), log.payload, log.dateTime};
                          });
    registry.addRecordList(profilesProvider);
    // The shell's frame: navigation, layout, safe mode, where the message
    // cards start, the frozen page backdrop.
    registry.addValue(shellNavigationProvider);
    registry.addValue(moreToolsSelectorStateProvider);
    registry.addValue(isMobileViewProvider);
    registry.addValue(safeModeProvider);
    registry.addValue(overlayTopOffsetProvider);
    // The dashboard: the stored cards, the provider's lock and mode, the
    // announcement, the view mode (card spacing).
    registry.addValue(dashboardStateProvider);
    registry.addValue(widgetEditingDeniedProvider);
    registry.addValue(providerModeProvider);
    registry.addValue(announcementProvider);
    registry.addValue(viewModeProvider);
    // The dashboard's cards: the offered modes, whether the system proxy
    // may be used, the local address.
    registry.addValue(availableModesProvider);
    registry.addValue(systemProxyAllowedProvider);
    registry.addValue(localIpProvider);
    // The editors' items, each supplied by its DraftScope (read and
    // written there only).
    registry.addScoped(customProxyProvider);
    registry.addScoped(proxyGroupProvider);
    registry.addScoped(ruleProvider);
    registry.addScoped(proxyProviderOptionsProvider);
}

} // namespace veltrin::bind
