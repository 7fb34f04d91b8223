/*
 * Describes the tables and indexes as data and builds their SQL text; nothing here runs a
 * statement. Helper functions make ColumnInfo values, a TableInfo collects them with its primary
 * key, and createStatementAs or addColumnStatement joins their definition() texts. Each table and
 * index function builds its object on the first call and returns the same one afterwards, so the
 * pointers gathered by allTables and allSchemaEntities stay valid until the program ends. Changing
 * a definition changes the SQL made for new tables, but not a table that already exists.
 */
#include "veltrin/database/schema.h"

#include <stdexcept>

namespace veltrin {

namespace {

// Fills ColumnInfo by position: name, type, nullable, default, constraint, required. nullable ends
// up in the SQL; required does not, it marks a column that an insert has to supply. No default is
// set here, so a caller that wants one assigns defaultValue afterwards.
ColumnInfo integerColumn(const char *name, bool nullable, bool required, QString constraint = {}) {
    return ColumnInfo{
        QString::fromLatin1(name), QStringLiteral("INTEGER"), nullable, std::nullopt, std::move(constraint), required};
}

// Also used for enumerations, maps, sets and JSON, which the row kinds store as text. The SQL type
// alone doesn't show which converter a column needs.
ColumnInfo textColumn(const char *name, bool nullable, bool required, QString constraint = {}) {
    return ColumnInfo{
        QString::fromLatin1(name), QStringLiteral("TEXT"), nullable, std::nullopt, std::move(constraint), required};
}

// NOT NULL but not required. Together with kIdKey this makes a single INTEGER primary key, for
// which SQLite assigns a value when the insert leaves it out.
ColumnInfo idColumn() { return integerColumn("id", false, false); }

// SQL type INTEGER, with a CHECK that limits the values. For src the constraint reads CHECK ("src"
// IN (0, 1)), with the name quoted as in the column definition itself.
ColumnInfo booleanColumn(const char *name, bool required, std::optional<bool> defaultValue = std::nullopt) {
    const QString n = QString::fromLatin1(name);
    ColumnInfo c{n,
                 QStringLiteral("INTEGER"),
                 false,
                 std::nullopt,
                 QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoteIdentifier(n)),
                 required};
    // Tests whether a default was given, not whether it is true, so a default of false is still
    // written, as DEFAULT 0.
    if (defaultValue)
        c.defaultValue = *defaultValue ? QStringLiteral("1") : QStringLiteral("0");
    return c;
}

// Gives, for profiles, REFERENCES profiles (id) ON DELETE CASCADE: deleting the parent row deletes
// the rows that refer to it. The name goes in unquoted, so it must be a plain identifier, and the
// parent table must have an id column. SQLite applies this only on connections where foreign key
// enforcement is on.
QString references(const char *table) {
    return QStringLiteral("REFERENCES %1 (id) ON DELETE CASCADE").arg(QLatin1String(table));
}

// Copied into each table with an id key on that table's first use. Such a table must not be
// requested while globals of other source files are still being initialised, as this list might
// not exist yet.
const QStringList kIdKey{QStringLiteral("id")};

} // namespace

