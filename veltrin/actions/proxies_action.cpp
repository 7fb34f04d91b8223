// The proxies action's selection side: debounced changes with rollback to
// the last selection the core confirmed, the re-sending of picks after a
// configuration was applied, the group refresh, folding and providers.

#include "veltrin/actions/proxies_action.h"

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/indexing.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/proxy_naming.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"

#include <qcoro/qcorotimer.h>
#include <vector>

namespace veltrin {

namespace {

// Counts the first fetch too, so a refresh pauses at most twice.
constexpr int kGroupFetchTries = 3;

// No profile gives an empty text, which cannot collide with the digits of a real id.
QString profileKeyText(std::optional<qint64> profileId) { return profileId ? QString::number(*profileId) : QString(); }

// One tag per profile and group, so picks in different groups wait independently. changeProxy must
// build the same tag to cancel a waiting pick.
TaskTag changeProxyTag(std::optional<qint64> profileId, const QString &group) {
    return TaskTag(QStringLiteral("changeProxy"), {profileKeyText(profileId), group});
}

const TaskTag &updateGroupsTag() {
    static const TaskTag tag{QStringLiteral("updateGroups")};
    return tag;
}

QString changeLine(const QString &group, const QString &proxy, const char *tail) {
    return QStringLiteral("changeProxy(") + group + QStringLiteral(" -> ") + proxy + QString::fromUtf8(tail);
}

// Everything is taken by value because the coroutine outlives the call that started it. The alive
// guard is awaited before the raw action pointer is used a second time.
QCoro::Task<void> changeThenRefreshGroups(ProxiesAction *action, Alive alive, QString group, QString proxy) {
    QCoro::Task<void> changing = action->changeProxy(group, proxy);
    co_await changing;
    co_await alive;
    action->updateGroupsDebounce();
}

// Releases an updating-key mark when the work that took it ends.
class UpdatingMark {
public:
    // With `take` false no token is held and the destructor does nothing, so callers can create
    // the mark unconditionally. The container is kept by reference and must outlive the mark.
    UpdatingMark(StateContainer &cells, const QString &key, bool take) : cells_(cells), key_(key) {
        if (take)
            token_ = cells_.controller(updatingKeysProvider)->start(key_, UpdatingScope::core);
    }
    // As a local of a coroutine, the mark is released on each way out, including an exception. The
    // token passed to stop is the one that start returned for this very mark.
    ~UpdatingMark() {
        if (token_)
            cells_.controller(updatingKeysProvider)->stop(key_, *token_);
    }
    // A copy would stop the same token a second time.
    UpdatingMark(const UpdatingMark &) = delete;
    UpdatingMark &operator=(const UpdatingMark &) = delete;

private:
    StateContainer &cells_;
    QString key_;
    std::optional<qint64> token_;
};

} // namespace

ProxiesAction::ProxiesAction() = default;

ProxiesAction::~ProxiesAction() = default;

void ProxiesAction::setUp() {
    // A core that is no longer connected answers no test: drop every mark.
    ref().listen(coreStatusProvider, [this](const std::optional<CoreStatus> &, const CoreStatus &status) {
        if (status != CoreStatus::connected)
            cancelDelayTests();
    });
    ref().onDispose([this] {
        if (delayFlushTimer_)
            delayFlushTimer_->stop();
    });
}

// ---------------------------------------------------------------- selection

std::optional<qint64> ProxiesAction::currentProfileId() const { return container().read(currentProfileIdProvider); }

// An empty name stands both for no current profile and for no stored pick. As a baseline it means
// that a rollback stores an empty pick.
QString ProxiesAction::currentSelectedName(const QString &group) const {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    return current ? current->selectedMap().value(group) : QString();
}

// Numbers the picks of one profile and group, starting at 1. A debounced pick takes one number
// when clicked and another when changeProxy sends it, so a lone click uses 1 and 2. A change that
// is not holding the latest number knows that a newer pick exists.
qint64 ProxiesAction::newSelectionIntent(const SelectionKey &key) {
    qint64 &intent = selectionIntents_[key];
    return ++intent;
}

// Shows the pick before the core has answered. The contains test keeps a missing entry apart from
// a stored empty pick, and an unchanged pick causes no write.
void ProxiesAction::selectOptimistically(const QString &group, const QString &proxy) {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (!current || (current->selectedMap().contains(group) && current->selectedMap().value(group) == proxy))
        return;
    storeSelection(current->id(), group, proxy);
}

// Works on a given id instead of the current profile, so a rollback after a profile switch still
// lands in the profile where the pick was made.
void ProxiesAction::storeSelection(std::optional<qint64> profileId, const QString &group, const QString &proxy) {
    if (!profileId)
        return;
    container().controller(profilesProvider)->updateProfile(*profileId, [group, proxy](const Profile &profile) {
        OrderedMap<QString> selected = profile.selectedMap();
        selected.set(group, proxy);
        return profile.copyWith({.selectedMap = selected});
    });
}

void ProxiesAction::changeProxyDebounce(const QString &group, const QString &proxy) {
    const std::optional<qint64> profileId = currentProfileId();
    const SelectionKey key = profileKeyText(profileId) + QLatin1Char('\n') + group;
    // Taken at the click, not at the send: an older change failing in the meantime then sees a
    // newer number and leaves this pick alone.
    newSelectionIntent(key);
    // Recorded for the first pick of a burst only, and before the stored selection is overwritten
    // below. With A stored and quick clicks on B and then C, the baseline stays A, so a refusal of
    // C returns to A and not to B, which was never sent.
    if (!selectionBaselines_.contains(key))
        selectionBaselines_.insert(key, currentSelectedName(group));
    selectOptimistically(group, proxy);
    // The debouncer drops the function once it ran: the work is a member
    // coroutine taking its arguments by value.
    debouncer().call(
        changeProxyTag(profileId, group),
        [this, alive = alive(), profileId, group, proxy, key]() -> QCoro::Task<void> {
            // Tested before any member is touched, since the quiet time may end after the action
            // is gone.
            if (!alive)
                return noWork();
            if (currentProfileId() != profileId) {
                // Another profile is current now: nothing is sent, the
                // selection stays stored where it was made.
                selectionBaselines_.remove(key);
                return noWork();
            }
            return changeThenRefreshGroups(this, alive, group, proxy);
        },
        timings_.pickQuiet);
}

// Sends one pick and settles the stored selection by the outcome. Several calls for the same group
// may overlap; they share one PendingPicks entry, whose target is the selection to fall back to.
// Once the bookkeeping is done, a real switch also closes or resets the connections.
QCoro::Task<void> ProxiesAction::changeProxy(QString group, QString proxy) {
    // Read before the first wait, so the key and later writes keep to this profile even if another
    // becomes current.
    const std::optional<qint64> profileId = currentProfileId();
    const SelectionKey key = profileKeyText(profileId) + QLatin1Char('\n') + group;
    // A direct call overtakes a pick still waiting out its quiet time, which would otherwise be
    // sent afterwards and win.
    debouncer().cancel(changeProxyTag(profileId, group));
    // Taking the baseline out lets a pick made during this change record its own, which the end of
    // this method may then correct.
    const QString baseline =
        selectionBaselines_.contains(key) ? selectionBaselines_.take(key) : currentSelectedName(group);
    const qint64 intent = newSelectionIntent(key);
    // Only the first of overlapping changes sets the target. With A confirmed, B in flight and C
    // starting, C's baseline would be the unconfirmed B; the target stays A, so if both fail the
    // selection returns to A.
    if (!pendingPicks_.contains(key))
        pendingPicks_.insert(key, PendingPicks{.target = baseline});
    ++pendingPicks_[key].inFlight;
    selectOptimistically(group, proxy);
    // Kept by group name alone; dropLostPins reads it to leave a group alone while a change is
    // under way.
    ++inFlightByGroup_[group];

    const Alive alive = this->alive();
    std::optional<ChangeProxyResult> confirmed;
    QString failure;
    LogLevel failureLevel = LogLevel::warning;
    try {
        QCoro::Task<ChangeProxyResult> switching = switchProxy(group, proxy);
        ChangeProxyResult result = co_await switching;
        // A non-empty message is a refusal and is handled below like a thrown error.
        if (result.message().isEmpty()) {
            confirmed = result;
        } else {
            failure = result.message();
        }
    } catch (const std::exception &error) {
        failure = compactError(error);
        failureLevel = coreFailureLogLevel(error);
    }
    co_await alive;

    // Looked up again after the wait, because other calls may have altered the table. The entry
    // still exists, as this call's own inFlight count keeps it.
    PendingPicks &picks = pendingPicks_[key];
    if (confirmed) {
        // Answers can arrive out of order. If intent 2 is confirmed before intent 1, the late
        // answer must not move the target back to the older proxy.
        if (intent > picks.appliedIntent) {
            picks.target = proxy;
            picks.appliedIntent = intent;
        }
        // An older change confirmed after the newest was rolled back: the
        // stored selection follows what the core now uses.
        if (selectionIntents_.value(key) == picks.rolledBackIntent)
            storeSelection(profileId, group, proxy);
    } else {
        commonPrint().log(changeLine(group, proxy, ") failed: ") + failure, failureLevel);
        // Only the newest pick rolls back and tells the user. An older failure is just logged,
        // since storing the target here would wipe out the newer pick.
        if (intent == selectionIntents_.value(key)) {
            // Remembered for a late success. Say A is stored and B (1) and C (2) are in flight: C
            // fails and A is restored, then B is confirmed; the latest intent 2 equals the
            // rolled-back one, so B is stored.
            picks.rolledBackIntent = intent;
            storeSelection(profileId, group, picks.target);
            dialogs().showNotifier(currentAppLocalizations().changeProxyFailedTip(), MessageLevel::error);
        }
    }
    // The last overlapping change hands its target to a pick still waiting. That pick may have
    // recorded an unconfirmed proxy as its baseline: with A confirmed and B failing while C waits,
    // C's baseline changes from B to A.
    if (--picks.inFlight == 0) {
        const QString target = picks.target;
        pendingPicks_.remove(key);
        if (selectionBaselines_.contains(key))
            selectionBaselines_.insert(key, target);
    }
    // The entry is removed at zero because dropLostPins tests for its presence, not its count.
    if (--inFlightByGroup_[group] <= 0)
        inFlightByGroup_.remove(group);
    // Refused changes count as well. A group refresh compares this number to notice that a change
    // ended while it was fetching.
    ++finishedChanges_;

    // Connections are left alone when the core confirmed the pick without changing anything.
    if (!confirmed || !confirmed->changed())
        co_return;
    // A failure here is only logged: the switch has already been confirmed and stays stored.
    try {
        if (container().read(appSettingProvider).closeConnections()) {
            auto closing = coreFacade().closeConnections();
            co_await closing;
        } else {
            auto resetting = coreFacade().resetConnections();
            co_await resetting;
        }
    } catch (const std::exception &error) {
        commonPrint().log(changeLine(group, proxy, ") connection reset failed: ") + compactError(error),
                          coreFailureLogLevel(error));
    }
}

// Returns the core's answer, and settles a missing answer by asking which proxy the group uses
// now.
QCoro::Task<ChangeProxyResult> ProxiesAction::switchProxy(QString group, QString proxy) {
    // Kept for later because co_await is not allowed inside a catch handler, so the follow-up
    // question has to be asked after it.
    std::exception_ptr first;
    try {
        auto changing = coreFacade().changeProxy(ChangeProxyParams({.groupName = group, .proxyName = proxy}));
        ChangeProxyResult result = co_await changing;
        co_return result;
    } catch (const CoreMethodException &error) {
        // Other codes are definite failures and go straight to the caller; only a missing answer
        // leaves the outcome open.
        if (error.code() != QLatin1String(core_error::noResponse))
            throw;
        first = std::current_exception();
    }
    // The core did not answer: it may still have switched. Its pick decides.
    std::optional<QString> pick;
    try {
        auto asking = coreFacade().groupPick(group);
        pick = co_await asking;
    } catch (const std::exception &) {
        // The caller gets the error of the change itself, not that of the follow-up question.
        std::rethrow_exception(first);
    }
    // Whether this call made the switch is unknown, so it is reported as changed and the caller
    // refreshes the connections.
    if (pick && *pick == proxy)
        co_return ChangeProxyResult({.message = QString(), .changed = true});
    std::rethrow_exception(first);
}

// Compares the picks stored now with `sent`. With G -> A in `sent` and G -> B stored, B is sent
// again; a group that is only in `sent` is not looked at.
QCoro::Task<void> ProxiesAction::resendPicksSince(OrderedMap<QString> sent) {
    StateContainer &cells = container();
    const std::optional<qint64> profileId = currentProfileId();
    const OrderedMap<QString> selected = cells.read(selectedMapProvider);
    std::vector<QCoro::Task<void>> running;
    for (const QString &group : selected.keys()) {
        const QString proxy = selected.value(group);
        if (sent.contains(group) && sent.value(group) == proxy)
            continue;
        // QCoro tasks start when called, so the re-sends overlap; the loop below merely waits for
        // them to finish.
        running.push_back(resendPick(profileId, group, proxy));
    }
    for (auto &each : running)
        co_await each;
}

QCoro::Task<void> ProxiesAction::resendPick(std::optional<qint64> profileId, QString group, QString proxy) {
    std::optional<QString> pick;
    try {
        auto asking = coreFacade().groupPick(group);
        pick = co_await asking;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("resend ") + group + QStringLiteral(" -> ") + proxy +
                              QStringLiteral(" skipped: ") + compactError(error),
                          coreFailureLogLevel(error));
        co_return;
    }
    // Without a pick from the core there is nothing to fall back to, and a matching one needs no
    // change.
    if (!pick || *pick == proxy)
        co_return;
    const SelectionKey key = profileKeyText(profileId) + QLatin1Char('\n') + group;
    // The question took time. The re-send is dropped if the profile or the stored pick has
    // changed, or if a baseline shows that a newer pick is waiting and will be sent by itself.
    if (currentProfileId() != profileId || container().read(selectedMapProvider).value(group) != proxy ||
        selectionBaselines_.contains(key))
        co_return;
    // A refused re-send falls back to what the core actually uses.
    selectionBaselines_.insert(key, *pick);
    auto changing = changeProxy(group, proxy);
    co_await changing;
}

