/*
 * Turns stored rows into profiles, scripts, rule providers and icon sets and back, and builds the
 * queries and writes for them. Reading goes from a raw row through a mapping function to the
 * object; writing goes from the object through toCompanion to a set of column values. Each
 * data-access object is handed out by a Database and works through it. Methods ending in WithBatch
 * write into a batch the caller supplies, and those ending in On use a connection the caller
 * already holds, so both can be part of a larger piece of work.
 */
#include "veltrin/database/profile_daos.h"

#include <chrono>
#include <limits>

namespace veltrin {

namespace {

// Whole milliseconds beyond this do not fit a duration in microseconds.
constexpr qint64 kMaxIntervalMillis = std::numeric_limits<qint64>::max() / 1000;

// Multiplying by 1000 must not overflow 64 bits: 9223372036854775 ms is accepted and
// 9223372036854776 is refused, with the same limit below zero. Throwing makes the row unreadable
// instead of giving it a wrapped, meaningless interval.
Duration intervalFromMillis(qint64 millis) {
    if (millis > kMaxIntervalMillis || millis < -kMaxIntervalMillis)
        throw RowMappingError(QStringLiteral("Column auto_update_duration_millis holds %1, out of range").arg(millis));
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(millis));
}

// Limits reads of clash_providers to rows of the rule kind. toCompanion writes the same kind, so
// what is saved through it is found again.
SqlFilter ruleKindOnly() {
    return queries::equals(schema::clashProviders().name(), QStringLiteral("kind"), enumName(ProviderKind::rule));
}

// Keeps the order of the records, and duplicates if there are some.
template <typename Record> QList<qint64> idsOfRecords(const QList<Record> &records) {
    QList<qint64> out;
    out.reserve(records.size());
    for (const Record &r : records)
        out.append(r.id());
    return out;
}

// `where` goes into the statement as it stands, so values belong in `args`, matched to its
// placeholders. An empty `where` selects the whole table. There is no ORDER BY, so callers must
// not rely on the order of the ids.
Selectable<QList<qint64>> idQuery(Database &db, const TableInfo &table, const QString &where = {},
                                  QList<SqlValue> args = {}) {
    QString sql = QStringLiteral("SELECT id FROM ") + quoteIdentifier(table.name());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return Selectable<QList<qint64>>::fromSql(db, {table.name()}, sql, std::move(args),
                                              [](const SqlRows &rows) { return queries::integersOf(rows, "id"); });
}

// The lambda holds its own copy of the rows, so nothing refers to this function's parameter after
// it returns.
template <typename Row> QCoro::Task<void> upsertAll(Database &db, QList<typename Row::Patch> rows) {
    return runBatch(db, [rows](Batch &batch) { TableInfoExt<Row>::putAll(batch, rows); });
}

} // namespace

// ------------------------------------------------------------------ mapping

Profile toProfile(const RawProfile &row) {
    // Columns that may be NULL get a neutral value: no secret key becomes an empty string, no
    // overrides become default ones and no headers become an empty map. Throws RowMappingError
    // when the stored interval is out of range.
    return Profile({
        .id = row.id(),
        .type = row.type(),
        .label = row.label(),
        .currentGroupName = row.currentGroupName(),
        .url = row.url(),
        .ageSecretKey = row.ageSecretKey().value_or(QString()),
        .lastUpdateDate = row.lastUpdateDate(),
        .autoUpdateDuration = intervalFromMillis(row.autoUpdateDurationMillis()),
        .subscriptionInfo = row.subscriptionInfo(),
        .autoUpdate = row.autoUpdate(),
        .selectedMap = row.selectedMap(),
        .unfoldSet = row.unfoldSet(),
        .extendType = row.extendType(),
        .scriptId = row.scriptId(),
        .matchTarget = row.matchTarget(),
        .order = row.order(),
        .overrides = row.overrides().value_or(ProfileOverrides()),
        .providerHeaders = row.providerHeaders().value_or(OrderedMap<QString>()),
        .sendDeviceHeaders = row.sendDeviceHeaders(),
    });
}