// Doubles inner quotes before adding the outer ones, so a"b becomes "a""b". Quoting is not
// optional here: several tables have a column named order, which is an SQL keyword and would be a
// syntax error when bare.
QString quoteIdentifier(const QString &name) {
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// Joins name, type, nullability, default and constraint in that order. For send_device_headers the
// result is "send_device_headers" INTEGER NOT NULL DEFAULT 1 CHECK ("send_device_headers" IN (0,
// 1)).
QString ColumnInfo::definition() const {
    QString out =
        quoteIdentifier(name) + u' ' + type + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default is inserted as raw SQL, so a text default must bring its own single quotes, as
    // the one in proxyGroups does.
    if (defaultValue)
        out += QStringLiteral(" DEFAULT ") + *defaultValue;
    if (!constraint.isEmpty())
        out += u' ' + constraint;
    return out;
}

// primaryKey must hold at least one name and name columns of the same list: createStatementAs
// writes the PRIMARY KEY clause in every case and copies the names as given.
TableInfo::TableInfo(QString name, QList<ColumnInfo> columns, QStringList primaryKey)
    : name_(std::move(name)), columns_(std::move(columns)), primaryKey_(std::move(primaryKey)) {}

// Returns the unquoted names in declaration order; pass them through quoteIdentifier before
// placing them in SQL.
QStringList TableInfo::columnNames() const {
    QStringList out;
    for (const ColumnInfo &c : columns_)
        out.append(c.name);
    return out;
}

// Exact, case-sensitive match. The reference points into this table's own list and lives as long
// as the table. An unknown name throws, so test with hasColumn first when the name may be absent.
const ColumnInfo &TableInfo::column(const QString &name) const {
    for (const ColumnInfo &c : columns_)
        if (c.name == name)
            return c;
    throw std::out_of_range("no such column: " + name.toStdString());
}

bool TableInfo::hasColumn(const QString &name) const {
    for (const ColumnInfo &c : columns_)
        if (c.name == name)
            return true;
    return false;
}

QString TableInfo::createStatement() const { return createStatementAs(name_); }

// The same columns, constraints and key under another table name; only the name after IF NOT
// EXISTS differs from createStatement. For icon_records the text in brackets is "url" TEXT NOT
// NULL, "last_accessed" INTEGER NOT NULL, PRIMARY KEY ("url"). If a table of that name exists, the
// statement does nothing, even when its columns differ.
QString TableInfo::createStatementAs(const QString &tableName) const {
    QStringList definitions;
    for (const ColumnInfo &c : columns_)
        definitions.append(c.definition());
    // The key is a clause of the table and not part of a column, so that one form serves keys of
    // one and of two columns, such as PRIMARY KEY ("profile_id", "rule_id").
    QStringList key;
    for (const QString &k : primaryKey_)
        key.append(quoteIdentifier(k));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(tableName) + QStringLiteral(" (") +
           definitions.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") + key.join(QStringLiteral(", ")) +
           QStringLiteral("));");
}

// Uses the same definition() as table creation, so an added column matches a freshly created one.
// An unknown column throws from column(). SQLite refuses to add a NOT NULL column without a
// default, so of the NOT NULL columns only those with one, such as send_device_headers, can be
// added this way.
QString TableInfo::addColumnStatement(const QString &columnName) const {
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(name_) + QStringLiteral(" ADD COLUMN ") +
           column(columnName).definition() + u';';
}

namespace schema {

// Parent of rules, disabled_rules, proxy_groups and proxy_dialers through their foreign keys.
// script_id has no such constraint, so the database neither checks it nor changes it when a script
// is deleted. The last column has a default of 1 and is therefore not required.
const TableInfo &profiles() {
    static const TableInfo table(QStringLiteral("profiles"),
                                 {
                                     idColumn(),
                                     textColumn("type", false, true),
                                     textColumn("label", false, true),
                                     textColumn("current_group_name", true, false),
                                     textColumn("url", false, true),
                                     textColumn("age_secret_key", true, false),
                                     integerColumn("last_update_date", true, false),
                                     textColumn("extend_type", false, true),
                                     integerColumn("script_id", true, false),
                                     textColumn("match_target", true, false),
                                     integerColumn("auto_update_duration_millis", false, true),
                                     textColumn("subscription_info", true, false),
                                     booleanColumn("auto_update", true),
                                     textColumn("selected_map", false, true),
                                     textColumn("unfold_set", false, true),
                                     integerColumn("order", true, false),
                                     textColumn("overrides", true, false),
                                     textColumn("provider_headers", true, false),
                                     booleanColumn("send_device_headers", false, true),
                                 },
                                 kIdKey);
    return table;
}

// last_update_time is NOT NULL here, while profiles and icon_sets allow NULL for their update
// time, so a script can't be stored without one.
const TableInfo &scripts() {
    static const TableInfo table(QStringLiteral("scripts"),
                                 {
                                     idColumn(),
                                     textColumn("label", false, true),
                                     integerColumn("last_update_time", false, true),
                                     textColumn("url", true, false),
                                     integerColumn("order", true, false),
                                 },
                                 kIdKey);
    return table;
}

// profile_id is nullable; a rule with NULL there refers to no profile and survives the deletion of
// any. order is TEXT, so SQL sorts it as text, where "10" comes before "9".
const TableInfo &rules() {
    static const TableInfo table(QStringLiteral("rules"),
                                 {
                                     idColumn(),
                                     integerColumn("profile_id", true, false, references("profiles")),
                                     textColumn("rule_action", false, true),
                                     textColumn("content", true, false),
                                     textColumn("rule_target", true, false),
                                     textColumn("rule_provider", true, false),
                                     textColumn("sub_rule", true, false),
                                     booleanColumn("no_resolve", false, false),
                                     booleanColumn("src", false, false),
                                     textColumn("order", true, false),
                                 },
                                 kIdKey);
    return table;
}

// The pair of ids is the key, so a rule is listed at most once per profile. Deleting either the
// profile or the rule removes the entry through the cascade.
const TableInfo &disabledRules() {
    static const TableInfo table(QStringLiteral("disabled_rules"),
                                 {
                                     integerColumn("profile_id", false, true, references("profiles")),
                                     integerColumn("rule_id", false, true, references("rules")),
                                 },
                                 {QStringLiteral("profile_id"), QStringLiteral("rule_id")});
    return table;
}

// Built in a lambda because the helper for text columns takes no default: the column is made
// first, changed, and then copied into the list.
const TableInfo &proxyGroups() {
    static const TableInfo table = [] {
        ColumnInfo definition = textColumn("definition", false, false);
        // The inner single quotes make this an SQL string literal, giving DEFAULT '{}'. With the
        // default in place the column needs no value at insert and is marked as not required.
        definition.defaultValue = QStringLiteral("'{}'");
        return TableInfo(QStringLiteral("proxy_groups"),
                         {
                             idColumn(),
                             integerColumn("profile_id", false, true, references("profiles")),
                             textColumn("name", false, true),
                             textColumn("type", false, true),
                             textColumn("proxies", true, false),
                             textColumn("use", true, false),
                             definition,
                             textColumn("order", true, false),
                         },
                         kIdKey);
    }();
    return table;
}

// Keyed by url and without an id, so each url has one record.
const TableInfo &iconRecords() {
    static const TableInfo table(QStringLiteral("icon_records"),
                                 {
                                     textColumn("url", false, true),
                                     integerColumn("last_accessed", false, true),
                                 },
                                 {QStringLiteral("url")});
    return table;
}

const TableInfo &iconSets() {
    static const TableInfo table(QStringLiteral("icon_sets"),
                                 {
                                     idColumn(),
                                     textColumn("name", false, true),
                                     textColumn("url", false, true),
                                     textColumn("icons", false, true),
                                     integerColumn("last_update_time", true, false),
                                     integerColumn("order", true, false),
                                 },
                                 kIdKey);
    return table;
}

const TableInfo &clashProviders() {
    static const TableInfo table(QStringLiteral("clash_providers"),
                                 {
                                     idColumn(),
                                     textColumn("kind", false, true),
                                     textColumn("label", false, true),
                                     textColumn("url", false, true),
                                     textColumn("behavior", true, false),
                                     textColumn("format", true, false),
                                     integerColumn("order", true, false),
                                 },
                                 kIdKey);
    return table;
}

// Unlike in proxy_groups, definition has no default here and an insert must supply it.
const TableInfo &customProxies() {
    static const TableInfo table(QStringLiteral("custom_proxies"),
                                 {
                                     idColumn(),
                                     textColumn("definition", false, true),
                                     textColumn("order", true, false),
                                     textColumn("empty_options", true, false),
                                 },
                                 kIdKey);
    return table;
}

// One target for each pair of profile and proxy. Deleting the profile or the custom proxy deletes
// the row.
const TableInfo &proxyDialers() {
    static const TableInfo table(QStringLiteral("proxy_dialers"),
                                 {
                                     integerColumn("profile_id", false, true, references("profiles")),
                                     integerColumn("proxy_id", false, true, references("custom_proxies")),
                                     textColumn("target", false, true),
                                 },
                                 {QStringLiteral("profile_id"), QStringLiteral("proxy_id")});
    return table;
}

const TableInfo &ipQualities() {
    static const TableInfo table(QStringLiteral("ip_qualities"),
                                 {
                                     textColumn("ip", false, true),
                                     textColumn("quality", false, true),
                                     integerColumn("checked_at", false, true),
                                 },
                                 {QStringLiteral("ip")});
    return table;
}

const IndexInfo &idxRuleTarget() {
    static const IndexInfo index{QStringLiteral("idx_rule_target"), QStringLiteral("rules"),
                                 QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)")};
    return index;
}

// order is quoted because it is a keyword. With profile_id first, the index can serve a query that
// picks one profile and sorts its rules by order. The statement lacks IF NOT EXISTS, as the other
// index statements do, so running it while the index exists fails.
const IndexInfo &idxRulesProfileOrder() {
    static const IndexInfo index{
        QStringLiteral("idx_rules_profile_order"), QStringLiteral("rules"),
        QStringLiteral("CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")")};
    return index;
}

const IndexInfo &idxProxyGroupsProfileOrder() {
    static const IndexInfo index{
        QStringLiteral("idx_proxy_groups_profile_order"), QStringLiteral("proxy_groups"),
        QStringLiteral("CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")")};
    return index;
}

// Sorted by last_accessed first, so the longest unused icons can be found in order; as url is also
// in the index, such a query needn't read the table.
const IndexInfo &lastAccessedUrl() {
    static const IndexInfo index{QStringLiteral("last_accessed_url"), QStringLiteral("icon_records"),
                                 QStringLiteral("CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)")};
    return index;
}

// Parents stand before the tables that refer to them: profiles before rules, rules before
// disabled_rules, custom_proxies before proxy_dialers. Keep that order when adding a table, and
// add it here, or tableNamed and allSchemaEntities won't find it.
const QList<const TableInfo *> &allTables() {
    static const QList<const TableInfo *> tables{
        &profiles(), &scripts(),        &rules(),         &disabledRules(), &proxyGroups(), &iconRecords(),
        &iconSets(), &clashProviders(), &customProxies(), &proxyDialers(),  &ipQualities(),
    };
    return tables;
}

// Each entry has exactly one pointer set, either the table or the index, so callers must test
// before using one. Tables come first because CREATE INDEX needs its table to exist: 11 tables
// followed by 4 indexes.
const QList<SchemaEntity> &allSchemaEntities() {
    static const QList<SchemaEntity> entities = [] {
        QList<SchemaEntity> out;
        for (const TableInfo *t : allTables())
            out.append(SchemaEntity{t, nullptr});
        for (const IndexInfo *i :
             {&idxRuleTarget(), &idxRulesProfileOrder(), &idxProxyGroupsProfileOrder(), &lastAccessedUrl()})
            out.append(SchemaEntity{nullptr, i});
        return out;
    }();
    return entities;
}

// Exact, case-sensitive search. An unknown name gives nullptr and no exception, unlike
// TableInfo::column, so the result has to be tested.
const TableInfo *tableNamed(const QString &name) {
    for (const TableInfo *t : allTables())
        if (t->name() == name)
            return t;
    return nullptr;
}

} // namespace schema

} // namespace veltrin
