/*
 * Holds the lists a custom profile is built from: its proxy groups, the proxies shared between
 * profiles and the dialer links, plus two read-only streams over group names and counts. An edit
 * computes the new list with its order keys, shows it through optimistic() and leaves a write that
 * captures plain values. Groups and proxies are referred to by name in other records, so a rename
 * takes a longer path: it goes through the profile list's queue and changes every referring record
 * in one transaction.
 */
#include "veltrin/state/database_lists.h"

#include "veltrin/state/database_list_edits.h"

namespace veltrin {

using namespace list_edits;

// The custom-profile list cells: groups, proxies, dialers, group names and counts.
const CellFamily<qint64, NotifierCell<ProxyGroups>> proxyGroupsProvider =
    notifierFamily<ProxyGroups, qint64>("proxyGroups");
const NotifierCell<CustomProxies> customProxiesProvider = notifierCell<CustomProxies>("customProxiesProvider");
const CellFamily<qint64, NotifierCell<ProxyDialers>> proxyDialersProvider =
    notifierFamily<ProxyDialers, qint64>("proxyDialersProvider");
const NotifierCell<CustomGroupNames> customGroupNamesProvider =
    notifierCell<CustomGroupNames>("customGroupNamesProvider");
const CellFamily<qint64, NotifierCell<ProfileGroupsCount>> profileGroupsCountProvider =
    notifierFamily<ProfileGroupsCount, qint64>("profileGroupsCountProvider");

// The id given here is used by every query and write of the cell and is not changed later.
ProxyGroups::ProxyGroups(qint64 profileId) : profileId_(profileId) {}
ProxyDialers::ProxyDialers(qint64 profileId) : profileId_(profileId) {}
ProfileGroupsCount::ProfileGroupsCount(qint64 profileId) : profileId_(profileId) {}

// --------------------------------------------------------- custom profiles

namespace {

// The key of the last item that has one.
template <typename T> Indexing::Key lastItemKey(const QList<T> &list) {
    // Searches from the end and passes over items without a key: for keys k1, k2, none it gives
    // k2. With no key at all the result is empty, which callers pass on as an open lower bound.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (const Indexing::Key key = itemKey(list[i]))
            return key;
    }
    return std::nullopt;
}

// The profile's groups, rules and dialer links with `oldName` renamed, and
// how the profile record follows. Nothing when a proxy (not a group) is
// renamed and the profile has a group of either name: there the name means
// the group.
std::optional<ProfileTransform> renameProxyIn(DbConnection &c, qint64 profileId, const QString &newName,
                                              const QString &oldName, bool group) {
    // Read before anything is changed, so these groups still carry the old name, and so do the
    // members collected from them below.
    const QList<ProxyGroup> groups = database().proxyGroupsDao().query(profileId).getOn(c);
    // Leaves before the first write, so such a profile stays wholly as it was.
    if (!group && std::any_of(groups.begin(), groups.end(),
                              [&](const ProxyGroup &g) { return g.name() == oldName || g.name() == newName; }))
        return std::nullopt;
    RenameMap renames;
    renames.set(oldName, newName);
    ProxyGroupsDao::rewriteOn(c, groups, [renames](const ProxyGroup &g) { return renamedProxies(g, renames); });
    // These two calls take the new name before the old one, while renames.set takes the old one
    // first.
    RulesDao::renameRuleTargetOn(c, profileId, newName, oldName);
    ProxyDialersDao::renameTargetOn(c, profileId, newName, oldName);
    MembersByGroup members;
    for (const ProxyGroup &g : groups)
        members.set(g.name(), g.proxies().value_or(QStringList()));
    // Only describes the profile change; the caller runs it later, possibly more than once.
    // Everything it needs is captured by value, and it uses neither the connection nor the cell.
    return [renames, group, members](const Profile &p) {
        return renamedPicks(p.copyWith({.overrides = renamedProxies(p.overrides(), renames)}), renames, group, members);
    };
}

// Runs the rewrite through the profile list's serial queue; when that cell
// is gone, the change still lands in one transaction.
template <typename Cell> QCoro::Task<void> rewriteCustomFrom(std::weak_ptr<Cell> weak, CustomRewrite rewrite) {
    auto self = weak.lock();
    // The container is reached through the cell, so this is tried only while the cell is mounted.
    std::shared_ptr<Profiles> profiles =
        self && self->mounted() ? self->ref().container().controller(profilesProvider) : nullptr;
    // Going through the profile list queues the rewrite behind pending profile writes and lets the
    // list take the same edits after the commit.
    if (profiles)
        return profiles->rewriteCustom(rewrite);
    return rewriteProfilesWithoutList(std::move(rewrite));
}

// Used by both the watch and the single read, so the two give the same form.
DialerLinks dialerLinksOf(const QList<ProxyDialer> &rows) {
    DialerLinks links;
    for (const ProxyDialer &row : rows)
        links.set(row.proxyId(), row.target());
    return links;
}

QCoro::Task<DialerLinks> readDialerLinks(qint64 profileId) {
    // The id came in by value, so nothing of the cell is needed once this suspends.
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

bool ProxyGroups::put(ProxyGroup group) {
    const QList<ProxyGroup> current = list();
    const std::optional<qsizetype> at = indexOfId(current, group.id());
    // The group's own id is left out, so saving it under its present name is no clash. The refusal
    // comes before any change to the list or the database.
    if (std::any_of(current.begin(), current.end(),
                    [&](const ProxyGroup &g) { return g.id() != group.id() && g.name() == group.name(); }))
        return false;
    std::optional<QString> oldName;
    if (at && current[*at].name() != group.name())
        oldName = current[*at].name();
    // An empty icon text counts as no icon, so no icon record is stored for it.
    const std::optional<QString> icon =
        group.icon() && !group.icon()->isEmpty() ? group.icon() : std::optional<QString>();
    RenameMap renames;
    if (oldName)
        renames.set(*oldName, group.name());
    QList<ProxyGroup> next;
    // The other groups follow the rename at once in the visible list. One item is appended for
    // each old one, so the index found above still fits next.
    for (const ProxyGroup &g : current)
        next.append(oldName ? renamedProxies(g, renames) : g);
    // The row belongs to this profile, whatever profile id the group carries.
    const ProxyGroup owned = group.copyWith({.profileId = profileId_});
    // An existing group is stored with the order it carries. A new one gets a key after the last
    // key in the list, which puts it at the end.
    const ProxyGroup written =
        at ? owned : owned.copyWith({.order = indexing().generateKeyBetween(lastItemKey(current), std::nullopt)});
    if (at)
        next[*at] = written;
    else
        next.append(written);

    const qint64 profileId = profileId_;
    const IconRecordsDao icons = database().iconRecordsDao();
    const ProxyGroupsCompanion row = toCompanion(written, profileId);
    // The icon record and the group row share one transaction on both paths below, so neither is
    // stored without the other.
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
            // Must come before groupWrite: it has to read the groups while this row still bears
            // the old name, and the edited row has to land last, over whatever the rename stored
            // for this group.
            const std::optional<ProfileTransform> transform = renameProxyIn(c, profileId, to, from, true);
            groupWrite(c);
            ProfileEdits edits;
            // Groups belong to one profile, so at most this profile's record is edited.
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

void ProxyGroups::order(qsizetype oldIndex, qsizetype newIndex) {
    // The moved entry by name, not a structured binding: Clang 14 cannot
    // capture one.
    const auto [next, movedEntry] = movedWithKey(list(), oldIndex, newIndex);
    // The new key is worked out before optimistic() is called, so if that throws, the list is
    // still unchanged.
    const ProxyGroup moved = movedEntry;
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, moved]() -> QCoro::Task<void> {
        // The key is read without a check, which relies on movedWithKey having set it.
        return discardCount(database().proxyGroupsDao().order(profileId, *moved.order(), moved));
    });
}

void ProxyGroups::insertAfterEach(QMap<qint64, ProxyGroup> copies) {
    const qint64 profileId = profileId_;
    // Each copy is given this profile's id and its new key, whatever it carried before.
    const auto [next, placed] = insertedAfterEach(list(), copies, [profileId](const ProxyGroup &copy, QString key) {
        return copy.copyWith({.profileId = profileId, .order = std::move(key)});
    });
    if (placed.isEmpty())
        return;
    // Rows are made from the copies that were placed, not from all that were passed in, so the
    // table receives the same groups as the list.
    QList<ProxyGroupsCompanion> rows;
    for (const ProxyGroup &copy : placed)
        rows.append(toCompanion(copy, profileId));
    optimistic(next, [rows]() -> QCoro::Task<void> {
        return database().transaction([rows](DbConnection &c) {
            for (const ProxyGroupsCompanion &row : rows)
                TableInfoExt<RawProxyGroup>::put(c, row);
        });
    });
}

// Keys the groups already carry are replaced by a new run: three groups take keys[0] to keys[2] in
// the order given.
void ProxyGroups::setAll(QList<ProxyGroup> groups) {
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(groups.size()));
    QList<ProxyGroup> next;
    for (qsizetype i = 0; i < groups.size(); ++i)
        next.append(groups[i].copyWith({.profileId = profileId_, .order = keys[i]}));
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, next]() -> QCoro::Task<void> {
        // The replacement runs as one batch, with the same list that is shown.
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

void CustomProxies::put(CustomProxy proxy) {
    const QList<CustomProxy> current = list();
    const std::optional<qsizetype> at = indexOfId(current, proxy.id());
    // Set only when a known proxy comes back under another name; it decides between the single-row
    // write and the rename below.
    std::optional<QString> oldName;
    if (at && current[*at].name() != proxy.name())
        oldName = current[*at].name();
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
            // One row needs no explicit transaction; the rename path writes several tables and
            // uses one.
            return database().run([row](DbConnection &c) { TableInfoExt<RawCustomProxy>::put(c, row); });
        });
        return;
    }
    const QString from = *oldName;
    const QString to = proxy.name();
    std::weak_ptr<OptimisticMixin> weak = weak_from_this();
    optimistic(next, [weak, row, from, to]() -> QCoro::Task<void> {
        return rewriteCustomFrom(weak, [row, from, to](DbConnection &c) {
            ProfileEdits edits;
            // The proxies are shared, so every custom profile is tried. If profiles 3 and 5 exist
            // and 5 has a group of the new name, only 3 is changed and only 3 gets an edit.
            for (qint64 id : ProfilesDao::customIdsOn(c)) {
                if (const std::optional<ProfileTransform> transform = renameProxyIn(c, id, to, from, false))
                    edits.insert(id, *transform);
            }
            // Stored once, whether or not any profile needed a change, and in the same transaction
            // as the renames.
            TableInfoExt<RawCustomProxy>::put(c, row);
            return edits;
        });
    });
}

