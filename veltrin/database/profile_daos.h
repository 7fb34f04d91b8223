#pragma once

// Access to the four tables whose rows carry an integer position: profiles,
// scripts, rule providers (the rows of kind "rule" in clash_providers) and
// icon sets. Every list query orders by position ascending, rows without a
// position last, then by id; unreadable rows are logged and left out.
//
//     QCoro::Task<QList<Profile>> reading = database().profilesDao().query().get();
//     const QList<Profile> profiles = co_await reading;
//
// The `...WithBatch` operations only add steps to a batch; the caller runs
// it (`runBatch`), so a whole replacement is one transaction. Rows become
// records through `toProfile` ... and records become change sets through
// `toCompanion`, which sets every column (an empty value writes NULL where
// the column takes one) so that a record read back equals the one written.

#include "veltrin/database/queries.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/script.h"

namespace veltrin {

Profile toProfile(const RawProfile &row);
// An empty age secret key and empty provider headers write NULL, default
// overrides too; the interval is stored in whole milliseconds.
ProfilesCompanion toCompanion(const Profile &profile, std::optional<qint64> order = std::nullopt);

Script toScript(const RawScript &row);
ScriptsCompanion toCompanion(const Script &script, std::optional<qint64> order = std::nullopt);

// A NULL behavior reads as classical, a NULL format as yaml.
ClashProvider toClashProvider(const RawClashProvider &row);
// Always of kind rule.
ClashProvidersCompanion toCompanion(const ClashProvider &provider, std::optional<qint64> order = std::nullopt);

IconSet toIconSet(const RawIconSet &row);
IconSetsCompanion toCompanion(const IconSet &set, std::optional<qint64> order = std::nullopt);

class ProfilesDao {
public:
    explicit ProfilesDao(Database &db) : db_(&db) {}

    // The list order in memory: a set position before a missing one, the
    // smaller position first, otherwise the smaller id. <0, 0 or >0.
    static int compare(const Profile &a, const Profile &b);

    NonNullSelectable<Profile> query() const;
    // Read with getSingleOrNull(): none when absent or unreadable.
    NonNullSelectable<Profile> get(qint64 id) const;
    Selectable<QList<qint64>> ids() const;
    Selectable<QList<qint64>> customIds() const;
    // The custom profiles' ids and one profile's row, as worker-side steps.
    static QList<qint64> customIdsOn(DbConnection &c);
    static std::optional<Profile> getOn(DbConnection &c, qint64 id);

    void putAllWithBatch(Batch &batch, const QList<ProfilesCompanion> &rows) const;
    // The profiles take their list positions (0, 1, ...) as order; the
    // other profiles are deleted after the upserts (their rules, groups and
    // dialer links with them).
    void setAllWithBatch(Batch &batch, const QList<Profile> &profiles) const;

private:
    Database *db_;
};

class ScriptsDao {
public:
    explicit ScriptsDao(Database &db) : db_(&db) {}

    NonNullSelectable<Script> get(qint64 id) const;
    NonNullSelectable<Script> query() const;
    Selectable<QList<qint64>> ids() const;

    QCoro::Task<void> putAll(QList<ScriptsCompanion> rows) const;
    void putAllWithBatch(Batch &batch, const QList<Script> &scripts) const;
    // Upserts with the scripts' own positions, then deletes the others.
    void setAllWithBatch(Batch &batch, const QList<Script> &scripts) const;

private:
    Database *db_;
};

class ClashProvidersDao {
public:
    explicit ClashProvidersDao(Database &db) : db_(&db) {}

    NonNullSelectable<ClashProvider> query() const;
    // The cache file name of every rule provider; a row without id or url
    // fails the read.
    Selectable<QStringList> fileNames() const;

    QCoro::Task<void> putAll(QList<ClashProvidersCompanion> rows) const;
    void putAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const;
    // Empties the whole table (rows of every kind), then upserts.
    void setAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const;

private:
    Database *db_;
};

class IconSetsDao {
public:
    explicit IconSetsDao(Database &db) : db_(&db) {}

    NonNullSelectable<IconSet> query() const;

    QCoro::Task<void> putAll(QList<IconSetsCompanion> rows) const;
    void putAllWithBatch(Batch &batch, const QList<IconSet> &sets) const;
    // Empties the table, then upserts.
    void setAllWithBatch(Batch &batch, const QList<IconSet> &sets) const;

private:
    Database *db_;
};

} // namespace veltrin
