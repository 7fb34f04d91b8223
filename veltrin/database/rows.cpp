/*
 * Turns database rows into records, and records or change sets back into column values, with one
 * macro producing that code for each table from its column list. Reading goes from SqlRow through
 * readData to the record. Writing goes through one of two `columns` overloads that differ on NULL:
 * a full record leaves such columns out, while a change set writes each slot that was given, NULL
 * included. The insert helpers build change sets and demand certain values as arguments.
 * checkChangeSet works on the finished column values and throws when they do not fit the table's
 * description.
 */
#include "veltrin/database/rows.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(RawProfile, VELTRIN_RAW_PROFILE_FIELDS)
VELTRIN_RECORD_IMPL(RawScript, VELTRIN_RAW_SCRIPT_FIELDS)
VELTRIN_RECORD_IMPL(RawRule, VELTRIN_RAW_RULE_FIELDS)
VELTRIN_RECORD_IMPL(RawDisabledRule, VELTRIN_RAW_DISABLED_RULE_FIELDS)
VELTRIN_RECORD_IMPL(RawProxyGroup, VELTRIN_RAW_PROXY_GROUP_FIELDS)
VELTRIN_RECORD_IMPL(IconRecord, VELTRIN_ICON_RECORD_FIELDS)
VELTRIN_RECORD_IMPL(RawIconSet, VELTRIN_RAW_ICON_SET_FIELDS)
VELTRIN_RECORD_IMPL(RawClashProvider, VELTRIN_RAW_CLASH_PROVIDER_FIELDS)
VELTRIN_RECORD_IMPL(RawCustomProxy, VELTRIN_RAW_CUSTOM_PROXY_FIELDS)
VELTRIN_RECORD_IMPL(RawProxyDialer, VELTRIN_RAW_PROXY_DIALER_FIELDS)
VELTRIN_RECORD_IMPL(IpQualityRecord, VELTRIN_IP_QUALITY_RECORD_FIELDS)

namespace {

// A NULL is dropped rather than written, so an INSERT built from the list gives that column its
// table default. Storing an explicit NULL takes a change set, whose slots do not pass through
// here.
void appendIfValue(ColumnValues &out, const QString &column, SqlValue value) {
    if (!isSqlNull(value))
        out.append({column, std::move(value)});
}

} // namespace

// Expands to one designated initializer per column. C++ wants these in declaration order, so a
// column list must name its fields in the order in which Data declares them.
#define VELTRIN_DB_READ(F, Kind, name, column) .name = dbcol::Kind::read(row, column),
// Column names are literals (no text is built per row written).
#define VELTRIN_DB_ROW_COLUMN(F, Kind, name, column)                                                                   \
    appendIfValue(out, QStringLiteral(column), dbcol::Kind::toSql(r.name()));
// Being given decides, not the value: a slot set to NULL is still appended and so can clear a
// column, while an untouched slot is left out and an update keeps what is stored. The value is
// taken from `applied`, so the converter sees the same getter as for a full record.
#define VELTRIN_DB_SLOT_COLUMN(F, Kind, name, column)                                                                  \
    if (changes.name.isGiven())                                                                                        \
        out.append({QStringLiteral(column), dbcol::Kind::toSql(applied.name())});
// Adds one per column, so that for three columns the reserve argument reads `0 +1 +1 +1`, a
// constant that grows with the list.
#define VELTRIN_DB_COUNT(F, Kind, name, column) +1

// `COLUMNS` is itself a macro that applies the macro passed to it to every column, which keeps
// reading, writing and counting on one list. A column added there reaches all of these at once.
// The `_` only fills the F parameter, which the four macros above ignore.
#define VELTRIN_DB_ROW_IMPL(Name, COLUMNS, tableAccessor)                                                              \
    const TableInfo &RowTraits<Name>::table() { return schema::tableAccessor(); }                                      \
    Name::Data RowTraits<Name>::readData(const SqlRow &row) { return Name::Data{COLUMNS(VELTRIN_DB_READ, _)}; }        \
    Name RowTraits<Name>::read(const SqlRow &row) { return Name(readData(row)); }                                      \
    ColumnValues RowTraits<Name>::columns(const Name &r) {                                                             \
        ColumnValues out;                                                                                              \
        out.reserve(0 COLUMNS(VELTRIN_DB_COUNT, _));                                                                   \
        COLUMNS(VELTRIN_DB_ROW_COLUMN, _)                                                                              \
        return out;                                                                                                    \
    }                                                                                                                  \
    ColumnValues RowTraits<Name>::columns(const Name::Patch &changes) {                                                \
        /* the given values, laid over a row of defaults */                                                            \
        const Name applied = Name().copyWith(changes);                                                                 \
        ColumnValues out;                                                                                              \
        out.reserve(0 COLUMNS(VELTRIN_DB_COUNT, _));                                                                   \
        COLUMNS(VELTRIN_DB_SLOT_COLUMN, _)                                                                             \
        return out;                                                                                                    \
    }

