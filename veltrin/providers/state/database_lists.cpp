/*
 * Holds the application's database-backed lists in memory and keeps the two in step. Watched
 * queries and reads feed the lists, while an edit builds the next list first and passes it on
 * together with a deferred write to an optimistic helper. Profiles carries its own form of this: a
 * stamp marks list versions, and a queue lets one profile write run at a time. Renames reach
 * across tables, so a renamed provider, group or proxy goes through that queue as one transaction
 * that also adjusts the custom profiles. Order is kept in two ways: as the position number for
 * profiles, scripts, rule providers and icon sets, and as a key between two neighbours for rules,
 * groups and custom proxies.
 */
#include "veltrin/providers/state/database_lists.h"

#include "veltrin/common/collection_ext.h"
#include "veltrin/common/indexing.h"
#include "veltrin/database/cache_daos.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/profiles/references.h"

#include <algorithm>

namespace veltrin {

// The list cells, declared in the header; defined here once, so that their
// nodes and notifiers are built in this file only.
const NotifierCell<ProfilesStream> profilesStreamProvider = notifierCell<ProfilesStream>("profilesStream");
const NotifierCell<Profiles> profilesProvider = notifierCell<Profiles>("profiles", {.keepAlive = true});
const NotifierCell<Scripts> scriptsProvider = notifierCell<Scripts>("scripts");
const NotifierCell<ClashProviders> clashProvidersProvider = notifierCell<ClashProviders>("clashProviders");
const NotifierCell<IconSets> iconSetsProvider = notifierCell<IconSets>("iconSets", {.keepAlive = true});
const NotifierCell<GlobalRules> globalRulesProvider = notifierCell<GlobalRules>("globalRules");
// A family has one cell per profile id, and the id reaches the notifier through its constructor.
// Lists that do not depend on a profile are plain cells.
const CellFamily<qint64, NotifierCell<ProfileRules>> profileRulesProvider =
    notifierFamily<ProfileRules, qint64>("profileRules");
const CellFamily<qint64, NotifierCell<ProfileDisabledRuleIds>> profileDisabledRuleIdsProvider =
    notifierFamily<ProfileDisabledRuleIds, qint64>("profileDisabledRuleIds");
const CellFamily<qint64, NotifierCell<ProxyGroups>> proxyGroupsProvider =
    notifierFamily<ProxyGroups, qint64>("proxyGroupsProvider");
const NotifierCell<CustomProxies> customProxiesProvider = notifierCell<CustomProxies>("customProxiesProvider");
const CellFamily<qint64, NotifierCell<ProxyDialers>> proxyDialersProvider =
    notifierFamily<ProxyDialers, qint64>("proxyDialersProvider");
const NotifierCell<CustomGroupNames> customGroupNamesProvider =
    notifierCell<CustomGroupNames>("customGroupNamesProvider");
const CellFamily<qint64, NotifierCell<ProfileGroupsCount>> profileGroupsCountProvider =
    notifierFamily<ProfileGroupsCount, qint64>("profileGroupsCountProvider");

// The profile id is set once here. The write closures below copy it into a local first, so that
// they do not need the notifier itself when they run.
ProfileRules::ProfileRules(qint64 profileId) : profileId_(profileId) {}
ProfileDisabledRuleIds::ProfileDisabledRuleIds(qint64 profileId) : profileId_(profileId) {}
ProxyGroups::ProxyGroups(qint64 profileId) : profileId_(profileId) {}
ProxyDialers::ProxyDialers(qint64 profileId) : profileId_(profileId) {}
ProfileGroupsCount::ProfileGroupsCount(qint64 profileId) : profileId_(profileId) {}

namespace {

// Gives the queue of Profiles a first predecessor that is already done, so that the first write in
// the queue has nothing to wait for.
QFuture<void> finishedFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Puts `item` in place of the item with its id, or appends it.
template <typename T> QList<T> replacedOrAppended(const QList<T> &list, const T &item) {
    QList<T> next = list;
    for (T &existing : next) {
        if (existing.id() == item.id()) {
            existing = item;
            return next;
        }
    }
    next.append(item);
    return next;
}

// Moves one item and renumbers `order` by position; gives the items whose
// order changed (the rows to write) beside the new list.
template <typename T>
std::pair<QList<T>, QList<T>> reorderedByPosition(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex) {
    QList<T> next = copyAndReorder(list, oldIndex, newIndex);
    QList<T> changed;
    for (qsizetype i = 0; i < next.size(); ++i) {
        // A missing order never equals a position, so such an item is numbered and written too.
        // With orders 0, 1, 2, 3, moving the item at 1 to 2 changes two rows, and the items at 0
        // and 3 are skipped here.
        if (next[i].order() == std::optional<qint64>(i))
            continue;
        next[i] = next[i].copyWith({.order = std::optional<qint64>(i)});
        changed.append(next[i]);
    }
    return {next, changed};
}

// An unknown id gives nullopt, which callers use to tell an insert from a replacement or to leave
// without a write.
template <typename T> std::optional<qsizetype> indexOfId(const QList<T> &list, qint64 id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id() == id)
            return i;
    }
    return std::nullopt;
}

// Runs the edit stored under a profile's id and copies the other profiles unchanged. The order of
// the list stays the same, and edits for ids that are not in the list have no effect here.
QList<Profile> applyEdits(const QList<Profile> &profiles, const ProfileEdits &edits) {
    QList<Profile> next;
    next.reserve(profiles.size());
    for (const Profile &profile : profiles) {
        const auto found = edits.constFind(profile.id());
        next.append(found == edits.constEnd() ? profile : (*found)(profile));
    }
    return next;
}

// Nothing touches the database until the returned function is called. It owns a copy of the item,
// so it may run long after the caller has returned.
template <typename Row, typename T> DatabaseWrite upsertRow(T item) {
    return [item]() -> QCoro::Task<void> {
        return database().run([row = toCompanion(item)](DbConnection &c) { TableInfoExt<Row>::put(c, row); });
    };
}

// The write that deletes the row `id` of one of the id-keyed tables.
template <typename Row> DatabaseWrite deleteRowById(qint64 id) {
    return [id]() -> QCoro::Task<void> {
        return database().run(
            [id](DbConnection &c) { TableInfoExt<Row>::remove(c, idIn(QStringLiteral("id"), {id})); });
    };
}

// Works on its own copy of the list; an id that is not there gives the list back unchanged.
template <typename T> QList<T> withoutId(QList<T> items, qint64 id) {
    items.removeIf([id](const T &item) { return item.id() == id; });
    return items;
}