// ------------------------------------------------------------------ groups

QCoro::Task<void> ProxiesAction::updateGroups() {
    StateContainer &cells = container();
    qint64 pickEpoch = finishedChanges_;
    OrderedMap<QString> kept;
    // Each refresh takes a number; one that finds a higher number after fetching drops its result
    // in favour of the later refresh.
    const qint64 request = ++groupsRequests_;
    const std::optional<qint64> profileId = currentProfileId();
    const qint64 applications = cells.controller(setupActionProvider)->appliedRuns();
    try {
        QList<Group> groups;
        for (int attempt = 1;; ++attempt) {
            try {
                // Read afresh on each attempt, so the selection and the epoch belong to the fetch
                // that finally delivers the groups. dropLostPins depends on that pairing.
                kept = cells.read(selectedMapProvider);
                pickEpoch = finishedChanges_;
                GroupsQuery query{.defaultTestUrl = cells.read(appSettingProvider).testUrl(),
                                  .delayMap = cells.read(delayDataSourceProvider),
                                  .selectedMap = kept,
                                  .sortType = cells.read(proxiesStyleSettingProvider).sortType()};
                auto fetching = coreFacade().getProxiesGroups(std::move(query));
                groups = co_await fetching;
            } catch (const std::exception &error) {
                commonPrint().log(QStringLiteral("updateGroups error: ") + compactError(error),
                                  coreFailureLogLevel(error));
                // A failed attempt counts as an empty one and is retried the same way.
                groups.clear();
            }
            // Pauses follow attempts 1 and 2. If the third is empty too, the empty list is
            // accepted and replaces the shown groups.
            if (!groups.isEmpty() || attempt >= kGroupFetchTries)
                break;
            auto pendingSleepFor = QCoro::sleepFor(timings_.groupRetryPause);
            co_await pendingSleepFor;
        }
        if (request != groupsRequests_ || currentProfileId() != profileId)
            co_return;
        // Stored first, because unfolding looks for the first visible group afterwards.
        cells.controller(groupsProvider)->setValue(groups);
        unfoldFirstGroupOf(profileId);
        auto dropping = dropLostPins(groups, kept, profileId, applications, pickEpoch);
        co_await dropping;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateGroups failed: ") + compactError(error), coreFailureLogLevel(error));
    }
}

