/*
 * Builds the tables of a new store, or carries an older file forward one step at a time until its
 * tables have the current layout. upgradeDatabaseSchema runs the steps in ascending version order,
 * and many of them look at the columns really present before acting, so a table that already has
 * the newer shape is left alone. The larger conversions read old rows into memory, replace the
 * tables, then write the rows back in the new form. Tables and columns are created from today's
 * definitions, so a table made by an early step already has the columns that later steps would
 * add.
 */
#include "veltrin/database/migrations.h"

#include "veltrin/common/indexing.h"
#include "veltrin/common/json.h"
#include "veltrin/config/rule.h"
#include "veltrin/database/connection.h"
#include "veltrin/database/schema.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace veltrin {

namespace {

// An empty column set is taken to mean that the table does not exist. Gives true only when the
// table was created here.
bool createTableIfMissing(DbConnection &c, const TableInfo &table) {
    if (!c.columnsOf(table.name()).isEmpty())
        return false;
    c.execute(table.createStatement());
    return true;
}

// Does nothing when the table is missing or already has the column, since SQLite rejects a
// duplicate column and the failure would roll the upgrade back. For example, a version-5 file gets
// custom_proxies at the step below 10, with `empty_options` in it, so the step below 20 finds
// nothing to add.
void addColumnIfMissing(DbConnection &c, const TableInfo &table, const QString &column) {
    const QSet<QString> columns = c.columnsOf(table.name());
    if (columns.isEmpty() || columns.contains(column))
        return;
    c.execute(table.addColumnStatement(column));
}

// Must run before migrateToCustomProfiles, which reads and updates `extend_type`. With the column
// already renamed, or no profiles table, nothing runs.
void renameColumnIfPresent(DbConnection &c) {
    if (c.columnsOf(QStringLiteral("profiles")).contains(QStringLiteral("overwrite_type")))
        c.execute(QStringLiteral("ALTER TABLE profiles RENAME COLUMN overwrite_type TO extend_type"));
}

void createIndex(DbConnection &c, const IndexInfo &index) { c.execute(index.createStatement); }

// Version-1 rules kept each rule as one text line in `value`.
void migrateV1Rules(DbConnection &c) {
    // The `value` column marks the old text layout; without it the rules are already split and
    // only the mapping order below is converted.
    if (c.columnsOf(QStringLiteral("rules")).contains(QStringLiteral("value"))) {
        // SQLite adds a NOT NULL column only with a default that is not NULL. The defaults last
        // until the loop below writes the parsed values.
        for (const char *statement :
             {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"",
              "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
              "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
              "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
              "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
            c.execute(QString::fromLatin1(statement));
        const SqlRows rows = c.query(QStringLiteral("SELECT id, value FROM rules"));
        for (qsizetype i = 0; i < rows.rows.size(); ++i) {
            const SqlRow row(rows, i);
            const qint64 id = row.integer("id");
            // A NULL `value` is parsed as an empty line rather than skipped, so that row also goes
            // through the update.
            const Rule rule = Rule::parse(row.optionalText("value").value_or(QString()), id);
            // A part the rule does not have is bound as an empty SqlValue, which keeps it distinct
            // from an empty string.
            const auto text = [](const std::optional<QString> &v) { return v ? SqlValue(*v) : SqlValue(); };
            c.execute(
                QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                               "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?"),
                {enumName(rule.ruleAction()), text(rule.content()), text(rule.ruleTarget()), text(rule.ruleProvider()),
                 text(rule.subRule()), sqlBool(rule.noResolve()), sqlBool(rule.src()), id});
        }
        // The text goes only after every row has been parsed, as it is the only source for the new
        // columns.
        c.execute(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    }
    // Old files may lack the mapping table altogether.
    if (c.columnsOf(QStringLiteral("profile_rule_mapping")).isEmpty())
        return;
    // Within a scene the old layout put the highest `order` first, and the newest id first among
    // equals. Later reads sort ascending, as migrateToCustomProfiles does, so the rows are read
    // here in their old sequence and given new keys; this relies on the keys being generated in
    // ascending order.
    const SqlRows mappings =
        c.query(QStringLiteral("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC"));
    // One run of keys covers the mappings of all scenes, and row i takes key i. With old orders 5,
    // 9 and 7 in one scene, the row with 9 gets the first of the three keys, 7 the second and 5
    // the third.
    const QList<QString> keys = indexing().generateNKeys(int(mappings.rows.size()));
    for (qsizetype i = 0; i < mappings.rows.size(); ++i)
        c.execute(QStringLiteral("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?"),
                  {keys.at(i), SqlRow(mappings, i).integer("id")});
}

// From version 17 on custom proxies are global; profile-owned ones go.
void dropProfileCustomProxies(DbConnection &c) {
    if (!c.columnsOf(QStringLiteral("custom_proxies")).contains(QStringLiteral("profile_id")))
        return;
    // Must come before the rebuild: once profile_id is gone, owned proxies can no longer be told
    // from global ones.
    c.execute(QStringLiteral("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL"));
    c.execute(QStringLiteral("DROP INDEX IF EXISTS idx_custom_proxies_profile_order"));
    rebuildTable(c, schema::customProxies());
}

// Where an old rule goes in the new layout. No profileId means a global rule; `order` is the sort
// key of the mapping that decided the owner, carried over unchanged.
struct RuleOwner {
    std::optional<qint64> profileId;
    SqlValue order;
};

// The version-17 conversion: from the rule mapping table to per-profile
// rules plus disabled global rules.
void migrateToCustomProfiles(DbConnection &c) {
    // The expression is evaluated for each old row: an empty url gives 'file', anything else
    // 'url'. A NULL url also gives 'url', because comparing NULL with '' is not true and falls to
    // ELSE.
    if (!c.columnsOf(QStringLiteral("profiles")).contains(QStringLiteral("type")))
        rebuildTable(c, schema::profiles(),
                     {{QStringLiteral("type"), QStringLiteral("CASE WHEN url = '' THEN 'file' ELSE 'url' END")}});

    // Profiles in a mode that no longer exists. They are collected before the update below, which
    // makes them look like any standard profile. A NULL extend_type matches neither statement,
    // since NOT IN gives NULL for it.
    QSet<qint64> retired;
    {
        const SqlRows rows =
            c.query(QStringLiteral("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')"));
        for (qsizetype i = 0; i < rows.rows.size(); ++i)
            retired.insert(SqlRow(rows, i).integer("id"));
    }
    c.execute(QStringLiteral("UPDATE profiles SET extend_type = 'standard', match_target = NULL WHERE extend_type NOT "
                             "IN ('standard', 'script')"));

    // Without the mapping table there is nothing to convert once the rules
    // are per profile. A file whose rules are still in the old layout
    // converts with no mappings (its rules have no owner), so it does not
    // end up without the per-profile tables.
    const bool hasMapping = !c.columnsOf(QStringLiteral("profile_rule_mapping")).isEmpty();
    if (!hasMapping && c.columnsOf(QStringLiteral("rules")).contains(QStringLiteral("profile_id")))
        return;

    QSet<qint64> profileIds;
    {
        const SqlRows rows = c.query(QStringLiteral("SELECT id FROM profiles"));
        for (qsizetype i = 0; i < rows.rows.size(); ++i)
            profileIds.insert(SqlRow(rows, i).integer("id"));
    }
    // Kept in memory because the rules table is dropped below and created again under the same
    // name. Without an old table this stays empty and no rule is inserted.
    SqlRows oldRules;
    if (!c.columnsOf(QStringLiteral("rules")).isEmpty())
        oldRules = c.query(QStringLiteral(
            "SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM rules"));

    // Each rule gets one row in the new table and so one owner; the first suitable mapping read
    // decides it.
    QMap<qint64, RuleOwner> owners;
    QList<qint64> ownerOrder; // global rules in reading order
    QList<QPair<qint64, qint64>> disabled;
    // `profile_id IS NOT NULL` is 0 for global mappings and 1 for the others, so global ones are
    // read first. If rule 7 is both global and added to profile 2, the global mapping claims it
    // and the later one finds it taken.
    const SqlRows mappings =
        hasMapping ? c.query(QStringLiteral("SELECT profile_id, rule_id, scene, \"order\" FROM "
                                            "profile_rule_mapping ORDER BY profile_id IS NOT NULL, \"order\""))
                   : SqlRows();
    for (qsizetype i = 0; i < mappings.rows.size(); ++i) {
        const SqlRow row(mappings, i);
        const std::optional<qint64> profile = row.optionalInteger("profile_id");
        const qint64 rule = row.integer("rule_id");
        const std::optional<QString> scene = row.optionalText("scene");
        const SqlValue order = row.value("order");
        // Skips mappings of profiles that no longer exist; otherwise the new rows would refer to a
        // missing profile.
        if (profile && !profileIds.contains(*profile))
            continue;
        // A mapping with a scene but no profile matches none of the three branches and is left
        // out.
        if (!profile && !scene) {
            if (!owners.contains(rule)) {
                owners.insert(rule, RuleOwner{std::nullopt, order});
                ownerOrder.append(rule);
            }
        } else if (profile && scene == QLatin1String("added") && !retired.contains(*profile)) {
            // A rule added to several profiles goes to the one whose mapping sorts first by
            // `order`. Rules added only to a retired-mode profile get no owner here and are not
            // carried over.
            if (!owners.contains(rule))
                owners.insert(rule, RuleOwner{profile, order});
        } else if (profile && scene == QLatin1String("disabled")) {
            // Only noted for now: whether the rule survives is not known until the old rules have
            // been walked through.
            disabled.append({*profile, rule});
        }
    }
    // A retired-mode profile starts with every global rule disabled.
    for (qint64 rule : ownerOrder)
        for (qint64 profile : retired)
            disabled.append({profile, rule});

    // Everything needed from the old tables has been read by now. The group and dialer tables are
    // created again empty.
    for (const char *table : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
        c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
    // proxy_groups comes from the current definition and so already has `definition`, which makes
    // the step below 18 leave it alone.
    for (const TableInfo *table :
         {&schema::rules(), &schema::disabledRules(), &schema::proxyGroups(), &schema::proxyDialers()})
        c.execute(table->createStatement());
    // Dropping a table drops its indexes too, so they are made again for the new tables.
    for (const IndexInfo *index :
         {&schema::idxRuleTarget(), &schema::idxRulesProfileOrder(), &schema::idxProxyGroupsProfileOrder()})
        createIndex(c, *index);

    // Ids of the rules really inserted. A mapping can name a rule the old table did not hold, and
    // a disabled mark for it would point at nothing.
    QSet<qint64> carried;
    for (qsizetype i = 0; i < oldRules.rows.size(); ++i) {
        const SqlRow row(oldRules, i);
        const qint64 id = row.integer("id");
        const auto owner = owners.constFind(id);
        if (owner == owners.cend())
            continue;
        carried.insert(id);
        // The old id is kept, so the (profile, rule) pairs gathered above still name the right
        // rule.
        c.execute(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, "
                                 "sub_rule, no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, owner->profileId ? SqlValue(*owner->profileId) : SqlValue(), row.value("rule_action"),
                   row.value("content"), row.value("rule_target"), row.value("rule_provider"), row.value("sub_rule"),
                   row.value("no_resolve"), row.value("src"), owner->order});
    }
    // A pair can arrive twice: if retired-mode profile 4 already had global rule 9 disabled, (4,
    // 9) comes once from its mapping and once from the loop over retired profiles. It is written
    // once.
    QSet<QPair<qint64, qint64>> written;
    for (const auto &pair : disabled) {
        if (!carried.contains(pair.second) || written.contains(pair))
            continue;
        written.insert(pair);
        c.execute(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)"),
                  {pair.first, pair.second});
    }
}

// From version 18 on a group's options live in the JSON text `definition`.
void moveGroupOptionsToDefinition(DbConnection &c) {
    const QSet<QString> columns = c.columnsOf(QStringLiteral("proxy_groups"));
    if (columns.isEmpty() || columns.contains(QStringLiteral("definition")))
        return;
    // Read before the rebuild, which discards columns the current definition lacks; afterwards
    // this is the only copy of the options.
    const SqlRows old = c.query(QStringLiteral("SELECT * FROM proxy_groups"));
    rebuildTable(c, schema::proxyGroups());
    // Old column name, then JSON key. These values keep their stored type: integer, real or text.
    static const QList<QPair<const char *, const char *>> plain{
        {"url", "url"},
        {"interval", "interval"},
        {"timeout", "timeout"},
        {"max_failed_times", "max-failed-times"},
        {"filter", "filter"},
        {"exclude_filter", "exclude-filter"},
        {"exclude_type", "exclude-type"},
        {"expected_status", "expected-status"},
        {"tolerance", "tolerance"},
        {"strategy", "strategy"},
        {"hash_key", "hash-key"},
        {"default_selected", "default-selected"},
        {"empty_fallback", "empty-fallback"},
        {"icon", "icon"},
    };
    // Integer columns that become JSON booleans. `disable_u_d_p` maps to `disable-udp`, so
    // swapping underscores for hyphens would not give every key.
    static const QList<QPair<const char *, const char *>> flags{
        {"lazy", "lazy"},
        {"disable_u_d_p", "disable-udp"},
        {"include_all", "include-all"},
        {"include_all_proxies", "include-all-proxies"},
        {"include_all_providers", "include-all-providers"},
        {"hidden", "hidden"},
    };
    for (qsizetype i = 0; i < old.rows.size(); ++i) {
        const SqlRow row(old, i);
        Json definition = Json::object();
        for (const auto &[column, key] : plain) {
            if (!old.columns.contains(QLatin1String(column)))
                continue;
            // NULL matches none of the branches below, so an unset option leaves no key in the
            // definition.
            const SqlValue &v = row.value(column);
            if (const qint64 *n = std::get_if<qint64>(&v))
                definition[key] = *n;
            else if (const double *d = std::get_if<double>(&v))
                definition[key] = *d;
            else if (const QString *s = std::get_if<QString>(&v))
                definition[key] = s->toStdString();
        }
        for (const auto &[column, key] : flags) {
            if (!old.columns.contains(QLatin1String(column)))
                continue;
            // For `lazy`, 0 gives false and 1 gives true, while NULL leaves the key out.
            if (const qint64 *n = std::get_if<qint64>(&row.value(column)))
                definition[key] = *n != 0;
        }
        // With no option set, the row keeps the default that the rebuild gave its `definition`.
        if (definition.empty())
            continue;
        c.execute(QStringLiteral("UPDATE proxy_groups SET definition = ? WHERE id = ?"),
                  {QString::fromStdString(definition.dump()), row.value("id")});
    }
}

} // namespace

// The table must already exist, because the copy reads from it. The steps need this order: copy,
// drop, rename, index.
void rebuildTable(DbConnection &c, const TableInfo &table, const QHash<QString, QString> &transformers) {
    const QSet<QString> old = c.columnsOf(table.name());
    const QString temporary = table.name() + QStringLiteral("_rebuilding");
    c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(temporary));
    c.execute(table.createStatementAs(temporary));
    QStringList targets;
    QStringList sources;
    for (const ColumnInfo &column : table.columns()) {
        // A transformer wins over an old column of the same name. Its text is SQL evaluated
        // against the old row, so it goes in unquoted, unlike a plain column name.
        if (transformers.contains(column.name)) {
            targets.append(quoteIdentifier(column.name));
            sources.append(transformers.value(column.name));
        } else if (old.contains(column.name)) {
            targets.append(quoteIdentifier(column.name));
            sources.append(quoteIdentifier(column.name));
        }
    }
    // Both lists grow together, so the nth source feeds the nth target. This form of arg() fills
    // all markers in one pass, so a marker-like text inside a transformer is not replaced in turn.
    c.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                  .arg(quoteIdentifier(temporary), targets.join(QStringLiteral(", ")),
                       sources.join(QStringLiteral(", ")), quoteIdentifier(table.name())));
    c.execute(QStringLiteral("DROP TABLE ") + quoteIdentifier(table.name()));
    // The final name is free only after the old table is dropped.
    c.execute(
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(temporary), quoteIdentifier(table.name())));
    // The old table's indexes went with it. Table entries in this list have no index and are
    // passed over.
    for (const SchemaEntity &entity : schema::allSchemaEntities())
        if (entity.index && entity.index->table == table.name())
            createIndex(c, *entity.index);
}