// A move within a positioned list: the new list, and the write that stores
// the rows whose position changed through `putAll`.
template <typename T, typename PutAll>
std::pair<QList<T>, DatabaseWrite> movedByPosition(const QList<T> &items, qsizetype oldIndex, qsizetype newIndex,
                                                   PutAll putAll) {
    const auto [next, changed] = reorderedByPosition(items, oldIndex, newIndex);
    // The rows are built now, from the positions of this very move, and the write carries them by
    // value. Later changes to the list do not alter what this write stores.
    QList<decltype(toCompanion(std::declval<T>()))> rows;
    for (const T &item : changed)
        rows.append(toCompanion(item));
    return {next, [rows, putAll]() -> QCoro::Task<void> { return putAll(rows); }};
}

} // namespace

// ------------------------------------------------------------------ stream

DatabaseSubscription ProfilesStream::watch(std::function<void(QList<Profile>)> onData,
                                           std::function<void(std::exception_ptr)> onError) {
    return database().profilesDao().query().watch(std::move(onData), std::move(onError));
}

// ---------------------------------------------------------------- profiles

QList<Profile> Profiles::build() {
    // A tail that is already set is kept, so that a build that runs again cannot let new writes
    // overtake those still in the queue.
    if (!tail_.isValid())
        tail_ = finishedFuture();
    std::weak_ptr<Profiles> weak = weak_from_this();
    // Later lists from the database arrive through this listener. One that admit() refuses is
    // dropped, which keeps a database result from replacing the list at the wrong moment. The
    // listener holds only a weak pointer, so it does not keep the notifier alive.
    ref().listen(profilesStreamProvider,
                 [weak](const std::optional<AsyncValue<QList<Profile>>> &, const AsyncValue<QList<Profile>> &next) {
                     auto self = weak.lock();
                     if (!self || !self->mounted() || !self->writes().admit())
                         return;
                     self->setList(next.valueOrNull().value_or(QList<Profile>()));
                 });
    // Takes the value the stream has at this moment; the listener above covers what follows. Until
    // the stream has data, the list is empty.
    return ref().read(profilesStreamProvider).valueOrNull().value_or(QList<Profile>());
}

// Made on first use, because weak_from_this() gives an empty pointer while the object is still
// being constructed. The callback must stay weak: this object owns writes_, and a strong pointer
// back would keep both alive for good.
Writes &Profiles::writes() {
    if (!writes_) {
        std::weak_ptr<Profiles> weak = weak_from_this();
        writes_ = std::make_shared<Writes>([weak] {
            if (auto self = weak.lock())
                self->reread();
        });
    }
    return *writes_;
}

// Replaces the list and gives it a new stamp. Change the list through this method and not through
// setState alone, since the optimistic code tells from the stamp whether the list was touched in
// the meantime. The stamp goes up first, so code that reacts to the new state already finds the
// new number.
void Profiles::setList(QList<Profile> next) {
    ++stamp_;
    setState(std::move(next));
}

// Fetches the profiles from the database once more and shows them if they are still welcome. No
// caller waits for the result, so a failure is reported here and the present list stays.
void Profiles::reread() {
    std::weak_ptr<Profiles> weak = weak_from_this();
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine's frame while captures live in the closure, which is gone after
    // this statement. The task starts at once and goes on after its Task object is dropped.
    [](std::weak_ptr<Profiles> weak) -> QCoro::Task<void> {
        std::optional<QList<Profile>> result;
        try {
            QCoro::Task<QList<Profile>> reading = database().profilesDao().query().get();
            result.emplace(co_await reading);
        } catch (...) {
            reportReread(std::current_exception());
            co_return;
        }
        // The notifier may have gone away or taken new edits during the read, so both are checked
        // after the wait and not before it.
        auto self = weak.lock();
        if (self && self->mounted() && self->writes().admit())
            self->setList(std::move(*result));
    }(weak);
}

// Shows the new list, runs the write, and returns a task through which the caller sees the
// outcome. The operation holds a strong pointer, so the notifier lives until the write has ended,
// and it reads the list to start from when it runs, not when this method is called.
QCoro::Task<void> Profiles::optimisticAsync(QList<Profile> next, DatabaseWrite write) {
    auto self = shared_from_this();
    // This and the next function let the helper detect other edits: apply returns the stamp its
    // list was given, and current returns the stamp of today. If apply gave 7 and current still
    // says 7, nobody has changed the list since; 8 means that a newer edit must not be
    // overwritten. The value 0 stands for a cell that is gone.
    std::function<quint64()> current = [weak = std::weak_ptr(self)]() -> quint64 {
        auto cell = weak.lock();
        return cell ? cell->stamp_ : 0;
    };
    std::function<quint64(QList<Profile>)> apply = [weak = std::weak_ptr(self)](QList<Profile> list) -> quint64 {
        auto cell = weak.lock();
        if (!cell || !cell->mounted())
            return 0;
        cell->setList(std::move(list));
        return cell->stamp_;
    };
    DatabaseWrite operation = [self, next = std::move(next), current, apply, write]() -> QCoro::Task<void> {
        return persistOptimistically<QList<Profile>>(self->state(), next, current, apply, write);
    };
    return writes().track(std::move(operation));
}

// For callers that do not wait: the task is handed to a helper that reports a failure, so nothing
// is thrown at the caller later.
void Profiles::optimistic(QList<Profile> next, DatabaseWrite write) {
    detail::reportingOptimisticFailure(optimisticAsync(std::move(next), std::move(write)));
}

// Queues an action behind the ones queued before it. Each call takes the present tail as its
// predecessor and leaves its own future as the new tail, so with calls A, B, C, B waits for A and
// C for B. An action must not wait for another serial() call on the same list: that call would
// wait for the action itself, and neither would end.
QCoro::Task<void> Profiles::serial(DatabaseWrite action) {
    if (!tail_.isValid())
        tail_ = finishedFuture();
    QFuture<void> previous = tail_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The tail has to be replaced before serialRun starts. The task begins running inside that
    // call, and an action that queues more work must already find this entry as the tail.
    tail_ = done->future();
    return serialRun(previous, std::move(action), done);
}

// Runs one entry of the queue. The arguments are taken by value, so they live in the coroutine's
// frame for as long as it waits.
QCoro::Task<void> Profiles::serialRun(QFuture<void> previous, DatabaseWrite action,
                                      std::shared_ptr<QPromise<void>> done) {
    if (!previous.isFinished())
        co_await previous;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = action();
        co_await running;
    } catch (...) {
        // The error is held back until done is finished. Thrown straight away, it would skip that
        // step and leave the next entry waiting; rethrown afterwards, it still reaches the caller
        // of this action.
        failure = std::current_exception();
    }
    // A failed action never stops the queue.
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
}