// A single tag for the whole action, so picks in several groups share one refresh.
void ProxiesAction::updateGroupsDebounce() {
    debouncer().call(updateGroupsTag(), whileAlive(this, &ProxiesAction::updateGroups), timings_.groupsQuiet);
}

// Clears stored pins that the core no longer holds. The numbers passed in describe the moment of
// the fetch; if a configuration was applied, a change finished or the profile switched since then,
// the groups prove nothing about the present pins and nothing is cleared.
QCoro::Task<void> ProxiesAction::dropLostPins(QList<Group> groups, OrderedMap<QString> kept,
                                              std::optional<qint64> profileId, qint64 applications, qint64 pickEpoch) {
    StateContainer &cells = container();
    std::shared_ptr<SetupAction> setup = cells.controller(setupActionProvider);
    auto unchanged = [&] {
        return setup->appliedRuns() == applications && finishedChanges_ == pickEpoch && currentProfileId() == profileId;
    };
    // Groups the core reports without a pin while one is stored for them;
    // only an explicit empty pin says the core holds none.
    QList<std::pair<QString, QString>> lost;
    for (const Group &group : groups) {
        if (group.type() != GroupType::URLTest && group.type() != GroupType::Fallback)
            continue;
        if (!group.fixed() || !group.fixed()->isEmpty())
            continue;
        const QString pin = kept.value(group.name());
        if (!pin.isEmpty())
            lost.append({group.name(), pin});
    }
    if (lost.isEmpty() || !unchanged())
        co_return;
    auto checking = setup->inputsApplied();
    const bool applied = co_await checking;
    // Asked a second time because the wait above gave picks and applications a chance to run.
    if (!applied || !unchanged())
        co_return;
    for (const auto &[name, pin] : std::as_const(lost)) {
        const SelectionKey key = profileKeyText(profileId) + QLatin1Char('\n') + name;
        // A pick that is waiting or in flight will set the pin itself, so clearing it would lose
        // the user's choice.
        if (selectionBaselines_.contains(key) || inFlightByGroup_.contains(name))
            continue;
        // Cleared only if the stored pin is still the one that was compared. The entry stays in
        // the map with an empty name.
        if (cells.read(selectedMapProvider).value(name) == pin)
            selectOptimistically(name, QString());
    }
}

