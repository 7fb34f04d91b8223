/*
 * Keeps three user-edited lists in step with their database tables. For each list, a one-off read
 * and a watch run the same query, and every edit computes the next list from the current one and
 * hands it to optimistic() together with the write that stores the same change. Most edits touch
 * one table. Renaming a rule provider is the exception: rules and profile overrides refer to it by
 * label, so they are rewritten along with its row.
 */
#include "veltrin/state/database_lists.h"

#include "veltrin/state/database_list_edits.h"

namespace veltrin {

using namespace list_edits;

// The script, rule-provider and icon-set list cells.
const NotifierCell<Scripts> scriptsProvider = notifierCell<Scripts>("scripts");
const NotifierCell<ClashProviders> clashProvidersProvider = notifierCell<ClashProviders>("clashProviders");
const NotifierCell<IconSets> iconSetsProvider = notifierCell<IconSets>("iconSets", {.keepAlive = true});

// ------------------------------------------- scripts, rule providers, icons

DatabaseSubscription Scripts::watchList(std::function<void(QList<Script>)> onData,
                                        std::function<void(std::exception_ptr)> onError) {
    return database().scriptsDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Script>> Scripts::readList() { return database().scriptsDao().query().get(); }

// Adding and editing share this path: the list helper replaces or appends and the row write is an
// upsert, so callers need not know whether the script is already stored.
void Scripts::put(Script script) { optimistic(replacedOrAppended(list(), script), upsertRow<RawScript>(script)); }

void Scripts::del(qint64 id) {
    const QList<Script> current = list();
    // The check looks at the cell's list, not the table: an id the list does not hold causes no
    // write at all.
    if (!indexOfId(current, id))
        return;
    const QList<Script> next = withoutId(current, id);
    optimistic(next, deleteRowById<RawScript>(id));
}

void Scripts::order(qsizetype oldIndex, qsizetype newIndex) {
    // The helper returns the reordered list and its matching write; the lambda only says how
    // changed rows are stored, and asks for the database when the write runs.
    auto [next, write] = movedByPosition(
        list(), oldIndex, newIndex, [](QList<ScriptsCompanion> rows) { return database().scriptsDao().putAll(rows); });
    optimistic(next, write);
}

DatabaseSubscription ClashProviders::watchList(std::function<void(QList<ClashProvider>)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    return database().clashProvidersDao().query().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<ClashProvider>> ClashProviders::readList() { return database().clashProvidersDao().query().get(); }

void ClashProviders::put(ClashProvider provider) {
    const QList<ClashProvider> current = list();
    const std::optional<qsizetype> at = indexOfId(current, provider.id());
    const QList<ClashProvider> next = replacedOrAppended(current, provider);
    // Testing for a missing position first keeps the index from being read when there is none. A
    // new provider, or an edit that keeps its label, needs only its own row; changing "ads" to
    // "block" goes on to the rename below.
    if (!at || current[*at].label() == provider.label()) {
        optimistic(next, upsertRow<RawClashProvider>(provider));
        return;
    }
    const QString oldLabel = current[*at].label();
    const QString newLabel = provider.label();
    const ClashProvidersCompanion row = toCompanion(provider);
    // A weak pointer, so a pending write does not keep the cell alive.
    std::weak_ptr<OptimisticMixin> weak = weak_from_this();
    optimistic(next, [weak, oldLabel, newLabel, row]() -> QCoro::Task<void> {
        auto self = weak.lock();
        // The order matters: ref() is reached only once the cell is known to exist and to be
        // mounted. Otherwise the pointer stays null and the rewrite takes the route without a
        // list.
        std::shared_ptr<Profiles> profiles =
            self && self->mounted() ? self->ref().container().controller(profilesProvider) : nullptr;
        // Everything runs on the one connection passed in, and the same ids select both the rules
        // and the profiles to change. Mind the argument order: renameRuleProviderOn() takes the
        // new label before the old, while RenameMap::set() takes the old one first.
        CustomRewrite rewrite = [oldLabel, newLabel, row](DbConnection &c) {
            const QList<qint64> ids = ProfilesDao::customIdsOn(c);
            RulesDao::renameRuleProviderOn(c, ids, newLabel, oldLabel);
            TableInfoExt<RawClashProvider>::put(c, row);
            RenameMap renames;
            renames.set(oldLabel, newLabel);
            ProfileEdits edits;
            for (qint64 id : ids) {
                // An edit is a function of the profile, not a finished copy, so it changes the
                // overrides of whatever profile it is given and leaves other fields alone.
                edits.insert(id, [renames](const Profile &p) {
                    return p.copyWith({.overrides = renamedRuleSets(p.overrides(), renames)});
                });
            }
            return edits;
        };
        if (!profiles) {
            // The cell is gone: the change still lands, in one transaction.
            return rewriteProfilesWithoutList(std::move(rewrite));
        }
        return profiles->rewriteCustom(rewrite);
    });
}

void ClashProviders::del(qint64 id) {
    const QList<ClashProvider> current = list();
    if (!indexOfId(current, id))
        return;
    const QList<ClashProvider> next = withoutId(current, id);
    // Unlike a rename, a delete writes only the provider's own row; rules and overrides that name
    // its label are not touched here.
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

void IconSets::del(qint64 id) {
    // There is no lookup first, unlike the other two lists: for an unknown id the list stays as it
    // is, but the delete is still issued.
    const QList<IconSet> next = withoutId(list(), id);
    optimistic(next, deleteRowById<RawIconSet>(id));
}

void IconSets::order(qsizetype oldIndex, qsizetype newIndex) {
    auto [next, write] = movedByPosition(list(), oldIndex, newIndex, [](QList<IconSetsCompanion> rows) {
        return database().iconSetsDao().putAll(rows);
    });
    optimistic(next, write);
}

} // namespace veltrin