// Writes what the list holds now, not what it held when the edit was made. If a profile gets a new
// label and then a new order while both writes wait, the first write stores both changes and the
// second stores the same row again, so an older version cannot end up last. With transaction set,
// several rows are stored together or not at all.
QCoro::Task<void> Profiles::putLatest(QList<qint64> ids, bool transaction) {
    // The newest state of each named profile when the write starts; a
    // profile deleted meanwhile is skipped.
    QList<ProfilesCompanion> rows;
    const QList<Profile> current = mounted() ? state() : QList<Profile>();
    for (qint64 id : ids) {
        if (const std::optional<Profile> profile = getProfile(current, id))
            rows.append(toCompanion(*profile));
    }
    auto writeRows = [rows](DbConnection &c) {
        for (const ProfilesCompanion &row : rows)
            TableInfoExt<RawProfile>::put(c, row);
    };
    return transaction ? database().transaction(writeRows) : database().run(writeRows);
}

Profile Profiles::labeled(const Profile &profile) const { return optimizeLabel(state(), profile); }

// The transform runs once, here, on the profile in the list. An unknown id, or a result equal to
// the old profile, ends the call with no new list and no write.
void Profiles::updateProfile(qint64 id, ProfileTransform transform) {
    const QList<Profile> current = state();
    const std::optional<qsizetype> at = indexOfId(current, id);
    if (!at)
        return;
    const Profile changed = transform(current[*at]);
    if (changed == current[*at])
        return;
    QList<Profile> next = current;
    next[*at] = changed;
    std::weak_ptr<Profiles> weak = weak_from_this();
    // The write has two layers. The outer function only takes a place in the queue, and the inner
    // one runs when its turn comes and picks up the row then. Both look up the notifier through a
    // weak pointer, and do nothing when it is gone.
    optimistic(next, [weak, id]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        return self->serial([weak, id]() -> QCoro::Task<void> {
            auto cell = weak.lock();
            return cell ? cell->putLatest({id}, false) : queries::finished();
        });
    });
}

// Adds or replaces a profile. When the label of a profile that is not custom changes, the custom
// profiles that refer to it by that label are changed along with it, in the list and in the
// database.
void Profiles::put(Profile profile) {
    const QList<Profile> current = state();
    const Profile labelled = labeled(profile);
    // Stays empty for a profile that is not in the list yet, so it also serves below as the sign
    // that this is an insert.
    std::optional<QString> oldLabel;
    if (const std::optional<Profile> existing = getProfile(current, labelled.id()))
        oldLabel = existing->realLabel();
    QList<Profile> next;
    if (!oldLabel) {
        next = current;
        // A new profile goes in front of the first one that does not sort before it, and at the
        // end if there is none. This keeps a sorted list sorted, and among equals the new profile
        // comes first.
        const auto at = std::find_if(next.begin(), next.end(),
                                     [&](const Profile &p) { return ProfilesDao::compare(p, labelled) >= 0; });
        next.insert(at - next.begin(), labelled);
    } else {
        next = copyAndPut(current, labelled, [&](const Profile &p) { return p.id() == labelled.id(); });
    }
    std::weak_ptr<Profiles> weak = weak_from_this();
    // Custom profiles are left out because it is the label of the other types that serves as a
    // provider name in custom profiles. A new profile has no old label, and so nothing can refer
    // to it.
    if (labelled.type() != ProfileType::custom && oldLabel && *oldLabel != labelled.realLabel()) {
        const QString newLabel = labelled.realLabel();
        const QString previousLabel = *oldLabel;
        RenameMap renames;
        renames.set(previousLabel, newLabel);
        QList<qint64> ids;
        // The loop walks over a copy, because next is replaced inside it whenever a custom profile
        // changes.
        for (const Profile &p : QList<Profile>(next)) {
            if (p.type() != ProfileType::custom)
                continue;
            // Renaming "Home" to "Work" changes the overrides that name "Home"; a profile that
            // comes out equal is neither replaced nor written.
            const Profile renamed = p.copyWith({.overrides = renamedProxyProviders(p.overrides(), renames)});
            if (renamed == p)
                continue;
            next = copyAndPut(next, renamed, [&](const Profile &q) { return q.id() == renamed.id(); });
            ids.append(renamed.id());
        }
        ids.append(labelled.id());
        optimistic(next, [weak, ids, newLabel, previousLabel]() -> QCoro::Task<void> {
            auto self = weak.lock();
            if (!self)
                return queries::finished();
            return self->serial([weak, ids, newLabel, previousLabel]() -> QCoro::Task<void> {
                auto cell = weak.lock();
                QList<ProfilesCompanion> rows;
                // As in putLatest, the rows come from the list at the time of the write, and ids
                // that have left the list since are skipped.
                const QList<Profile> latest = cell && cell->mounted() ? cell->state() : QList<Profile>();
                for (qint64 id : ids) {
                    if (const std::optional<Profile> p = getProfile(latest, id))
                        rows.append(toCompanion(*p));
                }
                // The groups that use the old label and the profile records change in one
                // transaction, so the database never holds one side of the rename without the
                // other. The ids of the custom profiles are read inside it, from the database and
                // not from the list.
                return database().transaction([rows, newLabel, previousLabel](DbConnection &c) {
                    ProxyGroupsDao::renameUseOn(c, ProfilesDao::customIdsOn(c), newLabel, previousLabel);
                    for (const ProfilesCompanion &row : rows)
                        TableInfoExt<RawProfile>::put(c, row);
                });
            });
        });
        return;
    }
    const qint64 id = labelled.id();
    optimistic(next, [weak, id]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        return self->serial([weak, id]() -> QCoro::Task<void> {
            auto cell = weak.lock();
            return cell ? cell->putLatest({id}, false) : queries::finished();
        });
    });
}

// Takes the whole list in its new order and numbers it by position. Given B, A, C with the orders
// 1, 0, 2, B becomes 0 and A becomes 1, while C already fits and is not written. The changed rows
// are stored in one transaction, since half of a renumbering would leave two profiles with the
// same order.
void Profiles::reorder(QList<Profile> list) {
    QList<Profile> next = list;
    QList<qint64> ids;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].order() == std::optional<qint64>(i))
            continue;
        next[i] = next[i].copyWith({.order = std::optional<qint64>(i)});
        ids.append(next[i].id());
    }
    std::weak_ptr<Profiles> weak = weak_from_this();
    optimistic(next, [weak, ids]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        return self->serial([weak, ids]() -> QCoro::Task<void> {
            auto cell = weak.lock();
            return cell ? cell->putLatest(ids, true) : queries::finished();
        });
    });
}