// The reverse of toProfile. A given `order` replaces the profile's own, which is how
// setAllWithBatch numbers a list.
ProfilesCompanion toCompanion(const Profile &profile, std::optional<qint64> order) {
    ProfilesCompanion c;
    c.id = profile.id();
    c.type = profile.type();
    c.label = profile.label();
    c.currentGroupName = profile.currentGroupName();
    c.url = profile.url();
    // An empty key is written as no value and toProfile reads no value as an empty key, so the
    // round trip gives the same profile.
    c.ageSecretKey = profile.ageSecretKey().isEmpty() ? std::optional<QString>() : profile.ageSecretKey();
    c.lastUpdateDate = profile.lastUpdateDate();
    c.extendType = profile.extendType();
    c.scriptId = profile.scriptId();
    c.matchTarget = profile.matchTarget();
    // Cut to whole milliseconds, toward zero: an interval of 1500 microseconds is stored as 1 and
    // read back as 1000 microseconds.
    c.autoUpdateDurationMillis =
        qint64(std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration()).count());
    c.subscriptionInfo = profile.subscriptionInfo();
    c.autoUpdate = profile.autoUpdate();
    c.selectedMap = profile.selectedMap();
    c.unfoldSet = profile.unfoldSet();
    // Tests whether an order was given, not whether it is nonzero, so position 0 counts as a real
    // order.
    c.order = order ? order : profile.order();
    // Default overrides are stored as NULL by their converter.
    c.overrides = std::optional<ProfileOverrides>(profile.overrides());
    // As with the secret key, empty headers are written as no value, and toProfile turns that back
    // into an empty map.
    c.providerHeaders =
        profile.providerHeaders().isEmpty() ? std::optional<OrderedMap<QString>>() : profile.providerHeaders();
    c.sendDeviceHeaders = profile.sendDeviceHeaders();
    return c;
}

Script toScript(const RawScript &row) {
    return Script({.id = row.id(),
                   .label = row.label(),
                   .lastUpdateTime = row.lastUpdateTime(),
                   .url = row.url(),
                   .order = row.order()});
}

// Without `order` the script keeps the one it has, possibly none. Both batch writers of ScriptsDao
// call it that way.
ScriptsCompanion toCompanion(const Script &script, std::optional<qint64> order) {
    return ScriptsCompanion{.id = script.id(),
                            .label = script.label(),
                            .lastUpdateTime = script.lastUpdateTime(),
                            .url = script.url(),
                            .order = order ? order : script.order()};
}

// A row without a behavior or format is read as classical and yaml. Saving the provider again
// through toCompanion writes these values out.
ClashProvider toClashProvider(const RawClashProvider &row) {
    return ClashProvider({.id = row.id(),
                          .label = row.label(),
                          .url = row.url(),
                          .behavior = row.behavior().value_or(RuleProviderBehavior::classical),
                          .format = row.format().value_or(RuleProviderFormat::yaml),
                          .order = row.order()});
}

// The kind is fixed to rule, which ruleKindOnly looks for; a row saved with another kind would not
// show up in ClashProvidersDao::query.
ClashProvidersCompanion toCompanion(const ClashProvider &provider, std::optional<qint64> order) {
    return ClashProvidersCompanion{.id = provider.id(),
                                   .kind = ProviderKind::rule,
                                   .label = provider.label(),
                                   .url = provider.url(),
                                   .behavior = std::optional<RuleProviderBehavior>(provider.behavior()),
                                   .format = std::optional<RuleProviderFormat>(provider.format()),
                                   .order = order ? order : provider.order()};
}

IconSet toIconSet(const RawIconSet &row) {
    return IconSet({.id = row.id(),
                    .name = row.name(),
                    .url = row.url(),
                    .icons = row.icons(),
                    .lastUpdateTime = row.lastUpdateTime(),
                    .order = row.order()});
}

// A given `order` wins over the set's own, as in the other toCompanion functions; the batch
// writers of IconSetsDao give none.
IconSetsCompanion toCompanion(const IconSet &set, std::optional<qint64> order) {
    return IconSetsCompanion{.id = set.id(),
                             .name = set.name(),
                             .url = set.url(),
                             .icons = set.icons(),
                             .lastUpdateTime = set.lastUpdateTime(),
                             .order = order ? order : set.order()};
}

// ----------------------------------------------------------------- profiles

ProfilesDao Database::profilesDao() { return ProfilesDao(*this); }

// Orders profiles by `order`, those without one last, and by id when that does not decide. Order 3
// with id 9 comes before order 5 with id 1, and order 8 with id 9 before no order with id 1. Keep
// it in step with the ordering query() asks for, or lists sorted in memory will differ from those
// read from the store.
int ProfilesDao::compare(const Profile &a, const Profile &b) {
    const std::optional<qint64> &x = a.order();
    const std::optional<qint64> &y = b.order();
    // Equal orders fall through to the id comparison at the end.
    if (x && y && *x != *y)
        return *x < *y ? -1 : 1;
    // Exactly one of the two has an order here, and that one goes first.
    if (x.has_value() != y.has_value())
        return x ? -1 : 1;
    // Gives 0 only for the same id, so two different profiles never compare as equal.
    if (a.id() == b.id())
        return 0;
    return a.id() < b.id() ? -1 : 1;
}

