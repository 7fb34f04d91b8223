// The dashboard's cells and commands (families.h).
#include "veltrin/actions/common_action.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/dashboard_calls.h"
#include "veltrin/bind/families.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/profiles/header_settings.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <algorithm>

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

// The status card's way out: the first group of the current mode (the one
// the rules end in) and the member selected in it; both "" without one.
const Cell<QStringList> currentOutboundProvider = cell<QStringList>(QStringLiteral("currentOutbound"), [](CellRef ref) {
    const QString group = ref.watch(currentGroupsStateProvider.select(
        [](const GroupsState &state) { return state.value().isEmpty() ? QString() : state.value().first().name(); }));
    if (group.isEmpty())
        return QStringList{QString(), QString()};
    return QStringList{group, ref.watch(selectedProxyNameProvider(group)).value_or(QString())};
});

QVariant currentOutboundView(const QStringList &way) {
    return QVariantMap{{QStringLiteral("group"), way.value(0)}, {QStringLiteral("proxy"), way.value(1)}};
}

// Whether there is a profile to start with: the start toggle's switch.
const Cell<bool> startAllowedProvider = cell<bool>(QStringLiteral("startAllowed"), [](CellRef ref) {
    return ref.watch(profilesProvider.select([](const QList<Profile> &list) { return !list.isEmpty(); }));
});

} // namespace

namespace dashboard {

void toggleRunning(StateContainer *in) { callTarget(in).controller(commonActionProvider)->toggleRunning(); }

QCoro::Task<void> pickMode(QString wire, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::optional<Mode> mode = enumFromWire<Mode>(wire);
    if (!mode)
        co_return;
    QCoro::Task<void> picking = container.controller(setupActionProvider)->pickMode(*mode);
    co_await picking;
}

QCoro::Task<void> setTun(bool enable, StateContainer *in) {
    QCoro::Task<bool> writing =
        callTarget(in)
            .controller(settingsActionProvider)
            ->writeTakingOver(QStringLiteral("patchClashConfig"), QStringLiteral("tun.enable"), enable);
    co_await writing;
}

QCoro::Task<void> restartCore(QString question, StateContainer *in) {
    return callTarget(in).controller(coreActionProvider)->restartCoreAsking(question);
}

QCoro::Task<std::optional<QList<TrackerInfo>>> connectionsWhileConnected(StateContainer *in) {
    StateContainer &container = callTarget(in);
    if (container.read(coreStatusProvider) != CoreStatus::connected)
        co_return std::nullopt;
    QCoro::Task<QList<TrackerInfo>> reading = container.read(coreHandlerProvider)->getConnections();
    QList<TrackerInfo> connections = co_await reading;
    co_return connections;
}

QCoro::Task<std::optional<qint64>> connectionCountWhileConnected(StateContainer *in) {
    StateContainer &container = callTarget(in);
    if (container.read(coreStatusProvider) != CoreStatus::connected)
        co_return std::nullopt;
    QCoro::Task<qint64> reading = container.read(coreHandlerProvider)->getConnectionCount();
    const qint64 count = co_await reading;
    co_return count;
}

QList<DashboardWidget> keepingHiddenCards(const QList<DashboardWidget> &stored, const QList<DashboardWidget> &shown,
                                          const std::function<bool(DashboardWidget)> &hidden) {
    QList<DashboardWidget> kept = shown;
    qsizetype cursor = 0;
    for (const DashboardWidget kind : stored) {
        if (hidden(kind) && !shown.contains(kind)) {
            kept.insert(cursor++, kind);
        } else if (const qsizetype at = kept.indexOf(kind); at >= 0) {
            cursor = std::max(cursor, at + 1);
        }
    }
    return kept;
}

void saveCards(QStringList shown, QStringList unseen, StateContainer *in) {
    const QList<DashboardWidget> shownKinds = dashboardWidgetsNamed(shown);
    const QList<DashboardWidget> unseenKinds = dashboardWidgetsNamed(unseen);
    const SupportPlatform platform = currentPlatform();
    const auto hidden = [&](DashboardWidget kind) {
        return !platforms(kind).contains(platform) || unseenKinds.contains(kind);
    };
    const QString key = QString::fromLatin1(appkeys::dashboardWidgets);
    callTarget(in).controller(appSettingProvider)->update([&](const AppSettingProps &props) {
        return props.copyWith({.dashboardWidgets = keepingHiddenCards(props.dashboardWidgets(), shownKinds, hidden),
                               .dashboardWidgetsChosen = true,
                               .ownedSettings = props.ownedSettings().inserted(key),
                               .headerBackup = headerBackupWithout(props.headerBackup(), key)});
    });
}

AppliedConfig appliedConfig() { return {globalState().appliedMd5, globalState().appliedCounts}; }

} // namespace dashboard

void bindDashboard(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The stored cards, the provider's lock and mode, the announcement.
    cells.addValue(dashboardStateProvider);
    cells.addValue(widgetEditingDeniedProvider);
    cells.addValue(providerModeProvider);
    cells.addValue(announcementProvider);
    // The cards: the core's status, the offered modes, whether the system
    // proxy may be used, the local address.
    cells.addValue(coreStatusProvider);
    cells.addValue(availableModesProvider);
    cells.addValue(systemProxyAllowedProvider);
    cells.addValue(localIpProvider);
    // The status card: whether the proxy runs (and is suspended), the run
    // time (milliseconds, null while stopped), whether a start is possible
    // and the way out ({group, proxy}).
    cells.addValue(isStartProvider);
    cells.addValue(suspendProvider);
    cells.addValue(runTimeProvider);
    cells.addValue(startAllowedProvider);
    cells.addValue<QStringList>(currentOutboundProvider, &currentOutboundView);
    // Traffic: the last samples (bytes per second) and the totals (bytes).
    cells.addValue<FixedList<Traffic>>(trafficsProvider, &trafficHistory);
    cells.addValue(totalTrafficProvider);
    // The traffic cards' counters: requests and DNS queries seen since the
    // core's last full setup (the buffers keep only the newest).
    cells.addValue(requestCountProvider);
    cells.addValue(dnsQueryCountProvider);
    // The profile detail sheet: the core's external providers (their
    // proxy counts add to the profile's).
    cells.addValue<QList<ExternalProvider>>(providersProvider,
                                            [](const QList<ExternalProvider> &) { return QVariant(); });

    CommandTable &commands = tables.commands;
    commands.call<QString>(QStringLiteral("setup.pickMode"), &dashboard::pickMode);
    commands.call<bool>(QStringLiteral("takeover.setTun"), &dashboard::setTun);
    commands.call<QString>(QStringLiteral("core.restart"), &dashboard::restartCore);
    // The dashboard editor's save: the shown cards and the kinds it could
    // not show.
    commands.call<QStringList, QStringList>(QStringLiteral("dashboard.saveCards"), &dashboard::saveCards);
    commands.call<>(QStringLiteral("core.toggleRunning"), &dashboard::toggleRunning);
}

} // namespace veltrin::bind