// Each line ties a record type to its column list and to the schema accessor of its table; the
// three must belong together, since the column names read and written come from the list while the
// table comes from the accessor.
VELTRIN_DB_ROW_IMPL(RawProfile, VELTRIN_RAW_PROFILE_COLUMNS, profiles)
VELTRIN_DB_ROW_IMPL(RawScript, VELTRIN_RAW_SCRIPT_COLUMNS, scripts)
VELTRIN_DB_ROW_IMPL(RawRule, VELTRIN_RAW_RULE_COLUMNS, rules)
VELTRIN_DB_ROW_IMPL(RawDisabledRule, VELTRIN_RAW_DISABLED_RULE_COLUMNS, disabledRules)
VELTRIN_DB_ROW_IMPL(RawProxyGroup, VELTRIN_RAW_PROXY_GROUP_COLUMNS, proxyGroups)
VELTRIN_DB_ROW_IMPL(IconRecord, VELTRIN_ICON_RECORD_COLUMNS, iconRecords)
VELTRIN_DB_ROW_IMPL(RawIconSet, VELTRIN_RAW_ICON_SET_COLUMNS, iconSets)
VELTRIN_DB_ROW_IMPL(RawClashProvider, VELTRIN_RAW_CLASH_PROVIDER_COLUMNS, clashProviders)
VELTRIN_DB_ROW_IMPL(RawCustomProxy, VELTRIN_RAW_CUSTOM_PROXY_COLUMNS, customProxies)
VELTRIN_DB_ROW_IMPL(RawProxyDialer, VELTRIN_RAW_PROXY_DIALER_COLUMNS, proxyDialers)
VELTRIN_DB_ROW_IMPL(IpQualityRecord, VELTRIN_IP_QUALITY_RECORD_COLUMNS, ipQualities)

ProfilesCompanion profilesInsert(ProfileType type, const QString &label, const QString &url, ExtendType extendType,
                                 qint64 autoUpdateDurationMillis, bool autoUpdate,
                                 const OrderedMap<QString> &selectedMap, const OrderedSet<QString> &unfoldSet,
                                 ProfilesCompanion more) {
    // The arguments are assigned over `more`, so they win when both set the same slot: a label "b"
    // replaces a label "a" already in `more`. Slots set only in `more` pass through unchanged, and
    // the other insert helpers with a `more` parameter work the same way.
    more.type = type;
    more.label = label;
    more.url = url;
    more.extendType = extendType;
    more.autoUpdateDurationMillis = autoUpdateDurationMillis;
    more.autoUpdate = autoUpdate;
    more.selectedMap = selectedMap;
    more.unfoldSet = unfoldSet;
    return more;
}

ScriptsCompanion scriptsInsert(const QString &label, const DateTime &lastUpdateTime, ScriptsCompanion more) {
    more.label = label;
    more.lastUpdateTime = lastUpdateTime;
    return more;
}

// The owning profile is not demanded, because a rule may have a NULL profile_id; the orphan purge
// of a restore keeps such rows.
RulesCompanion rulesInsert(RuleAction ruleAction, RulesCompanion more) {
    more.ruleAction = ruleAction;
    return more;
}

// Both halves of the link are plain integers, so neither can be missing.
DisabledRulesCompanion disabledRulesInsert(qint64 profileId, qint64 ruleId) {
    return DisabledRulesCompanion{.profileId = profileId, .ruleId = ruleId};
}

ProxyGroupsCompanion proxyGroupsInsert(qint64 profileId, const QString &name, const QString &type,
                                       ProxyGroupsCompanion more) {
    more.profileId = profileId;
    more.name = name;
    more.type = type;
    return more;
}

IconRecordsCompanion iconRecordsInsert(const QString &url, qint64 lastAccessed) {
    return IconRecordsCompanion{.url = url, .lastAccessed = lastAccessed};
}

IconSetsCompanion iconSetsInsert(const QString &name, const QString &url, const QList<IconSetIcon> &icons,
                                 IconSetsCompanion more) {
    more.name = name;
    more.url = url;
    more.icons = icons;
    return more;
}

ClashProvidersCompanion clashProvidersInsert(ProviderKind kind, const QString &label, const QString &url,
                                             ClashProvidersCompanion more) {
    more.kind = kind;
    more.label = label;
    more.url = url;
    return more;
}

// Slots not named in the initializer keep their default state, here and in the other helpers that
// take no `more`.
ProxyDialersCompanion proxyDialersInsert(qint64 profileId, qint64 proxyId, const QString &target) {
    return ProxyDialersCompanion{.profileId = profileId, .proxyId = proxyId, .target = target};
}

IpQualitiesCompanion ipQualitiesInsert(const QString &ip, const IpQuality &quality, const DateTime &checkedAt) {
    return IpQualitiesCompanion{.ip = ip, .quality = quality, .checkedAt = checkedAt};
}

// Collects every problem before throwing, so one message names them all. If table t requires a and
// b and neither is nullable, an insert with a NULL and b absent gives "Invalid data for t: a (no
// value), b (required)".
void checkChangeSet(const TableInfo &table, const ColumnValues &columns, bool isInsert) {
    QStringList offending;
    QStringList present;
    for (const auto &[name, value] : columns) {
        present.append(name);
        // hasColumn comes first so that `column` is asked only for names the table has; a name it
        // lacks is passed over without being reported.
        if (isSqlNull(value) && table.hasColumn(name) && !table.column(name).nullable)
            offending.append(name + QStringLiteral(" (no value)"));
    }
    // An update may leave out required columns, as the row already holds them. The test is by name
    // alone, so a required column given as NULL counts as present and is not listed a second time.
    if (isInsert) {
        for (const ColumnInfo &c : table.columns())
            if (c.required && !present.contains(c.name))
                offending.append(c.name + QStringLiteral(" (required)"));
    }
    if (!offending.isEmpty())
        throw InvalidDataException(QStringLiteral("Invalid data for ") + table.name() + QStringLiteral(": ") +
                                   offending.join(QStringLiteral(", ")));
}

} // namespace veltrin