// Returns the task, unlike the other edits of this list, so the caller can wait until the profile
// is gone and sees a failure. The delete waits its turn in the queue, behind writes that were
// queued earlier and could otherwise put the row back.
QCoro::Task<void> Profiles::del(qint64 id) {
    QList<Profile> next = state();
    next.removeIf([id](const Profile &p) { return p.id() == id; });
    std::weak_ptr<Profiles> weak = weak_from_this();
    return optimisticAsync(next, [weak, id]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        return self->serial([id]() -> QCoro::Task<void> {
            // Turns the task that yields a number into one that yields nothing, as the queue
            // expects. An error still passes through.
            return [](qint64 id) -> QCoro::Task<void> {
                QCoro::Task<qint64> deleting = database().deleteProfile(id);
                co_await deleting;
            }(id);
        });
    });
}

// Queues a change that spans other tables and the custom profiles. Nothing is shown in advance
// here: the profile list changes only after the commit, so there is nothing to take back if the
// transaction fails.
QCoro::Task<void> Profiles::rewriteCustom(CustomRewrite rewrite) {
    std::weak_ptr<Profiles> weak = weak_from_this();
    DatabaseWrite operation = [weak, rewrite]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        return self->serial([weak, rewrite]() -> QCoro::Task<void> { return rewriteRun(weak, rewrite); });
    };
    return writes().track(std::move(operation));
}

QCoro::Task<void> Profiles::rewriteRun(std::weak_ptr<Profiles> weak, CustomRewrite rewrite) {
    // Taken when the turn in the queue comes, so it includes edits made while this change was
    // waiting.
    QList<Profile> snapshot;
    if (auto self = weak.lock(); self && self->mounted())
        snapshot = self->state();
    // The caller's changes, the changed profiles of the list and the named
    // profiles the list does not hold, in one transaction.
    QCoro::Task<ProfileEdits> writing = database().transaction([rewrite, snapshot](DbConnection &c) {
        // The caller's own table writes happen first, on the same connection, and the edits for
        // the profiles come out of them. An exception here or below undoes them all.
        const ProfileEdits edits = rewrite(c);
        QSet<qint64> listed;
        for (const Profile &before : snapshot) {
            listed.insert(before.id());
            const auto found = edits.constFind(before.id());
            if (found == edits.constEnd())
                continue;
            // The edit is applied to the profile from the list and not to the stored row, because
            // the list may already hold optimistic changes that the row lacks. A profile that the
            // edit leaves equal is not written.
            const Profile after = (*found)(before);
            if (!(after == before))
                TableInfoExt<RawProfile>::put(c, toCompanion(after));
        }
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
            if (listed.contains(it.key()))
                continue;
            // A profile missing from the list is read inside the transaction, so the edit starts
            // from its present row. An id with no row is skipped.
            const std::optional<Profile> stored = ProfilesDao::getOn(c, it.key());
            if (!stored)
                continue;
            const Profile after = it.value()(*stored);
            if (!(after == *stored))
                TableInfoExt<RawProfile>::put(c, toCompanion(after));
        }
        return edits;
    });
    const ProfileEdits edits = co_await writing;
    // Committed: the list takes the same changes over its newest state.
    auto self = weak.lock();
    // The edits run a second time here, on the list as it is after the wait. A transform must
    // therefore depend only on the profile it is given and must not touch the database. Without
    // edits, the list and its stamp stay as they are.
    if (self && self->mounted() && !edits.isEmpty())
        self->setList(applyEdits(self->state(), edits));
}

// ------------------------------------------- scripts, rule providers, icons