void ProxiesAction::updateCurrentGroupName(const QString &name) {
    StateContainer &cells = container();
    const std::optional<Profile> current = cells.read(currentProfileProvider);
    if (!current || current->currentGroupName() == name)
        return;
    // The copy is made from the profile read just above with no wait in between, so no other
    // change to it is overwritten.
    cells.controller(profilesProvider)->put(current->copyWith({.currentGroupName = name}));
}

void ProxiesAction::updateCurrentUnfoldSet(const OrderedSet<QString> &unfoldSet) {
    StateContainer &cells = container();
    const std::optional<Profile> current = cells.read(currentProfileProvider);
    if (!current)
        return;
    cells.controller(profilesProvider)->put(current->copyWith({.unfoldSet = unfoldSet}));
}

void ProxiesAction::setShownGroupsUnfolded(bool unfolded) {
    StateContainer &cells = container();
    // Starts from the stored set, so groups that are not shown at the moment keep their state.
    OrderedSet<QString> next = cells.read(unfoldSetProvider);
    for (const Group &group : cells.read(proxiesListStateProvider).groups())
        next = unfolded ? next.inserted(group.name()) : next.removed(group.name());
    updateCurrentUnfoldSet(next);
}

// Only leaves a request; the next group refresh that finds a visible group for this profile
// carries it out.
void ProxiesAction::unfoldFirstGroupOnce(qint64 profileId) { unfoldFirstGroupIds_.insert(profileId); }