// Reads all profiles; the empty filter is followed by the sort order.
NonNullSelectable<Profile> ProfilesDao::query() const {
    return TableInfoExt<RawProfile>::readable<Profile>(*db_, toProfile, std::nullopt,
                                                       queries::orderNullsLastThenId(schema::profiles().name()));
}

NonNullSelectable<Profile> ProfilesDao::get(qint64 id) const {
    return TableInfoExt<RawProfile>::readable<Profile>(
        *db_, toProfile, queries::equals(schema::profiles().name(), QStringLiteral("id"), id));
}

Selectable<QList<qint64>> ProfilesDao::ids() const { return idQuery(*db_, schema::profiles()); }

// The type is stored under its enum name, so renaming that enumerator would make existing rows
// stop matching.
Selectable<QList<qint64>> ProfilesDao::customIds() const {
    return idQuery(*db_, schema::profiles(), QStringLiteral("type = ?"), {enumName(ProfileType::custom)});
}

// The same selection as customIds, for code that already runs on the worker. Such code cannot wait
// for another job there: the pool has a single thread, which would be waiting for itself.
QList<qint64> ProfilesDao::customIdsOn(DbConnection &c) {
    const SqlRows rows =
        c.query(QStringLiteral("SELECT id FROM profiles WHERE type = ?"), {enumName(ProfileType::custom)});
    return queries::integersOf(rows, "id");
}

// Gives nothing both when no row has the id and when the row cannot be decoded, and only the
// second case is logged. A failure of the query itself lies outside the try block and reaches the
// caller.
std::optional<Profile> ProfilesDao::getOn(DbConnection &c, qint64 id) {
    const SqlRows rows =
        c.query(tableops::selectAllColumns(schema::profiles()) + QStringLiteral(" WHERE id = ?"), {id});
    if (rows.rows.isEmpty())
        return std::nullopt;
    try {
        // Both decoding steps can fail: reading the columns, and the mapping, which throws for an
        // interval out of range.
        return toProfile(RowTraits<RawProfile>::read(SqlRow(rows, 0, schema::profiles().name())));
    } catch (...) {
        tableops::logUnreadable(schema::profiles(), std::current_exception());
        return std::nullopt;
    }
}

// Passes the companions on as they are; no order is assigned, unlike in setAllWithBatch.
void ProfilesDao::putAllWithBatch(Batch &batch, const QList<ProfilesCompanion> &rows) const {
    TableInfoExt<RawProfile>::putAll(batch, rows);
}

// Takes the list as the complete new set of profiles, in display order.
void ProfilesDao::setAllWithBatch(Batch &batch, const QList<Profile> &profiles) const {
    QList<ProfilesCompanion> rows;
    rows.reserve(profiles.size());
    // The position in the list becomes the stored order: profiles that held orders 7 and 3 and now
    // come in that sequence are written with 0 and 1.
    for (qsizetype i = 0; i < profiles.size(); ++i)
        rows.append(toCompanion(profiles[i], qint64(i)));
    // The filter covers the rows whose id is not in the list, so leaving a profile out of the list
    // is not the same as leaving it unchanged.
    TableInfoExt<RawProfile>::setAll(batch, rows, queries::idNotAmong(QStringLiteral("id"), idsOfRecords(profiles)));
}

// ------------------------------------------------------------------ scripts

ScriptsDao Database::scriptsDao() { return ScriptsDao(*this); }

NonNullSelectable<Script> ScriptsDao::get(qint64 id) const {
    return TableInfoExt<RawScript>::readable<Script>(
        *db_, toScript, queries::equals(schema::scripts().name(), QStringLiteral("id"), id));
}

// Scripts without an order come last, then the id decides, as for profiles.
NonNullSelectable<Script> ScriptsDao::query() const {
    return TableInfoExt<RawScript>::readable<Script>(*db_, toScript, std::nullopt,
                                                     queries::orderNullsLastThenId(schema::scripts().name()));
}

Selectable<QList<qint64>> ScriptsDao::ids() const { return idQuery(*db_, schema::scripts()); }

// Takes column sets rather than Script objects, so the caller chooses what to write.
QCoro::Task<void> ScriptsDao::putAll(QList<ScriptsCompanion> rows) const {
    return upsertAll<RawScript>(*db_, std::move(rows));
}

