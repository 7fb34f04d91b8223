// The proxies screen's cells and commands (families.h).
#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/provider_side_load.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/error_text.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace veltrin::bind {

namespace proxies {

// Hands the pick to the action and returns without waiting for it, so the caller learns nothing of
// the outcome.
void changeProxy(QString group, QString proxy, StateContainer *in) {
    callTarget(in).controller(proxiesActionProvider)->changeProxyDebounce(group, proxy);
}

// Not a coroutine itself: it returns the action's own task, so awaiting this call awaits the whole
// group test.
QCoro::Task<void> delayTestGroup(QString group, StateContainer *in) {
    return callTarget(in).controller(proxiesActionProvider)->delayTestPageGroup(group);
}

namespace {

// Tells the user why the chain may not be turned off or deleted: true
// when it may not.
QCoro::Task<bool> refusedInUse(StateContainer &container, qint64 profileId, QString name) {
    // The check yields a ready-made message when the chain is in use and nothing when it is free,
    // so the presence of the text is the answer itself.
    QCoro::Task<std::optional<QString>> checking = proxyChainInUseMessage(container, profileId, name);
    const std::optional<QString> message = co_await checking;
    if (!message)
        co_return false;
    // The alert is awaited before true is returned, so a caller stops only after the alert's task
    // has finished.
    QCoro::Task<void> telling = dialogs().showAlert(*message);
    co_await telling;
    co_return true;
}

// A chain change; a store that refused it is the user's "rolled back".
QCoro::Task<void> savingChains(QCoro::Task<void> change) {
    // The flag carries the outcome out of the handler, and the notice is shown once the exception
    // has been dealt with. Only ProxyChainsSaveException is handled here; any other exception goes
    // on to whoever awaits this task.
    bool refused = false;
    try {
        // The change was created by the caller and passed in as a task. An exception raised inside
        // it is stored there and rethrown at this await, which is why the await has to stand
        // within the try.
        co_await change;
    } catch (const ProxyChainsSaveException &) {
        refused = true;
    }
    if (refused)
        dialogs().showNotifier(currentAppLocalizations().databaseWriteFailedTip(), MessageLevel::error);
}

} // namespace

// Stores the chain with its new switch position. The parameters are taken by value because the
// coroutine may suspend on a dialog, and its frame then needs copies of its own; the container is
// held by reference and has to outlive the task.
QCoro::Task<void> switchChain(qint64 profileId, ProxyChain chain, bool enabled, StateContainer *in) {
    StateContainer &container = callTarget(in);
    // Only turning off is checked, as only that can take a chain away from something that uses it.
    // With enabled true the code goes straight to the save.
    if (!enabled) {
        QCoro::Task<bool> checking = refusedInUse(container, profileId, chain.name());
        if (co_await checking)
            co_return;
    }
    // The stored list gets a copy of the chain with the flag replaced. The wrapper reports a
    // refused save, so nothing is left to handle here.
    QCoro::Task<void> saving =
        savingChains(container.controller(proxyChainsProvider(profileId))->put(chain.copyWith(enabled)));
    co_await saving;
}

// The same text that saveChain returns for a refused chain, so a check made while editing and the
// check on saving word an issue alike.
QString chainIssueText(const ProxyChainIssue &issue) { return proxyChainIssueText(issue); }

// Deletes in three steps: the in-use check, the user's confirmation, the removal. The check comes
// first so that the user is not asked to confirm a deletion that would then be refused.
QCoro::Task<void> deleteChainAsking(qint64 profileId, ProxyChain chain, StateContainer *in) {
    StateContainer &container = callTarget(in);
    QCoro::Task<bool> checking = refusedInUse(container, profileId, chain.name());
    if (co_await checking)
        co_return;
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.deleteTip(texts.proxyChain()), texts.tip(), texts.delete_(), texts.cancel());
    if (!co_await asking)
        co_return;
    // Removal goes by id, so a chain whose name or contents differ from the copy passed in is
    // still the one addressed.
    QCoro::Task<void> saving = savingChains(container.controller(proxyChainsProvider(profileId))->remove(chain.id()));
    co_await saving;
}