void ProxiesAction::unfoldFirstGroupOf(std::optional<qint64> profileId) {
    if (!profileId || !unfoldFirstGroupIds_.contains(*profileId))
        return;
    const QList<Group> visible = container().read(visibleGroupsStateProvider).value();
    // The request is kept while no group is visible, so a later refresh can still fulfil it.
    if (visible.isEmpty())
        return;
    unfoldFirstGroupIds_.remove(*profileId);
    // Writes to the current profile, so `profileId` must be the current one; updateGroups checks
    // this before calling.
    updateCurrentUnfoldSet(container().read(unfoldSetProvider).inserted(visible.first().name()));
}

// ----------------------------------------------------------- local proxies

QCoro::Task<void> ProxiesAction::addToLocalProxies(QString proxyName) {
    auto asking = coreFacade().getProxyDefinition(proxyName);
    const std::optional<Json> definition = co_await asking;
    if (!definition)
        throw MessageException(currentAppLocalizations().customIssueMissingProxies(proxyName));
    auto readingProxies = database().customProxiesDao().query().get();
    QList<CustomProxy> kept = co_await readingProxies;
    auto readingGroups = database().proxyGroupsDao().names().get();
    const QStringList groupNames = co_await readingGroups;
    // Proxies without an order key count as empty and come first; equal keys keep the order in
    // which the database returned them.
    std::stable_sort(kept.begin(), kept.end(), [](const CustomProxy &a, const CustomProxy &b) {
        return a.order().value_or(QString()) < b.order().value_or(QString());
    });
    QList<Json> existing;
    std::optional<QString> lastOrder;
    for (const CustomProxy &proxy : std::as_const(kept)) {
        existing.append(proxy.definition());
        // After the sort, the last non-empty key seen is the highest one, and the new proxy goes
        // behind it.
        if (proxy.order() && !proxy.order()->isEmpty())
            lastOrder = proxy.order();
    }
    const ProxyAdoption adoption =
        importProxy(*definition, existing, QSet<QString>(groupNames.begin(), groupNames.end()));
    // Nothing to add means that the proxy is already kept; the user is told under which name.
    if (!adoption.added) {
        dialogs().showNotifier(currentAppLocalizations().alreadyInLocalProxies(adoption.name), MessageLevel::info);
        co_return;
    }
    // The open upper end puts the key after the last one. With no keys stored, both ends are open.
    const QString orderKey = indexing().generateKeyBetween(lastOrder, std::nullopt);
    auto inserting = database().customProxiesDao().order(
        orderKey, CustomProxy({.id = snowflake().id(), .definition = *adoption.added}));
    co_await inserting;
    dialogs().showNotifier(currentAppLocalizations().addedToLocalProxies(adoption.name), MessageLevel::info);
}