// The list's order matters, since an index can be created only after its table.
void createDatabaseSchema(DbConnection &c) {
    for (const SchemaEntity &entity : schema::allSchemaEntities())
        c.execute(entity.table ? entity.table->createStatement() : entity.index->createStatement);
}

// The conditions are independent, so a file enters at its own version and runs all later steps:
// version 19 runs those below 20, 21, 22 and 23, and version 23 runs none. A new step belongs at
// the end, with a higher threshold.
void upgradeDatabaseSchema(DbConnection &c, int from) {
    if (from < 2) {
        createTableIfMissing(c, schema::iconRecords());
        migrateV1Rules(c);
    }
    if (from < 3)
        addColumnIfMissing(c, schema::profiles(), QStringLiteral("match_target"));
    if (from < 4)
        addColumnIfMissing(c, schema::scripts(), QStringLiteral("url"));
    if (from < 5)
        addColumnIfMissing(c, schema::scripts(), QStringLiteral("order"));
    if (from < 6)
        createTableIfMissing(c, schema::clashProviders());
    // Below version 6 this may just rebuild the table created above; for versions 6 and 7 it
    // brings existing rows to the current columns.
    if (from < 8)
        rebuildTable(c, schema::clashProviders());
    if (from < 10)
        createTableIfMissing(c, schema::customProxies());
    if (from < 17) {
        // The rename comes first because migrateToCustomProfiles may rebuild profiles, and a
        // rebuild copies by name: a column still called `overwrite_type` would be lost.
        renameColumnIfPresent(c);
        dropProfileCustomProxies(c);
        migrateToCustomProfiles(c);
        createTableIfMissing(c, schema::iconSets());
        // Serves files that already had the table; one created on the line above has the column.
        addColumnIfMissing(c, schema::iconSets(), QStringLiteral("last_update_time"));
        // Already present if migrateToCustomProfiles rebuilt profiles; needed when that table had
        // its `type` column before.
        addColumnIfMissing(c, schema::profiles(), QStringLiteral("overrides"));
    }
    if (from < 18)
        moveGroupOptionsToDefinition(c);
    if (from < 19)
        addColumnIfMissing(c, schema::profiles(), QStringLiteral("age_secret_key"));
    if (from < 20)
        addColumnIfMissing(c, schema::customProxies(), QStringLiteral("empty_options"));
    if (from < 21)
        addColumnIfMissing(c, schema::profiles(), QStringLiteral("provider_headers"));
    if (from < 22)
        addColumnIfMissing(c, schema::profiles(), QStringLiteral("send_device_headers"));
    if (from < 23)
        createTableIfMissing(c, schema::ipQualities());
}

} // namespace veltrin