// Saves an edited or new chain and answers with the text to show: no value means it was stored, a
// text means it was not. ProxyChainsSaveException and standard exceptions become texts too, so the
// editor needs only this one result.
QCoro::Task<std::optional<QString>> saveChain(qint64 profileId, ProxyChain chain, std::optional<ProxyChain> previous,
                                              StateContainer *in) {
    StateContainer &container = callTarget(in);
    const AppLocalizations &texts = currentAppLocalizations();
    try {
        // Both look-ups are started before either is awaited. QCoro tasks begin running when they
        // are created, so the graph and the list can load side by side instead of one after the
        // other.
        QCoro::Task<ProxyChainGraphPtr> graphing = container.future(proxyChainGraphProvider(profileId));
        QCoro::Task<QList<ProxyChain>> loading = container.future(proxyChainsProvider(profileId));
        const QList<ProxyChain> stored = co_await loading;
        const ProxyChainGraphPtr graph = co_await graphing;
        // The check runs against the list and graph just loaded, not against what the editor held
        // when it opened. On an issue the function returns before the put, so nothing is written.
        if (const std::optional<ProxyChainIssue> issue = proxyChainSaveIssue(graph.get(), stored, chain))
            co_return proxyChainIssueText(*issue);
        // Takes the previous chain along with the new one, so that a changed name can be dealt
        // with in the same call; a plain put would know only the new name.
        QCoro::Task<void> putting = putProxyChainRenaming(container, profileId, chain, previous);
        co_await putting;
        co_return std::nullopt;
    } catch (const ProxyChainsSaveException &) {
        // This handler stands before the one for std::exception because handlers are tried in
        // order and the first match wins. The store's refusal therefore gets its fixed text.
        co_return texts.databaseWriteFailedTip();
    } catch (const std::exception &error) {
        co_return l10n::userFacingErrorMessage(error, texts);
    }
}

namespace {

// Returns a copy of the first provider with exactly this name, or nothing. A copy stays valid
// across the callers' suspensions even if the list in the cell is replaced meanwhile.
std::optional<ExternalProvider> providerNamed(StateContainer &container, const QString &name) {
    for (const ExternalProvider &provider : container.read(providersProvider))
        if (provider.name() == name)
            return provider;
    return std::nullopt;
}

// One provider's update; the core's refusal is raised with its text.
QCoro::Task<void> updatingProvider(std::shared_ptr<ProxiesAction> action, ExternalProvider provider) {
    // Both parameters are taken by value: the callers pass a provider they hold only by reference
    // or in a closure, and this frame must keep its own while the core works.
    QCoro::Task<QString> updating = action->updateProvider(provider, true);
    const QString answer = co_await updating;
    // An empty answer means success. Anything else is the reason for the failure, and throwing it
    // lets batchRun and safeRun treat it like any other failed task.
    if (!answer.isEmpty())
        throw MessageException(answer);
}

} // namespace

// Collects what a provider's row needs to know: the kind of its file and whether a stored remote
// provider stands behind it. The second part is optional, the first is not.
QCoro::Task<ProviderProbe> probeProvider(ExternalProvider provider, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ClashProvidersAction> own = container.controller(clashProvidersActionProvider);
    // The file is examined on a pool thread so that slow storage does not hold up the caller's
    // thread. The path and the home directory are copied into the lambda beforehand, so the worker
    // touches neither the provider nor the application's path object.
    QFuture<ProviderFileKind> reading = QtConcurrent::run(
        [path = provider.path(), home = appPath().homeDirPath()] { return probeProviderFile(path, home); });
    ProviderProbe probe;
    // Awaited outside the try below, so only a failed look-up of the remote provider is passed
    // over.
    probe.kind = co_await reading;
    try {
        QCoro::Task<std::optional<ClashProvider>> finding = own->remoteProviderOf(provider);
        probe.remote = (co_await finding).has_value();
    } catch (const std::exception &) {
        // A failed look-up leaves the row as one without a stored set.
    }
    co_return probe;
}