void CustomProxies::putAll(QList<CustomProxy> proxies) {
    if (proxies.isEmpty())
        return;
    const QList<CustomProxy> current = list();
    // The keys lie between the last key in use and an open end, so the added proxies follow the
    // present ones in the order given.
    const QList<QString> keys =
        indexing().generateNKeysBetween(lastItemKey(current), std::nullopt, static_cast<int>(proxies.size()));
    QList<CustomProxy> keyed;
    for (qsizetype i = 0; i < proxies.size(); ++i)
        keyed.append(proxies[i].copyWith({.order = keys[i]}));
    // Only the added proxies are written; the rows of the present ones keep their keys.
    optimistic(current + keyed, [keyed]() -> QCoro::Task<void> {
        return runBatch(database(),
                        [keyed](Batch &batch) { database().customProxiesDao().putAllWithBatch(batch, keyed); });
    });
}

void CustomProxies::delAll(QList<qint64> ids) {
    QList<CustomProxy> next = list();
    next.removeIf([&](const CustomProxy &p) { return ids.contains(p.id()); });
    // The ids go to the database as given, including those the list does not hold.
    optimistic(next, [ids]() -> QCoro::Task<void> { return database().customProxiesDao().delAll(ids); });
}

void CustomProxies::order(qsizetype oldIndex, qsizetype newIndex) {
    // Only the moved proxy gets a new key, so one row is written however far it moves.
    const auto [next, movedEntry] = movedWithKey(list(), oldIndex, newIndex);
    const CustomProxy moved = movedEntry;
    optimistic(next, [moved]() -> QCoro::Task<void> {
        return discardCount(database().customProxiesDao().order(*moved.order(), moved));
    });
}