DatabaseSubscription Scripts::watchList(std::function<void(QList<Script>)> onData,
                                        std::function<void(std::exception_ptr)> onError) {
    return database().scriptsDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Script>> Scripts::readList() { return database().scriptsDao().query().get(); }

void Scripts::put(Script script) { optimistic(replacedOrAppended(list(), script), upsertRow<RawScript>(script)); }

void Scripts::del(qint64 id) {
    const QList<Script> current = list();
    // An id that is not in the list ends the call, with no new list and no write.
    if (!indexOfId(current, id))
        return;
    const QList<Script> next = withoutId(current, id);
    optimistic(next, deleteRowById<RawScript>(id));
}

// Scripts are ordered by position, so a move may renumber each script between the two places; only
// those rows are written.
void Scripts::order(qsizetype oldIndex, qsizetype newIndex) {
    auto [next, write] = movedByPosition(
        list(), oldIndex, newIndex, [](QList<ScriptsCompanion> rows) { return database().scriptsDao().putAll(rows); });
    optimistic(next, write);
}

DatabaseSubscription ClashProviders::watchList(std::function<void(QList<ClashProvider>)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    return database().clashProvidersDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<ClashProvider>> ClashProviders::readList() { return database().clashProvidersDao().query().get(); }

// Stores a rule provider. Rules and custom profiles refer to it by label, so a new label takes the
// longer path below, which renames those references in the same transaction as the row.
void ClashProviders::put(ClashProvider provider) {
    const QList<ClashProvider> current = list();
    const std::optional<qsizetype> at = indexOfId(current, provider.id());
    const QList<ClashProvider> next = replacedOrAppended(current, provider);
    // The test for a new provider has to come first, since there is no old label to look up in
    // that case.
    if (!at || current[*at].label() == provider.label()) {
        optimistic(next, upsertRow<RawClashProvider>(provider));
        return;
    }
    const QString oldLabel = current[*at].label();
    const QString newLabel = provider.label();
    const ClashProvidersCompanion row = toCompanion(provider);
    std::weak_ptr<OptimisticMixin> weak = weak_from_this();
    optimistic(next, [weak, oldLabel, newLabel, row]() -> QCoro::Task<void> {
        auto self = weak.lock();
        // The profile list is looked up when the write runs, not when the edit is made, and only
        // while this cell is mounted, because the lookup goes through its ref.
        std::shared_ptr<Profiles> profiles =
            self && self->mounted() ? self->ref().container().controller(profilesProvider) : nullptr;
        // Both paths below run this same function, so it does its work on the connection it is
        // given and only returns the profile edits. It renames the label in the rules, then stores
        // the provider, then prepares one edit for each custom profile. Profiles that do not use
        // the label come out of their edit unchanged.
        CustomRewrite rewrite = [oldLabel, newLabel, row](DbConnection &c) {
            const QList<qint64> ids = ProfilesDao::customIdsOn(c);
            RulesDao::renameRuleProviderOn(c, ids, newLabel, oldLabel);
            TableInfoExt<RawClashProvider>::put(c, row);
            RenameMap renames;
            renames.set(oldLabel, newLabel);
            ProfileEdits edits;
            for (qint64 id : ids) {
                edits.insert(id, [renames](const Profile &p) {
                    return p.copyWith({.overrides = renamedRuleSets(p.overrides(), renames)});
                });
            }
            return edits;
        };
        if (!profiles) {
            // The cell is gone: the change still lands, in one transaction.
            return [](CustomRewrite rewrite) -> QCoro::Task<void> {
                QCoro::Task<void> writing = database().transaction([rewrite](DbConnection &c) {
                    const ProfileEdits edits = rewrite(c);
                    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
                        if (const std::optional<Profile> stored = ProfilesDao::getOn(c, it.key()))
                            TableInfoExt<RawProfile>::put(c, toCompanion(it.value()(*stored)));
                    }
                });
                co_await writing;
            }(rewrite);
        }
        // Through the queue, the rename waits for profile writes that were queued earlier, and the
        // list shows the new overrides after the commit.
        return profiles->rewriteCustom(rewrite);
    });
}

void ClashProviders::del(qint64 id) {
    const QList<ClashProvider> current = list();
    if (!indexOfId(current, id))
        return;
    const QList<ClashProvider> next = withoutId(current, id);
    optimistic(next, deleteRowById<RawClashProvider>(id));
}

void ClashProviders::order(qsizetype oldIndex, qsizetype newIndex) {
    auto [next, write] = movedByPosition(list(), oldIndex, newIndex, [](QList<ClashProvidersCompanion> rows) {
        return database().clashProvidersDao().putAll(rows);
    });
    optimistic(next, write);
}

DatabaseSubscription IconSets::watchList(std::function<void(QList<IconSet>)> onData,
                                         std::function<void(std::exception_ptr)> onError) {
    return database().iconSetsDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<IconSet>> IconSets::readList() { return database().iconSetsDao().query().get(); }

void IconSets::put(IconSet set) { optimistic(replacedOrAppended(list(), set), upsertRow<RawIconSet>(set)); }

// The delete is sent even when the list does not hold the id; it then matches whatever the table
// has under that id.
void IconSets::del(qint64 id) {
    const QList<IconSet> next = withoutId(list(), id);
    optimistic(next, deleteRowById<RawIconSet>(id));
}

void IconSets::order(qsizetype oldIndex, qsizetype newIndex) {
    auto [next, write] = movedByPosition(list(), oldIndex, newIndex, [](QList<IconSetsCompanion> rows) {
        return database().iconSetsDao().putAll(rows);
    });
    optimistic(next, write);
}

// ------------------------------------------------------------------- rules

namespace {

// An empty order counts as none, so that an empty text is never passed to the key generator as a
// bound.
Indexing::Key ruleKey(const Rule &rule) {
    if (rule.order() && !rule.order()->isEmpty())
        return rule.order();
    return std::nullopt;
}

// The upper bound for keys that are to sort above the whole list. Nullopt, for an empty list or a
// first rule with no key, means that there is no bound.
Indexing::Key firstRuleKey(const QList<Rule> &rules) { return rules.isEmpty() ? std::nullopt : ruleKey(rules.first()); }

// Stores all the rules or none of them, each row with the same owner, which may be absent. A list
// with only some of its new rules would differ from what is shown.
DatabaseWrite putRulesInOneTransaction(QList<Rule> rules, std::optional<qint64> ownerId) {
    return [rules, ownerId]() -> QCoro::Task<void> {
        QList<RulesCompanion> rows;
        for (const Rule &rule : rules)
            rows.append(toCompanion(rule, ownerId));
        return database().transaction([rows](DbConnection &c) {
            for (const RulesCompanion &row : rows)
                TableInfoExt<RawRule>::put(c, row);
        });
    };
}

// Fits the writes that return a number into the form that the optimistic helper takes. The number
// is dropped, but an error still reaches the helper.
QCoro::Task<void> discardCount(QCoro::Task<qint64> task) { co_await task; }

} // namespace

// A rule that brings a key keeps it, and one without gets a key worked out from that of the first
// rule. The key is settled before the list is built, so the list and the stored row agree.
void RuleListMixin::put(Rule rule) {
    const QList<Rule> current = list();
    const Rule keyed = ruleKey(rule) ? rule : rule.autoOrder(firstRuleKey(current));
    const QList<Rule> next = copyAndPut(current, keyed, [&](const Rule &r) { return r.id() == keyed.id(); });
    const std::optional<qint64> owner = ownerId();
    optimistic(next, [keyed, owner]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().putRule(keyed, owner));
    });
}

// Puts the rules above the present ones, in the order given: X and Y added to A, B give X, Y, A,
// B. The new keys all lie before the key of A, so A and B keep theirs and only X and Y are
// written. An empty list does nothing.
void RuleListMixin::putAll(QList<Rule> rules) {
    if (rules.isEmpty())
        return;
    const QList<Rule> current = list();
    const QList<QString> keys =
        indexing().generateNKeysBetween(std::nullopt, firstRuleKey(current), static_cast<int>(rules.size()));
    QList<Rule> keyed;
    for (qsizetype i = 0; i < rules.size(); ++i)
        keyed.append(rules[i].copyWith({.order = keys[i]}));
    optimistic(keyed + current, putRulesInOneTransaction(keyed, ownerId()));
}

void RuleListMixin::delAll(QList<qint64> ids) {
    QList<Rule> next = list();
    next.removeIf([&](const Rule &r) { return ids.contains(r.id()); });
    optimistic(next, [ids]() -> QCoro::Task<void> { return database().rulesDao().delRules(ids); });
}

// Gives only the moved rule a new key, so a move writes one row however long the list is. newIndex
// is the place the rule has after the move and must lie within the list.
void RuleListMixin::order(qsizetype oldIndex, qsizetype newIndex) {
    QList<Rule> next = copyAndReorder(list(), oldIndex, newIndex);
    // The neighbours are read after the move. Moving A from 0 to 2 in A, B, C, D gives B, C, A, D,
    // so the new key lies between those of C and D. At either end of the list, that side has no
    // bound.
    const Indexing::Key before = newIndex > 0 ? ruleKey(next[newIndex - 1]) : std::nullopt;
    const Indexing::Key after = newIndex + 1 < next.size() ? ruleKey(next[newIndex + 1]) : std::nullopt;
    const QString key = indexing().generateKeyBetween(before, after);
    next[newIndex] = next[newIndex].copyWith({.order = key});
    const qint64 id = next[newIndex].id();
    optimistic(next, [key, id]() -> QCoro::Task<void> { return discardCount(database().rulesDao().order(key, id)); });
}

