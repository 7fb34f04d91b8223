/*
 * Shows the profile list from memory and stores each edit behind it. An edit builds a new list and
 * hands it to the shared optimistic write together with a database step, which queues behind
 * earlier ones through tail_. A queued step carries mostly ids and looks the profiles up again
 * when its turn comes, so it stores their newest state. Custom rewrites go the other way round:
 * the transaction commits first and the list follows. Callbacks hold the cell weakly, so a waiting
 * write does not keep it alive.
 */
#include "veltrin/state/database_lists.h"

#include "veltrin/state/database_list_edits.h"

namespace veltrin {

using namespace list_edits;

// The profile list cells, defined once here with their operations.
const NotifierCell<ProfilesStream> profilesStreamProvider = notifierCell<ProfilesStream>("profilesStream");
const NotifierCell<Profiles> profilesProvider = notifierCell<Profiles>("profiles", {.keepAlive = true});

namespace {

// Keeps length and order. An edit for an id the list lacks has no effect here: with profiles 1, 2,
// 3 and edits for 2 and 9, only 2 changes.
QList<Profile> applyEdits(const QList<Profile> &profiles, const ProfileEdits &edits) {
    QList<Profile> next;
    next.reserve(profiles.size());
    for (const Profile &profile : profiles) {
        const auto found = edits.constFind(profile.id());
        next.append(found == edits.constEnd() ? profile : (*found)(profile));
    }
    return next;
}

} // namespace

// ------------------------------------------------------------------ stream

DatabaseSubscription ProfilesStream::watch(std::function<void(QList<Profile>)> onData,
                                           std::function<void(std::exception_ptr)> onError) {
    return database().profilesDao().query().watch(std::move(onData), std::move(onError));
}

// ---------------------------------------------------------------- profiles

QList<Profile> Profiles::build() {
    // A tail that is already valid is kept, so a repeated build does not cut new writes loose from
    // those still queued.
    if (!tail_.isValid())
        tail_ = finishedFuture();
    std::weak_ptr<Profiles> weak = weak_from_this();
    ref().listen(profilesStreamProvider,
                 [weak](const std::optional<AsyncValue<QList<Profile>>> &, const AsyncValue<QList<Profile>> &next) {
                     auto self = weak.lock();
                     if (!self || !self->mounted() || !self->writes().admit())
                         return;
                     // This cell has no loading or error form, so a stream state without a value
                     // becomes an empty list.
                     self->setList(next.valueOrNull().value_or(QList<Profile>()));
                 });
    // The first list is returned, not passed through setList, so it leaves stamp_ as it is.
    return ref().read(profilesStreamProvider).valueOrNull().value_or(QList<Profile>());
}

Writes &Profiles::writes() {
    if (!writes_) {
        // Writes is owned by this cell and holds this callback, so a strong pointer here would
        // form a cycle that never frees either.
        std::weak_ptr<Profiles> weak = weak_from_this();
        writes_ = std::make_shared<Writes>([weak] {
            if (auto self = weak.lock())
                self->reread();
        });
    }
    return *writes_;
}

// The one place that counts list changes. Calling setState directly would change the list while
// listStamp() stayed the same.
void Profiles::setList(QList<Profile> next) {
    ++stamp_;
    setState(std::move(next));
}

void Profiles::reread() {
    rereadList<Profiles, QList<Profile>>(weak_from_this(), [] { return database().profilesDao().query().get(); });
}

// state() is read here before the new list is shown, so the shared write receives both the old
// list and the new one.
QCoro::Task<void> Profiles::optimisticAsync(QList<Profile> next, DatabaseWrite write) {
    return optimisticListWrite<Profiles, QList<Profile>>(shared_from_this(), state(), std::move(next),
                                                         std::move(write));
}

// For callers that do not wait: the task is handed to the failure reporter, and the caller gets no
// result.
void Profiles::optimistic(QList<Profile> next, DatabaseWrite write) {
    detail::reportingOptimisticFailure(optimisticAsync(std::move(next), std::move(write)));
}

// Each call takes the present tail as its predecessor and installs its own future as the new tail
// before anything can suspend. Calls A, B, C made in a row therefore form a chain: B waits for A's
// future and C for B's, whichever action takes longest.
QCoro::Task<void> Profiles::serial(DatabaseWrite action) {
    if (!tail_.isValid())
        tail_ = finishedFuture();
    QFuture<void> previous = tail_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    tail_ = done->future();
    return serialRun(previous, std::move(action), done);
}

// Static, with its arguments taken by value into the coroutine frame, so a queued action can
// outlive the cell that queued it.
QCoro::Task<void> Profiles::serialRun(QFuture<void> previous, DatabaseWrite action,
                                      std::shared_ptr<QPromise<void>> done) {
    // The predecessor's future is only ever finished, never given an exception, so an earlier
    // failure is not thrown here.
    if (!previous.isFinished())
        co_await previous;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = action();
        co_await running;
    } catch (...) {
        // Held until after finish(), so the next action is released before the error reaches this
        // action's own caller.
        failure = std::current_exception();
    }
    // A failed action never stops the queue.
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Profiles::putLatest(QList<qint64> ids, bool transaction) {
    // The newest state of each named profile when the write starts; a
    // profile deleted meanwhile is skipped.
    QList<ProfilesCompanion> rows;
    // An unmounted cell has no state to read; the row list stays empty and the write stores
    // nothing.
    const QList<Profile> current = mounted() ? state() : QList<Profile>();
    for (qint64 id : ids) {
        if (const std::optional<Profile> profile = getProfile(current, id))
            rows.append(toCompanion(*profile));
    }
    // The rows are captured by value because this function returns the task without waiting for
    // it, and its locals end then.
    auto writeRows = [rows](DbConnection &c) {
        for (const ProfilesCompanion &row : rows)
            TableInfoExt<RawProfile>::put(c, row);
    };
    return transaction ? database().transaction(writeRows) : database().run(writeRows);
}

Profile Profiles::labeled(const Profile &profile) const { return optimizeLabel(state(), profile); }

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
    // Only the id is captured, not the changed profile. If profile 7 is updated twice while the
    // queue is busy, the first write already stores the second state and the second write stores
    // it again, so an older state cannot land last.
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

void Profiles::put(Profile profile) {
    const QList<Profile> current = state();
    // The label is made unique first, because the comparison and the rename below must use the
    // label that is really stored.
    const Profile labelled = labeled(profile);
    std::optional<QString> oldLabel;
    if (const std::optional<Profile> existing = getProfile(current, labelled.id()))
        oldLabel = existing->realLabel();
    QList<Profile> next;
    // oldLabel also tells whether the id was in the list: it is empty just for a new profile.
    if (!oldLabel) {
        next = current;
        // Goes before the first profile that does not sort ahead of it. With compare results -1,
        // -1, 0, 1 the new profile lands at index 2, before its equal.
        const auto at = std::find_if(next.begin(), next.end(),
                                     [&](const Profile &p) { return ProfilesDao::compare(p, labelled) >= 0; });
        next.insert(at - next.begin(), labelled);
    } else {
        next = copyAndPut(current, labelled, [&](const Profile &p) { return p.id() == labelled.id(); });
    }
    std::weak_ptr<Profiles> weak = weak_from_this();
    // Only an existing profile that is not custom and whose label changed takes this path. A new
    // profile, or a custom one under a new label, is stored alone below.
    if (labelled.type() != ProfileType::custom && oldLabel && *oldLabel != labelled.realLabel()) {
        const QString newLabel = labelled.realLabel();
        const QString previousLabel = *oldLabel;
        RenameMap renames;
        renames.set(previousLabel, newLabel);
        QList<qint64> ids;
        // Loops over a copy, since the body replaces next.
        for (const Profile &p : QList<Profile>(next)) {
            if (p.type() != ProfileType::custom)
                continue;
            const Profile renamed = p.copyWith({.overrides = renamedProxyProviders(p.overrides(), renames)});
            if (renamed == p)
                continue;
            next = copyAndPut(next, renamed, [&](const Profile &q) { return q.id() == renamed.id(); });
            ids.append(renamed.id());
        }
        // If profile 2 is renamed and custom profiles 4 and 6 refer to its old label, ids becomes
        // 4, 6, 2 in list order of the custom ones; unaffected custom profiles are not written.
        ids.append(labelled.id());
        optimistic(next, [weak, ids, newLabel, previousLabel]() -> QCoro::Task<void> {
            auto self = weak.lock();
            if (!self)
                return queries::finished();
            return self->serial([weak, ids, newLabel, previousLabel]() -> QCoro::Task<void> {
                auto cell = weak.lock();
                QList<ProfilesCompanion> rows;
                const QList<Profile> latest = cell && cell->mounted() ? cell->state() : QList<Profile>();
                for (qint64 id : ids) {
                    if (const std::optional<Profile> p = getProfile(latest, id))
                        rows.append(toCompanion(*p));
                }
                // Groups name the provider too, so their rows are renamed in the same transaction
                // as the profile rows. The new label is passed before the old one, the reverse of
                // renames.set.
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

// Orders 0, 2, 1 become 0, 1, 2: the first profile is left alone and the other two are stored. A
// profile without an order never equals its position, so it gets one.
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

QCoro::Task<void> Profiles::del(qint64 id) {
    QList<Profile> next = state();
    next.removeIf([id](const Profile &p) { return p.id() == id; });
    std::weak_ptr<Profiles> weak = weak_from_this();
    return optimisticAsync(next, [weak, id]() -> QCoro::Task<void> {
        auto self = weak.lock();
        if (!self)
            return queries::finished();
        // Captures the id alone, so the delete still runs if the cell is gone when its turn comes.
        return self->serial([id]() -> QCoro::Task<void> {
            // The id is a parameter because parameters are copied into the coroutine frame, while
            // captures stay in the lambda object, which may be gone after the first suspension.
            return [](qint64 id) -> QCoro::Task<void> {
                QCoro::Task<qint64> deleting = database().deleteProfile(id);
                co_await deleting;
            }(id);
        });
    });
}

// Tracked but not optimistic: the list shows nothing of the rewrite until it is committed.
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

namespace list_edits {

// Works from the stored rows alone. An edit whose profile has no row is skipped.
QCoro::Task<void> rewriteProfilesWithoutList(CustomRewrite rewrite) {
    QCoro::Task<void> writing = database().transaction([rewrite](DbConnection &c) {
        const ProfileEdits edits = rewrite(c);
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
            if (const std::optional<Profile> stored = ProfilesDao::getOn(c, it.key()))
                TableInfoExt<RawProfile>::put(c, toCompanion(it.value()(*stored)));
        }
    });
    co_await writing;
}

} // namespace list_edits

QCoro::Task<void> Profiles::rewriteRun(std::weak_ptr<Profiles> weak, CustomRewrite rewrite) {
    QList<Profile> snapshot;
    // The transaction works on this copy and never touches the cell. Listed profiles are edited
    // from it, so optimistic changes the list already shows are kept in the row written.
    if (auto self = weak.lock(); self && self->mounted())
        snapshot = self->state();
    // The caller's changes, the changed profiles of the list and the named
    // profiles the list does not hold, in one transaction.
    QCoro::Task<ProfileEdits> writing = database().transaction([rewrite, snapshot](DbConnection &c) {
        const ProfileEdits edits = rewrite(c);
        QSet<qint64> listed;
        for (const Profile &before : snapshot) {
            listed.insert(before.id());
            const auto found = edits.constFind(before.id());
            if (found == edits.constEnd())
                continue;
            const Profile after = (*found)(before);
            if (!(after == before))
                TableInfoExt<RawProfile>::put(c, toCompanion(after));
        }
        // Second pass for profiles outside the snapshot. With 1 and 2 listed and edits for 2 and
        // 5, the first pass handles 2 and this one loads 5 from its row.
        for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
            if (listed.contains(it.key()))
                continue;
            const std::optional<Profile> stored = ProfilesDao::getOn(c, it.key());
            if (!stored)
                continue;
            const Profile after = it.value()(*stored);
            if (!(after == *stored))
                TableInfoExt<RawProfile>::put(c, toCompanion(after));
        }
        return edits;
    });
    // A failed transaction throws here, before the list is touched.
    const ProfileEdits edits = co_await writing;
    // Committed: the list takes the same changes over its newest state.
    auto self = weak.lock();
    // The list may have changed during the wait, so the edits run again over its present state. A
    // transform can thus run twice for one profile and must depend only on its argument and
    // captured values.
    if (self && self->mounted() && !edits.isEmpty())
        self->setList(applyEdits(self->state(), edits));
}

} // namespace veltrin