void CustomProxies::setAll(QList<CustomProxy> proxies) {
    const QList<CustomProxy> current = list();
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(proxies.size()));
    QList<CustomProxy> next;
    QList<CustomProxiesCompanion> rows;
    QSet<qint64> kept;
    // List, rows and kept ids are filled in one pass, so the stored rows match the list shown, new
    // keys included.
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        next.append(proxies[i].copyWith({.order = keys[i]}));
        rows.append(toCompanion(next.last()));
        kept.insert(proxies[i].id());
    }
    // Compared with the list held now, not with the table at write time. If it holds 1, 2, 3 and
    // the new proxies are 2 and 4, then 2 and 4 are stored and 1 and 3 are deleted.
    QList<qint64> gone;
    for (const CustomProxy &p : current) {
        if (!kept.contains(p.id()))
            gone.append(p.id());
    }
    optimistic(next, [rows, gone]() -> QCoro::Task<void> {
        return database().transaction([rows, gone](DbConnection &c) {
            for (const CustomProxiesCompanion &row : rows)
                TableInfoExt<RawCustomProxy>::put(c, row);
            // Deleted in chunks, so a long id list does not end up in a single statement. All
            // chunks stay in the surrounding transaction, so a failure brings back the upserts as
            // well.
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

void ProxyDialers::set(qint64 proxyId, std::optional<QString> target) {
    DialerLinks next;
    // Copies every link but this proxy's, then adds the new one if there is a target. From 1 to A
    // and 2 to B, setting 1 to C gives 2 to B and 1 to C; setting 1 without a target leaves 2 to
    // B.
    for (const auto &[id, linked] : list()) {
        if (id != proxyId)
            next.set(id, linked);
    }
    if (target)
        next.set(proxyId, *target);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, proxyId, target]() -> QCoro::Task<void> {
        // The target is passed on even when empty, so setting and removing a link share this one
        // call.
        return discardCount(database().proxyDialersDao().set(profileId, proxyId, target));
    });
}

void ProxyDialers::setAll(DialerLinks links) {
    const qint64 profileId = profileId_;
    // The whole map replaces the shown links at once, and the batch gets its own copy of it.
    optimistic(links, [profileId, links]() -> QCoro::Task<void> {
        return runBatch(database(), [profileId, links](Batch &batch) {
            database().proxyDialersDao().setProfileDialersWithBatch(profileId, batch, links);
        });
    });
}

DatabaseSubscription CustomGroupNames::watch(std::function<void(QSet<QString>)> onData,
                                             std::function<void(std::exception_ptr)> onError) {
    return database().proxyGroupsDao().names().watch(
        [onData](QStringList names) { onData(QSet<QString>(names.begin(), names.end())); }, std::move(onError));
}

DatabaseSubscription ProfileGroupsCount::watch(std::function<void(qint64)> onData,
                                               std::function<void(std::exception_ptr)> onError) {
    // Watches the count alone, so a reader of the number need not load the groups.
    return database().proxyGroupsDao().profileGroupsCount(profileId_).watch(std::move(onData), std::move(onError));
}

} // namespace veltrin