// The position passed to the lambda is ignored: the scripts keep their own order values.
void ScriptsDao::putAllWithBatch(Batch &batch, const QList<Script> &scripts) const {
    TableInfoExt<RawScript>::putAll(batch, scripts,
                                    [](const Script &script, qsizetype) { return toCompanion(script); });
}

// Like the profile version, this takes the complete set, but it does not renumber: a script's
// place comes from its own `order`, not from its position in the list.
void ScriptsDao::setAllWithBatch(Batch &batch, const QList<Script> &scripts) const {
    QList<ScriptsCompanion> rows;
    for (const Script &script : scripts)
        rows.append(toCompanion(script));
    TableInfoExt<RawScript>::setAll(batch, rows, queries::idNotAmong(QStringLiteral("id"), idsOfRecords(scripts)));
}

// ----------------------------------------------------------- rule providers

ClashProvidersDao Database::clashProvidersDao() { return ClashProvidersDao(*this); }

// Filtered by kind, so rows of other kinds in the same table never reach toClashProvider.
NonNullSelectable<ClashProvider> ClashProvidersDao::query() const {
    return TableInfoExt<RawClashProvider>::readable<ClashProvider>(
        *db_, toClashProvider, ruleKindOnly(), queries::orderNullsLastThenId(schema::clashProviders().name()));
}

// Gives the file name of each stored rule provider, reading just the two columns needed for it.
Selectable<QStringList> ClashProvidersDao::fileNames() const {
    const SqlFilter kind = ruleKindOnly();
    // The filter's text and its arguments must be passed together, since the text holds the
    // placeholders that the arguments fill.
    return Selectable<QStringList>::fromSql(
        *db_, {schema::clashProviders().name()},
        QStringLiteral("SELECT id, url FROM clash_providers WHERE ") + kind.sql, kind.args, [](const SqlRows &rows) {
            QStringList out;
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const SqlRow row(rows, i);
                // A short-lived provider is built to ask it for its name, so the naming rule stays
                // in ClashProvider. Only id and url come from the row; the label is empty and the
                // behavior and format are fixed, so fileName() must not come to depend on those
                // without this query reading them too.
                out.append(ClashProvider({.id = row.integer("id"),
                                          .label = QString(),
                                          .url = row.text("url"),
                                          .behavior = RuleProviderBehavior::classical,
                                          .format = RuleProviderFormat::yaml})
                               .fileName());
            }
            return out;
        });
}

QCoro::Task<void> ClashProvidersDao::putAll(QList<ClashProvidersCompanion> rows) const {
    return upsertAll<RawClashProvider>(*db_, std::move(rows));
}

// Each provider keeps its own order; the position is ignored here too.
void ClashProvidersDao::putAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const {
    TableInfoExt<RawClashProvider>::putAll(
        batch, providers, [](const ClashProvider &provider, qsizetype) { return toCompanion(provider); });
}

// The providers are written with the orders they carry. Unlike the script and profile versions, no
// filter on the ids is passed to setAll.
void ClashProvidersDao::setAllWithBatch(Batch &batch, const QList<ClashProvider> &providers) const {
    QList<ClashProvidersCompanion> rows;
    for (const ClashProvider &provider : providers)
        rows.append(toCompanion(provider));
    TableInfoExt<RawClashProvider>::setAll(batch, rows, std::nullopt, true);
}

// ---------------------------------------------------------------- icon sets

IconSetsDao Database::iconSetsDao() { return IconSetsDao(*this); }

// Reads all icon sets, with those that have no order at the end.
NonNullSelectable<IconSet> IconSetsDao::query() const {
    return TableInfoExt<RawIconSet>::readable<IconSet>(*db_, toIconSet, std::nullopt,
                                                       queries::orderNullsLastThenId(schema::iconSets().name()));
}

QCoro::Task<void> IconSetsDao::putAll(QList<IconSetsCompanion> rows) const {
    return upsertAll<RawIconSet>(*db_, std::move(rows));
}

// Adds the sets with their own orders, ignoring the position in the list.
void IconSetsDao::putAllWithBatch(Batch &batch, const QList<IconSet> &sets) const {
    TableInfoExt<RawIconSet>::putAll(batch, sets, [](const IconSet &set, qsizetype) { return toCompanion(set); });
}

// Follows the rule provider version: own orders kept, and no id filter given to setAll.
void IconSetsDao::setAllWithBatch(Batch &batch, const QList<IconSet> &sets) const {
    QList<IconSetsCompanion> rows;
    for (const IconSet &set : sets)
        rows.append(toCompanion(set));
    TableInfoExt<RawIconSet>::setAll(batch, rows, std::nullopt, true);
}

} // namespace veltrin