// A provider can be synced when it has a stored remote one or is itself fetched over HTTP. The
// comparison is case-sensitive: "HTTP" passes with remote false, while "http" or "File" passes
// only with remote true.
bool providerSyncable(const ExternalProvider &provider, bool remote) {
    return remote || provider.vehicleType() == QLatin1String("HTTP");
}

// Passes on the home directory check's result: no value means that the path gives no file to open.
std::optional<QString> providerFilePath(const QString &path) {
    return providerFileInHome(path, appPath().homeDirPath());
}

QCoro::Task<void> updateAllProviders(StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
    // Each provider gets its own task through updatingProvider, and the last function supplies the
    // name it is reported under. The lambda holds the action by shared pointer, which keeps it
    // alive for the length of the batch.
    QCoro::Task<void> running = globalState().batchRun(
        container.read(providersProvider),
        [action](const ExternalProvider &provider) { return updatingProvider(action, provider); },
        [](const ExternalProvider &provider) { return provider.name(); });
    co_await running;
    // Asked for once after the whole batch, not per provider, so the groups are rebuilt from the
    // final state.
    action->updateGroupsDebounce();
}

// Syncs one provider by name. An unknown name ends the call before anything is probed or
// refreshed.
QCoro::Task<void> syncProvider(QString name, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
    const std::optional<ExternalProvider> provider = providerNamed(container, name);
    if (!provider)
        co_return;
    QCoro::Task<ProviderProbe> probing = probeProvider(*provider, &container);
    // The probe has to finish first, because a provider that is not "HTTP" may still be syncable
    // through its stored remote one.
    if (providerSyncable(*provider, (co_await probing).remote)) {
        // This lambda is no coroutine. It calls updatingProvider, which copies the action and
        // provider into its own frame, so the task does not depend on the lambda staying alive.
        QCoro::Task<RunResult<void>> running =
            globalState().safeRun([action, p = *provider] { return updatingProvider(action, p); }, {.silence = false});
        co_await running;
    }
    // Reached whether or not the provider was syncable.
    action->updateGroupsDebounce();
}

QCoro::Task<void> uploadProvider(QString name, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
    const std::optional<ExternalProvider> provider = providerNamed(container, name);
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine's frame.
    // As a named local of a function that awaits the run, the closure lives until the work is
    // done; a temporary would need more care.
    auto loading = [action, provider]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<PickedFile>> picking = picker().pickerFile();
        const std::optional<PickedFile> picked = co_await picking;
        // A cancelled pick and a name without a provider both end quietly here, before the picked
        // file is read.
        if (!picked || !provider)
            co_return;
        QCoro::Task<QByteArray> reading = picked->readBytes();
        const QByteArray bytes = co_await reading;
        QCoro::Task<void> side = sideLoadProviderFile(*action, *provider, bytes);
        co_await side;
    };
    QCoro::Task<RunResult<void>> running = globalState().safeRun(loading);
    co_await running;
    // Runs after a cancelled pick as well; the refresh does not depend on what the run did.
    action->updateGroupsDebounce();
}

// Replaces a provider's content with edited text. False covers both an unknown name and a failed
// save, so an editor can keep its text open in either case.
QCoro::Task<bool> saveProviderText(QString name, QByteArray bytes, StateContainer *in) {
    StateContainer &container = callTarget(in);
    const std::shared_ptr<ProxiesAction> action = container.controller(proxiesActionProvider);
    const std::optional<ExternalProvider> provider = providerNamed(container, name);
    if (!provider)
        co_return false;
    auto saving = [action, provider = *provider, bytes]() -> QCoro::Task<void> {
        QCoro::Task<void> side = sideLoadProviderFile(*action, provider, bytes);
        co_await side;
    };
    QCoro::Task<RunResult<void>> running = globalState().safeRun(saving, {.silence = false});
    // The run's result converts to true only when the save succeeded. The groups are then
    // refreshed on success alone, unlike in uploadProvider.
    const bool saved = bool(co_await running);
    if (saved)
        action->updateGroupsDebounce();
    co_return saved;
}

} // namespace proxies

