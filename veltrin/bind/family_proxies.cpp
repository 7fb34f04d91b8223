// The proxies screen's cells and commands (families.h).
#include "veltrin/actions/proxies_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::bind {

namespace proxies {

void changeProxy(QString group, QString proxy, StateContainer *in) {
    callTarget(in).controller(proxiesActionProvider)->changeProxyDebounce(group, proxy);
}

QCoro::Task<void> delayTestGroup(QString group, StateContainer *in) {
    return callTarget(in).controller(proxiesActionProvider)->delayTestPageGroup(group);
}

} // namespace proxies

namespace {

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

} // namespace

void bindProxies(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // How the proxies show: type, sort, layout, icons, cards.
    cells.addValue(proxiesStyleSettingProvider);
    // The proxies page joins these in C++ (views/proxies/proxies_page.h):
    // the shown groups and their layout state, every group, the picks,
    // the delays, the running tests. They have no variant form for QML.
    cells.addValue(proxiesListStateProvider);
    cells.addValue(globalModeAllowedProvider);
    cells.addValue(oneGroupProvider);
    cells.addValue<QList<Group>>(groupsProvider, [](const QList<Group> &) { return QVariant(); });
    cells.addValue<OrderedMap<QString>>(selectedMapProvider, [](const OrderedMap<QString> &) { return QVariant(); });
    cells.addValue<DelayMap>(delayDataSourceProvider, [](const DelayMap &) { return QVariant(); });
    cells.addValue<QHash<QString, DelayTestPhase>>(pendingDelayTestsProvider,
                                                   [](const QHash<QString, DelayTestPhase> &) { return QVariant(); });
    cells.addValue<QSet<QString>>(delayTestingGroupsProvider, [](const QSet<QString> &) { return QVariant(); });
    cells.addValue<std::optional<Profile>>(currentProfileProvider,
                                           [](const std::optional<Profile> &) { return QVariant(); });

    CommandTable &commands = tables.commands;
    commands.call<QString, QString>(QStringLiteral("proxies.changeProxy"), &proxies::changeProxy);
    commands.call<QString>(QStringLiteral("proxies.delayTestGroup"), &proxies::delayTestGroup);
    // A tap on a group that takes no pick.
    commands.add<>(QStringLiteral("proxies.refuseSelection"), [](StateContainer &) {
        dialogs().showNotifier(currentAppLocalizations().notSelectedTip(), MessageLevel::warning);
    });
    // One member's delay, through nested groups to the proxy in effect.
    commands.add<QString, QString>(QStringLiteral("proxies.delayTestProxy"),
                                   [](StateContainer &container, QString group, QString proxy) -> QCoro::Task<void> {
                                       const std::optional<Proxy> member = memberOf(container, group, proxy);
                                       if (!member)
                                           co_return;
                                       const std::optional<Group> owner =
                                           getGroup(container.read(groupsProvider), group);
                                       QCoro::Task<void> testing =
                                           container.controller(proxiesActionProvider)
                                               ->proxyDelayTest(*member, owner ? owner->testUrl() : std::nullopt);
                                       co_await testing;
                                   });
    commands.add<>(QStringLiteral("proxies.delayTestAll"), [](StateContainer &container) {
        return container.controller(proxiesActionProvider)->delayTestAllGroups();
    });
    commands.add<bool>(QStringLiteral("proxies.setShownGroupsUnfolded"), [](StateContainer &container, bool unfolded) {
        container.controller(proxiesActionProvider)->setShownGroupsUnfolded(unfolded);
    });
    commands.add<QStringList>(
        QStringLiteral("proxies.updateUnfoldSet"), [](StateContainer &container, QStringList names) {
            container.controller(proxiesActionProvider)->updateCurrentUnfoldSet(OrderedSet<QString>(names));
        });
    // Copies a member into the custom profile's own proxies; a failure is
    // shown as a user message.
    commands.add<QString>(QStringLiteral("proxies.addToLocal"), [](StateContainer &container, QString proxy) {
        std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
        globalState().safeRun([action, proxy] { return action->addToLocalProxies(proxy); });
    });
    // The page's search text, as the filtered groups read it.
    commands.add<QString>(QStringLiteral("proxies.search"), [](StateContainer &container, QString text) {
        container.controller(queryProvider(QueryTag::proxies))->setState(text);
    });
}

} // namespace veltrin::bind