DatabaseSubscription GlobalRules::watchList(std::function<void(QList<Rule>)> onData,
                                            std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryGlobalRules().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Rule>> GlobalRules::readList() { return database().rulesDao().queryGlobalRules().get(); }

DatabaseSubscription ProfileRules::watchList(std::function<void(QList<Rule>)> onData,
                                             std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryProfileRules(profileId_).watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Rule>> ProfileRules::readList() { return database().rulesDao().queryProfileRules(profileId_).get(); }

// The map is keyed by the id of the rule that a copy shall follow. Entries whose id is not in the
// list are ignored, and if none is left, nothing is shown or written.
void ProfileRules::insertAfterEach(QMap<qint64, Rule> copies) {
    const QList<Rule> current = list();
    QList<Rule> next;
    QList<Rule> inserted;
    for (qsizetype i = 0; i < current.size(); ++i) {
        next.append(current[i]);
        const auto found = copies.constFind(current[i].id());
        if (found == copies.constEnd())
            continue;
        // Both bounds come from the old list. For A and B, each with a copy, the copy of A lies
        // between A and B and the copy of B lies after B, so the keys follow the shown order A,
        // A', B, B' and the old rows stay untouched.
        const Indexing::Key following = i + 1 < current.size() ? ruleKey(current[i + 1]) : std::nullopt;
        const Rule copy = found->copyWith({.order = indexing().generateKeyBetween(ruleKey(current[i]), following)});
        next.append(copy);
        inserted.append(copy);
    }
    if (inserted.isEmpty())
        return;
    optimistic(next, putRulesInOneTransaction(inserted, profileId_));
}

// Gives all rules fresh keys by their place in the list, whatever keys they brought, and the
// database write gets the same keyed rules that are shown.
void ProfileRules::setAll(QList<Rule> rules) {
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(rules.size()));
    QList<Rule> next;
    for (qsizetype i = 0; i < rules.size(); ++i)
        next.append(rules[i].copyWith({.order = keys[i]}));
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, next]() -> QCoro::Task<void> {
        return runBatch(database(), [profileId, next](Batch &batch) {
            database().rulesDao().setProfileRulesWithBatch(profileId, batch, next);
        });
    });
}

DatabaseSubscription ProfileDisabledRuleIds::watchList(std::function<void(QList<qint64>)> onData,
                                                       std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryDisabledRuleIds(profileId_).watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<qint64>> ProfileDisabledRuleIds::readList() {
    return database().rulesDao().queryDisabledRuleIds(profileId_).get();
}

// A newly disabled id goes to the front, and one already listed keeps its place, so the list holds
// no id twice through this call. The write is sent in both cases.
void ProfileDisabledRuleIds::put(qint64 ruleId) {
    QList<qint64> next = list();
    if (!next.contains(ruleId))
        next.prepend(ruleId);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, ruleId]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().putDisabled(profileId, ruleId));
    });
}

void ProfileDisabledRuleIds::del(qint64 ruleId) {
    QList<qint64> next = list();
    next.removeAll(ruleId);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, ruleId]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().delDisabled(profileId, ruleId));
    });
}

// --------------------------------------------------------- custom profiles

namespace {

// The counterpart of ruleKey for groups and custom proxies: an empty order counts as no key.
template <typename T> Indexing::Key itemKey(const T &item) {
    if (item.order() && !item.order()->isEmpty())
        return item.order();
    return std::nullopt;
}

// The key of the last item that has one.
template <typename T> Indexing::Key lastItemKey(const QList<T> &list) {
    // Searches from the end and passes over items without a key. With the keys p, q and none, the
    // result is that of the second item, so an appended item sorts after all that have one.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (const Indexing::Key key = itemKey(list[i]))
            return key;
    }
    return std::nullopt;
}

// Moves one item and gives it a key between its new neighbours; gives the
// new list and the moved item.
template <typename T>
std::pair<QList<T>, T> movedWithKey(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex) {
    QList<T> next = copyAndReorder(list, oldIndex, newIndex);
    const Indexing::Key before = newIndex > 0 ? itemKey(next[newIndex - 1]) : std::nullopt;
    const Indexing::Key after = newIndex + 1 < next.size() ? itemKey(next[newIndex + 1]) : std::nullopt;
    // The order is always set here, and so the callers may dereference it on the returned item
    // without a check.
    next[newIndex] = next[newIndex].copyWith({.order = indexing().generateKeyBetween(before, after)});
    return {next, next[newIndex]};
}

// The profile's groups, rules and dialer links with `oldName` renamed, and
// how the profile record follows. Nothing when a proxy (not a group) is
// renamed and the profile has a group of either name: there the name means
// the group.
std::optional<ProfileTransform> renameProxyIn(DbConnection &c, qint64 profileId, const QString &newName,
                                              const QString &oldName, bool group) {
    // The groups are read once, before any change. The test below and the member lists further
    // down both need the names as they were before the rename.
    const QList<ProxyGroup> groups = database().proxyGroupsDao().query(profileId).getOn(c);
    // This exit comes before the first write, so a profile where the name means a group is left
    // entirely as it was. For example, renaming proxy "a" to "b" skips a profile that has a group
    // called "b".
    if (!group && std::any_of(groups.begin(), groups.end(),
                              [&](const ProxyGroup &g) { return g.name() == oldName || g.name() == newName; }))
        return std::nullopt;
    RenameMap renames;
    renames.set(oldName, newName);
    ProxyGroupsDao::rewriteOn(c, groups, [renames](const ProxyGroup &g) { return renamedProxies(g, renames); });
    RulesDao::renameRuleTargetOn(c, profileId, newName, oldName);
    ProxyDialersDao::renameTargetOn(c, profileId, newName, oldName);
    // Records who belonged to which group under the old names, since the groups variable is not
    // touched by the rewrite above. The renaming of the picks gets these lists together with the
    // old and new name.
    MembersByGroup members;
    for (const ProxyGroup &g : groups)
        members.set(g.name(), g.proxies().value_or(QStringList()));
    // The function holds copies of all it needs and does not use the connection, because it runs
    // again after the commit when the profile list is updated.
    return [renames, group, members](const Profile &p) {
        return renamedPicks(p.copyWith({.overrides = renamedProxies(p.overrides(), renames)}), renames, group, members);
    };
}

// Runs the rewrite through the profile list's serial queue; when that cell
// is gone, the change still lands in one transaction.
template <typename Cell> QCoro::Task<void> rewriteCustomFrom(std::weak_ptr<Cell> weak, CustomRewrite rewrite) {
    auto self = weak.lock();
    // Also checks that the cell is still mounted, since its ref is needed to find the profile
    // list.
    std::shared_ptr<Profiles> profiles =
        self && self->mounted() ? self->ref().container().controller(profilesProvider) : nullptr;
    if (profiles)
        return profiles->rewriteCustom(rewrite);
    return [](CustomRewrite rewrite) -> QCoro::Task<void> {
        QCoro::Task<void> writing = database().transaction([rewrite](DbConnection &c) {
            const ProfileEdits edits = rewrite(c);
            for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
                if (const std::optional<Profile> stored = ProfilesDao::getOn(c, it.key()))
                    TableInfoExt<RawProfile>::put(c, toCompanion(it.value()(*stored)));
            }
        });
        co_await writing;
    }(rewrite);
}

DialerLinks dialerLinksOf(const QList<ProxyDialer> &rows) {
    DialerLinks links;
    for (const ProxyDialer &row : rows)
        links.set(row.proxyId(), row.target());
    return links;
}

