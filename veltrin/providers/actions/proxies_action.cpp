// The proxies action's calls after a configuration was applied.

#include "veltrin/providers/actions/proxies_action.h"

#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/profile_cells.h"
#include "veltrin/providers/state/runtime_cells.h"
#include "veltrin/providers/state/selection_cells.h"
#include "veltrin/providers/state/settings_cells.h"

#include <qcoro/qcorotimer.h>
#include <vector>

namespace veltrin {

namespace {

// Counts all tries, not just the repeats: three fetches have at most two pauses between them, 400
// ms in total.
constexpr int kGroupFetchTries = 3;
constexpr std::chrono::milliseconds kGroupFetchPause{200};

} // namespace

QCoro::Task<void> ProxiesAction::updateGroups() {
    StateContainer &cells = container();
    // Takes this run's number. If run 2 starts while run 1 waits, groupsRequests_ becomes 2 and
    // run 1, still holding 1, gives up before publishing.
    const qint64 request = ++groupsRequests_;
    const std::optional<qint64> profileId = cells.read(currentProfileIdProvider);
    try {
        QList<Group> groups;
        for (int attempt = 1;; ++attempt) {
            try {
                // Built anew for each try, so a selection, delay or sort order changed during the
                // pause is taken into account.
                GroupsQuery query{.defaultTestUrl = cells.read(appSettingProvider).testUrl(),
                                  .delayMap = cells.read(delayDataSourceProvider),
                                  .selectedMap = cells.read(selectedMapProvider),
                                  .sortType = cells.read(proxiesStyleSettingProvider).sortType()};
                auto fetching = coreFacade().getProxiesGroups(std::move(query));
                groups = co_await std::move(fetching);
            } catch (const std::exception &error) {
                commonPrint().log(QStringLiteral("updateGroups error: ") + compactError(error),
                                  coreFailureLogLevel(error));
                // A failed fetch is treated like an empty answer: it is tried again, and after the
                // last try the empty list goes on to the checks below.
                groups.clear();
            }
            if (!groups.isEmpty() || attempt >= kGroupFetchTries)
                break;
            // C++ does not allow co_await inside a catch handler, so the pause comes after it and
            // serves failed and empty fetches alike.
            co_await QCoro::sleepFor(kGroupFetchPause);
        }
        // Both values may have changed during the awaits. Without this check a slow answer could
        // overwrite newer groups or show those of another profile.
        if (request != groupsRequests_ || cells.read(currentProfileIdProvider) != profileId)
            co_return;
        cells.controller(groupsProvider)->setValue(groups);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateGroups failed: ") + compactError(error), coreFailureLogLevel(error));
    }
}

QCoro::Task<void> ProxiesAction::resendPicksSince(OrderedMap<QString> sent) {
    StateContainer &cells = container();
    const std::optional<Profile> current = cells.read(currentProfileProvider);
    if (!current)
        co_return;
    std::vector<QCoro::Task<void>> running;
    const OrderedMap<QString> selected = cells.read(selectedMapProvider);
    for (const QString &group : selected.keys()) {
        const QString proxy = selected.value(group);
        // The contains test keeps a group missing from sent apart from one that was sent with an
        // empty proxy name.
        if (sent.contains(group) && sent.value(group) == proxy)
            continue;
        // A QCoro task starts running when it is created, so the requests overlap; the vector
        // holds them until they are awaited below.
        running.push_back(resendPick(current->id(), group, proxy));
    }
    for (auto &each : running)
        co_await std::move(each);
}

QCoro::Task<void> ProxiesAction::resendPick(qint64 profileId, QString group, QString proxy) {
    std::optional<QString> pick;
    try {
        auto asking = coreFacade().groupPick(group);
        pick = co_await std::move(asking);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("resend ") + group + QStringLiteral(" -> ") + proxy +
                              QStringLiteral(" skipped: ") + compactError(error),
                          coreFailureLogLevel(error));
        co_return;
    }
    // Without a pick reported for the group there is nothing to switch, and a group already on
    // this proxy needs no call.
    if (!pick || *pick == proxy)
        co_return;
    StateContainer &cells = container();
    const std::optional<Profile> current = cells.read(currentProfileProvider);
    // The stored state is read again because it may have changed while the core was asked. If the
    // selection was A at the start and the user has since chosen B, sending A now would undo that
    // choice, so this request is dropped.
    if (!current || current->id() != profileId || cells.read(selectedMapProvider).value(group) != proxy)
        co_return;
    // A failure ends here in the log, so the loop in resendPicksSince goes on to await the other
    // groups.
    try {
        auto changing = coreFacade().changeProxy(ChangeProxyParams({.groupName = group, .proxyName = proxy}));
        co_await std::move(changing);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("changeProxy(") + group + QStringLiteral(" -> ") + proxy +
                              QStringLiteral(") failed: ") + compactError(error),
                          coreFailureLogLevel(error));
    }
}

void ProxiesAction::cancelDelayTests() { container().controller(pendingDelayTestsProvider)->clear(); }

QCoro::Task<void> ProxiesAction::refreshRuleProviders() {
    commonPrint().log(QStringLiteral("refreshRuleProviders: rule-provider refresh requested"), LogLevel::debug);
    co_return;
}

void ProxiesAction::updateCurrentGroupName(const QString &name) {
    StateContainer &cells = container();
    const std::optional<Profile> current = cells.read(currentProfileProvider);
    // An unchanged name returns early, which avoids putting the same profile into the list again.
    if (!current || current->currentGroupName() == name)
        return;
    cells.controller(profilesProvider)->put(current->copyWith({.currentGroupName = name}));
}

} // namespace veltrin