namespace {

// The member `proxy` of `group` as the core reported it, if any.
std::optional<Proxy> memberOf(StateContainer &container, const QString &group, const QString &proxy) {
    // Two look-ups in a row: the group by name, then the member by name within it. A miss in
    // either gives no value, which the delay test takes as nothing to do.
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
    // Cells of plain C++ types need a converter to register. This one and those after it return an
    // invalid QVariant, so a reader from QML gets no data while C++ code can still use the typed
    // value.
    cells.addValue<QList<Group>>(groupsProvider, [](const QList<Group> &) { return QVariant(); });
    cells.addValue<OrderedMap<QString>>(selectedMapProvider, [](const OrderedMap<QString> &) { return QVariant(); });
    cells.addValue<DelayMap>(delayDataSourceProvider, [](const DelayMap &) { return QVariant(); });
    cells.addValue<QHash<QString, DelayTestPhase>>(pendingDelayTestsProvider,
                                                   [](const QHash<QString, DelayTestPhase> &) { return QVariant(); });
    cells.addValue<QSet<QString>>(delayTestingGroupsProvider, [](const QSet<QString> &) { return QVariant(); });
    cells.addValue<std::optional<Profile>>(currentProfileProvider,
                                           [](const std::optional<Profile> &) { return QVariant(); });
    // A profile's chains and the graph their checks read, for the chains
    // section and editor (views/proxies/proxy_chains.h).
    cells.addTypedFamily(proxyChainsProvider);
    cells.addTypedFamily(proxyChainGraphProvider);

    CommandTable &commands = tables.commands;
    // `call` binds a function whose last parameter is the container pointer, `add` a handler whose
    // first parameter is a container reference. The template arguments list the command's own
    // arguments in order and must match the function.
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
                                       // The group is read again for its test address, since
                                       // memberOf returns only the member. There is no suspension
                                       // between the two reads, and a group without an address of
                                       // its own passes no value on.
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
        // The task is not returned, so the command ends at once while the copy goes on. Capturing
        // the action by value keeps it alive until then.
        globalState().safeRun([action, proxy] { return action->addToLocalProxies(proxy); });
    });
    // The group the tab style's pager shows, stored as the profile's
    // current group (nothing when it is the stored one already).
    commands.add<QString>(QStringLiteral("proxies.updateCurrentGroupName"),
                          [](StateContainer &container, QString name) {
                              container.controller(proxiesActionProvider)->updateCurrentGroupName(name);
                          });
    // The page's search text, as the filtered groups read it.
    commands.add<>(QStringLiteral("proxies.updateAllProviders"),
                   [](StateContainer &container) { return proxies::updateAllProviders(&container); });
    // The handler passes its own container on by pointer, so the work runs against the container
    // the command was given.
    commands.add<QString>(QStringLiteral("proxies.syncProvider"), [](StateContainer &container, QString name) {
        return proxies::syncProvider(name, &container);
    });
    commands.add<QString>(QStringLiteral("proxies.uploadProvider"), [](StateContainer &container, QString name) {
        return proxies::uploadProvider(name, &container);
    });
    // Writes the text to the query cell tagged for proxies; other tags have cells of their own and
    // are not touched.
    commands.add<QString>(QStringLiteral("proxies.search"), [](StateContainer &container, QString text) {
        container.controller(queryProvider(QueryTag::proxies))->setState(text);
    });
}

} // namespace veltrin::bind