// --------------------------------------------------------------- providers

void ProxiesAction::putFreshProvider(const QString &name, const std::optional<ExternalProvider> &fresh) {
    // A missing answer or one for another name leaves the stored provider as it is.
    if (fresh && fresh->name() == name)
        container().controller(providersProvider)->setProvider(fresh);
}

// Returns the core's error text, or an empty string on success. The provider is read back only
// after an accepted load, so a refusal leaves the shown entry unchanged.
QCoro::Task<QString> ProxiesAction::sideLoadExternalProvider(ExternalProvider provider, QString content) {
    const UpdatingMark mark(container(), QStringLiteral("provider_") + provider.name(), true);
    auto loading = coreFacade().sideLoadExternalProvider(provider.name(), provider.path().value_or(QString()),
                                                         provider.type(), content);
    const QString error = co_await loading;
    if (!error.isEmpty())
        co_return error;
    auto fetching = coreFacade().getExternalProvider(provider.name());
    const std::optional<ExternalProvider> fresh = co_await fetching;
    putFreshProvider(provider.name(), fresh);
    co_return QString();
}

QCoro::Task<QString> ProxiesAction::updateProvider(ExternalProvider provider, bool showLoading) {
    // Without `showLoading` no mark is taken, and the update runs unseen.
    const UpdatingMark mark(container(), QStringLiteral("provider_") + provider.name(), showLoading);
    // The application's own remote rule sets are downloaded and compiled by
    // the application; a changed one is stored and re-applied there, an
    // unchanged one is reloaded by the core below.
    const std::shared_ptr<ClashProvidersAction> own = container().controller(clashProvidersActionProvider);
    auto finding = own->remoteProviderOf(provider);
    const std::optional<ClashProvider> stored = co_await finding;
    if (stored) {
        auto syncing = own->syncRemote(*stored);
        const bool unchanged = co_await syncing;
        // A changed rule set has been dealt with by syncRemote, so the core is not asked to update
        // it again.
        if (!unchanged)
            co_return QString();
    }
    auto updating = coreFacade().updateExternalProvider(provider.name());
    const QString error = co_await updating;
    if (!error.isEmpty())
        co_return error;
    auto fetching = coreFacade().getExternalProvider(provider.name());
    const std::optional<ExternalProvider> fresh = co_await fetching;
    putFreshProvider(provider.name(), fresh);
    co_return QString();
}

} // namespace veltrin