// Reads the rows and turns them into links, the same conversion that the watched query uses, so a
// reread and a watch give lists of the same form.
QCoro::Task<DialerLinks> readDialerLinks(qint64 profileId) {
    QCoro::Task<QList<ProxyDialer>> reading = database().proxyDialersDao().query(profileId).get();
    const QList<ProxyDialer> rows = co_await reading;
    co_return dialerLinksOf(rows);
}

} // namespace

DatabaseSubscription ProxyGroups::watchList(std::function<void(QList<ProxyGroup>)> onData,
                                            std::function<void(std::exception_ptr)> onError) {
    return database().proxyGroupsDao().query(profileId_).watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<ProxyGroup>> ProxyGroups::readList() { return database().proxyGroupsDao().query(profileId_).get(); }

// Adds or replaces a group and returns false, with nothing changed, if another group of this
// profile already has the name. Rules, dialer links and other groups refer to a group by name, so
// two groups with one name could not be told apart. True means that the edit was taken on, not
// that it is stored yet.
bool ProxyGroups::put(ProxyGroup group) {
    const QList<ProxyGroup> current = list();
    const std::optional<qsizetype> at = indexOfId(current, group.id());
    if (std::any_of(current.begin(), current.end(),
                    [&](const ProxyGroup &g) { return g.id() != group.id() && g.name() == group.name(); }))
        return false;
    std::optional<QString> oldName;
    if (at && current[*at].name() != group.name())
        oldName = current[*at].name();
    // An empty icon is treated like a missing one, so no empty entry goes into the icon records.
    const std::optional<QString> icon =
        group.icon() && !group.icon()->isEmpty() ? group.icon() : std::optional<QString>();
    RenameMap renames;
    if (oldName)
        renames.set(*oldName, group.name());
    QList<ProxyGroup> next;
    // On a rename, the other groups that name this one are changed in the shown list at once; the
    // write below does the same for the stored rows.
    for (const ProxyGroup &g : current)
        next.append(oldName ? renamedProxies(g, renames) : g);
    // The row belongs to this profile, whatever profile id the group carries.
    const ProxyGroup owned = group.copyWith({.profileId = profileId_});
    // An existing group keeps the order it brings, while a new one gets a key after the last key
    // in use and so stands at the end.
    const ProxyGroup written =
        at ? owned : owned.copyWith({.order = indexing().generateKeyBetween(lastItemKey(current), std::nullopt)});
    if (at)
        next[*at] = written;
    else
        next.append(written);

    const qint64 profileId = profileId_;
    const IconRecordsDao icons = database().iconRecordsDao();
    const ProxyGroupsCompanion row = toCompanion(written, profileId);
    // Stores the icon record and the group on one connection. Both paths below call it inside a
    // transaction, so neither is stored without the other.
    auto groupWrite = [icons, icon, row](DbConnection &c) {
        if (icon)
            icons.putOn(c, *icon);
        TableInfoExt<RawProxyGroup>::put(c, row);
    };
    if (!oldName) {
        optimistic(next, [groupWrite]() -> QCoro::Task<void> { return database().transaction(groupWrite); });
        return true;
    }
    const QString from = *oldName;
    const QString to = group.name();
    std::weak_ptr<OptimisticMixin> weak = weak_from_this();
    optimistic(next, [weak, groupWrite, profileId, from, to]() -> QCoro::Task<void> {
        return rewriteCustomFrom(weak, [groupWrite, profileId, from, to](DbConnection &c) {
            // Has to run before groupWrite: it reads the stored groups while this one still has
            // its old name, and the member lists it keeps are filed under that name. The row
            // written afterwards then sets the group's final content.
            const std::optional<ProfileTransform> transform = renameProxyIn(c, profileId, to, from, true);
            groupWrite(c);
            ProfileEdits edits;
            if (transform)
                edits.insert(profileId, *transform);
            return edits;
        });
    });
    return true;
}

void ProxyGroups::delAll(QList<qint64> ids) {
    QList<ProxyGroup> next = list();
    next.removeIf([&](const ProxyGroup &g) { return ids.contains(g.id()); });
    optimistic(next, [ids]() -> QCoro::Task<void> { return database().proxyGroupsDao().delAll(ids); });
}

// Writes only the moved group, with its new key, since the others keep theirs.
void ProxyGroups::order(qsizetype oldIndex, qsizetype newIndex) {
    const auto [next, moved] = movedWithKey(list(), oldIndex, newIndex);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, moved]() -> QCoro::Task<void> {
        return discardCount(database().proxyGroupsDao().order(profileId, *moved.order(), moved));
    });
}

// Works like the method for rules: a copy gets a key between its original and the next old group,
// or after the last one. The copies are also given this profile's id, whatever id they carry.
void ProxyGroups::insertAfterEach(QMap<qint64, ProxyGroup> copies) {
    const QList<ProxyGroup> current = list();
    QList<ProxyGroup> next;
    QList<ProxyGroupsCompanion> rows;
    for (qsizetype i = 0; i < current.size(); ++i) {
        next.append(current[i]);
        const auto found = copies.constFind(current[i].id());
        if (found == copies.constEnd())
            continue;
        const Indexing::Key following = i + 1 < current.size() ? itemKey(current[i + 1]) : std::nullopt;
        const ProxyGroup copy = found->copyWith(
            {.profileId = profileId_, .order = indexing().generateKeyBetween(itemKey(current[i]), following)});
        next.append(copy);
        rows.append(toCompanion(copy, profileId_));
    }
    if (rows.isEmpty())
        return;
    optimistic(next, [rows]() -> QCoro::Task<void> {
        return database().transaction([rows](DbConnection &c) {
            for (const ProxyGroupsCompanion &row : rows)
                TableInfoExt<RawProxyGroup>::put(c, row);
        });
    });
}

// Sets this profile's id and a fresh key on each group, by its place in the list, and then
// replaces the profile's groups in one batch.
void ProxyGroups::setAll(QList<ProxyGroup> groups) {
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(groups.size()));
    QList<ProxyGroup> next;
    for (qsizetype i = 0; i < groups.size(); ++i)
        next.append(groups[i].copyWith({.profileId = profileId_, .order = keys[i]}));
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, next]() -> QCoro::Task<void> {
        return runBatch(database(), [profileId, next](Batch &batch) {
            database().proxyGroupsDao().setProfileGroupsWithBatch(profileId, batch, next);
        });
    });
}

DatabaseSubscription CustomProxies::watchList(std::function<void(QList<CustomProxy>)> onData,
                                              std::function<void(std::exception_ptr)> onError) {
    return database().customProxiesDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<CustomProxy>> CustomProxies::readList() { return database().customProxiesDao().query().get(); }

// Custom proxies are not tied to a profile, so a rename has to visit each custom profile. A new
// proxy, or one that keeps its name, needs only its own row.
void CustomProxies::put(CustomProxy proxy) {
    const QList<CustomProxy> current = list();
    const std::optional<qsizetype> at = indexOfId(current, proxy.id());
    std::optional<QString> oldName;
    if (at && current[*at].name() != proxy.name())
        oldName = current[*at].name();
    // A new proxy gets a key after the last one in use; an existing one is stored with the order
    // it brings.
    const CustomProxy written =
        at ? proxy : proxy.copyWith({.order = indexing().generateKeyBetween(lastItemKey(current), std::nullopt)});
    QList<CustomProxy> next = current;
    if (at)
        next[*at] = written;
    else
        next.append(written);
    const CustomProxiesCompanion row = toCompanion(written);
    if (!oldName) {
        optimistic(next, [row]() -> QCoro::Task<void> {
            return database().run([row](DbConnection &c) { TableInfoExt<RawCustomProxy>::put(c, row); });
        });
        return;
    }
    const QString from = *oldName;
    const QString to = proxy.name();
    std::weak_ptr<OptimisticMixin> weak = weak_from_this();
    optimistic(next, [weak, row, from, to]() -> QCoro::Task<void> {
        return rewriteCustomFrom(weak, [row, from, to](DbConnection &c) {
            // The profiles are decided one by one: where a group has the old or the new name,
            // there is no transform and the profile stays as it is. The proxy's own row is written
            // in any case, in the same transaction as the references.
            ProfileEdits edits;
            for (qint64 id : ProfilesDao::customIdsOn(c)) {
                if (const std::optional<ProfileTransform> transform = renameProxyIn(c, id, to, from, false))
                    edits.insert(id, *transform);
            }
            TableInfoExt<RawCustomProxy>::put(c, row);
            return edits;
        });
    });
}

// Adds the proxies at the end in the order given, whereas the same method for rules adds at the
// top. The keys lie after the last one in use, so the present proxies need no write.
void CustomProxies::putAll(QList<CustomProxy> proxies) {
    if (proxies.isEmpty())
        return;
    const QList<CustomProxy> current = list();
    const QList<QString> keys =
        indexing().generateNKeysBetween(lastItemKey(current), std::nullopt, static_cast<int>(proxies.size()));
    QList<CustomProxy> keyed;
    for (qsizetype i = 0; i < proxies.size(); ++i)
        keyed.append(proxies[i].copyWith({.order = keys[i]}));
    optimistic(current + keyed, [keyed]() -> QCoro::Task<void> {
        return runBatch(database(),
                        [keyed](Batch &batch) { database().customProxiesDao().putAllWithBatch(batch, keyed); });
    });
}

void CustomProxies::delAll(QList<qint64> ids) {
    QList<CustomProxy> next = list();
    next.removeIf([&](const CustomProxy &p) { return ids.contains(p.id()); });
    optimistic(next, [ids]() -> QCoro::Task<void> { return database().customProxiesDao().delAll(ids); });
}

void CustomProxies::order(qsizetype oldIndex, qsizetype newIndex) {
    const auto [next, moved] = movedWithKey(list(), oldIndex, newIndex);
    optimistic(next, [moved]() -> QCoro::Task<void> {
        return discardCount(database().customProxiesDao().order(*moved.order(), moved));
    });
}

// Makes the given proxies the whole list, with fresh keys by position. With the ids 1, 2, 3
// present and 3, 1, 4 given, the rows 3, 1 and 4 are stored in that order and 2 is deleted.
void CustomProxies::setAll(QList<CustomProxy> proxies) {
    const QList<CustomProxy> current = list();
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(proxies.size()));
    QList<CustomProxy> next;
    QList<CustomProxiesCompanion> rows;
    QSet<qint64> kept;
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        next.append(proxies[i].copyWith({.order = keys[i]}));
        rows.append(toCompanion(next.last()));
        kept.insert(proxies[i].id());
    }
    QList<qint64> gone;
    for (const CustomProxy &p : current) {
        if (!kept.contains(p.id()))
            gone.append(p.id());
    }
    optimistic(next, [rows, gone]() -> QCoro::Task<void> {
        // Storing and deleting share a transaction, so a failure brings back the old set as a
        // whole. The deletes go in chunks, which limits how many ids one statement names.
        return database().transaction([rows, gone](DbConnection &c) {
            for (const CustomProxiesCompanion &row : rows)
                TableInfoExt<RawCustomProxy>::put(c, row);
            queries::forEachChunk(gone, [&c](const QList<qint64> &chunk) {
                TableInfoExt<RawCustomProxy>::remove(c, idIn(QStringLiteral("id"), chunk));
            });
        });
    });
}

DatabaseSubscription ProxyDialers::watchList(std::function<void(DialerLinks)> onData,
                                             std::function<void(std::exception_ptr)> onError) {
    return database()
        .proxyDialersDao()
        .query(profileId_)
        .watch([onData](QList<ProxyDialer> rows) { onData(dialerLinksOf(rows)); }, std::move(onError));
}

QCoro::Task<DialerLinks> ProxyDialers::readList() { return readDialerLinks(profileId_); }

// Builds the links again without this proxy and then adds its new target. No target means that the
// link is removed, in the list and in the database alike.
void ProxyDialers::set(qint64 proxyId, std::optional<QString> target) {
    DialerLinks next;
    for (const auto &[id, linked] : list()) {
        if (id != proxyId)
            next.set(id, linked);
    }
    if (target)
        next.set(proxyId, *target);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, proxyId, target]() -> QCoro::Task<void> {
        return discardCount(database().proxyDialersDao().set(profileId, proxyId, target));
    });
}

// Replaces all links of this profile in one batch, so links that are not in the argument are gone
// from the shown list.
void ProxyDialers::setAll(DialerLinks links) {
    const qint64 profileId = profileId_;
    optimistic(links, [profileId, links]() -> QCoro::Task<void> {
        return runBatch(database(), [profileId, links](Batch &batch) {
            database().proxyDialersDao().setProfileDialersWithBatch(profileId, batch, links);
        });
    });
}

// Turns the names into a set, so a name that occurs more than once counts once. This cell only
// follows its query and has no edits of its own.
DatabaseSubscription CustomGroupNames::watch(std::function<void(QSet<QString>)> onData,
                                             std::function<void(std::exception_ptr)> onError) {
    return database().proxyGroupsDao().names().watch(
        [onData](QStringList names) { onData(QSet<QString>(names.begin(), names.end())); }, std::move(onError));
}

DatabaseSubscription ProfileGroupsCount::watch(std::function<void(qint64)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    return database().proxyGroupsDao().profileGroupsCount(profileId_).watch(std::move(onData), std::move(onError));
}

} // namespace veltrin
