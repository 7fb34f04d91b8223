/*
 * Loads database files of older schema versions and checks what the store turns them into. The
 * store object exists before the file is filled, because it opens and upgrades the file only at
 * its first query. A test therefore loads a fixture first, and the first query, usually in the
 * shared layout check, runs the upgrade. Where the state before an upgrade matters, it is read
 * over a plain connection that leaves the version alone.
 */
#include "tests/database/database_test_support.h"
#include "veltrin/database/table_ops.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class MigrationTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Creating the object does not touch the file yet, which leaves room for load() to write
        // the old schema.
        db_ = std::make_unique<Database>(dbPath());
    }
    void TearDown() override {
        db_.reset();
        DatabaseTest::TearDown();
    }
    // Must run before the first q() of a test: that query opens the store, and an empty file would
    // get the current schema at once.
    void load(const char *fixture) { runScript(dbPath(), fixtureText(QString::fromLatin1(fixture))); }
    QStringList q(const char *sql) { return rows(*db_, QString::fromLatin1(sql)); }
    QStringList columns(const char *table) {
        return rows(*db_, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(table)));
    }
    // Every table ends with exactly the current columns, in order.
    void expectCurrentLayout() {
        // As the first query after load(), this is the one that sets off the upgrade.
        EXPECT_EQ(q("PRAGMA user_version"), QStringList{QStringLiteral("23")});
        for (const TableInfo *table : schema::allTables()) {
            // Added columns come last in a migrated file; the set is what counts.
            QStringList have = columns(table->name().toLatin1().constData());
            QStringList want = table->columnNames();
            // Both lists are sorted because a column added by an upgrade stands last in the file
            // but may stand earlier in the declared list.
            have.sort();
            want.sort();
            EXPECT_EQ(have, want) << table->name().toStdString();
        }
        EXPECT_EQ(q("SELECT name FROM sqlite_schema WHERE name = 'profile_rule_mapping'"), QStringList());
        EXPECT_EQ(q("PRAGMA foreign_key_check"), QStringList());
        // Foreign key enforcement is a setting of the connection, not of the file, so it is asked
        // on the store's own connection.
        EXPECT_EQ(q("PRAGMA foreign_keys"), QStringList{QStringLiteral("1")});
    }
    std::unique_ptr<Database> db_;
};

TEST_F(MigrationTest, Version1RulesAreParsedAndGivenOwners) {
    load("v1.sql");
    expectCurrentLayout();
    // Columns that later versions brought in have to come out with usable values: the extend type
    // is standard and device headers are on.
    EXPECT_EQ(q("SELECT id, type, extend_type, match_target, send_device_headers FROM profiles ORDER BY id"),
              (QStringList{QStringLiteral("1|url|standard|NULL|1"), QStringLiteral("2|file|standard|NULL|1")}));
    // Global rules first in the new order (old order descending), then the
    // profile's own; unmapped and retired-mode rules are gone.
    EXPECT_EQ(q("SELECT id, profile_id, rule_action, content, rule_target, no_resolve FROM rules "
                "ORDER BY profile_id IS NOT NULL, \"order\""),
              (QStringList{QStringLiteral("12|NULL|MATCH|NULL|PROXY|0"),
                           QStringLiteral("11|NULL|IP_CIDR|10.0.0.0/8|REJECT|1"),
                           QStringLiteral("10|NULL|DOMAIN_SUFFIX|example.com|DIRECT|0"),
                           QStringLiteral("13|1|DOMAIN|added.example|DIRECT|0")}));
    // Marks exist only for the global rules 10, 11 and 12. Profile 1 has rule 10 disabled and
    // profile 2 has all three, while rule 13, owned by profile 1, needs none.
    EXPECT_EQ(
        q("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id"),
        (QStringList{QStringLiteral("1|10"), QStringLiteral("2|10"), QStringLiteral("2|11"), QStringLiteral("2|12")}));
    EXPECT_EQ(q("SELECT id, label, url, \"order\" FROM scripts"), QStringList{QStringLiteral("5|Script|NULL|NULL")});
    // No upgrade step creates the icon cache's index.
    EXPECT_EQ(q("SELECT name FROM sqlite_schema WHERE name = 'last_accessed_url'"), QStringList());
    // The rows read back as records.
    const QList<RawProfile> profiles = await(TableInfoExt<RawProfile>::readable(*db_).get());
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles.at(1).selectedMap().value(QStringLiteral("G")), QStringLiteral("a"));
    // The product, 1.7e15, does not fit in 32 bits, hence the cast before multiplying.
    EXPECT_EQ(profiles.at(0).lastUpdateDate()->microsecondsSinceEpoch(), qint64(1700000000) * 1000000);
}

TEST_F(MigrationTest, Version16MovesToCustomProfiles) {
    load("v16.sql");
    expectCurrentLayout();
    EXPECT_EQ(q("SELECT id, type, extend_type, script_id, match_target FROM profiles ORDER BY id"),
              (QStringList{QStringLiteral("1|url|script|5|GLOBAL"), QStringLiteral("2|url|standard|NULL|NULL"),
                           QStringLiteral("3|file|standard|NULL|NULL")}));
    // Rule 20 is global and added to profile 3: it stays global. Rule 23 has
    // no owner; its disabled entry goes with it.
    EXPECT_EQ(q("SELECT id, profile_id, \"order\" FROM rules ORDER BY id"),
              (QStringList{QStringLiteral("20|NULL|a1"), QStringLiteral("21|NULL|a0"), QStringLiteral("22|3|a0")}));
    // Global rule 20 is disabled for profile 2 but not for profile 3, the one that had added it.
    EXPECT_EQ(q("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id"),
              (QStringList{QStringLiteral("2|20"), QStringLiteral("2|21"), QStringLiteral("3|21")}));
    // Profile-owned custom proxies are dropped; old groups and dialers too.
    EXPECT_EQ(q("SELECT id, definition, \"order\", empty_options FROM custom_proxies"),
              QStringList{QStringLiteral(R"(30|{"name":"global","type":"ss"}|a0|NULL)")});
    EXPECT_EQ(q("SELECT COUNT(*) FROM proxy_groups"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(q("SELECT COUNT(*) FROM proxy_dialers"), QStringList{QStringLiteral("0")});
    // Names starting with sqlite_ belong to indexes SQLite makes itself for keys and unique
    // columns, so they are left out of the comparison.
    EXPECT_EQ(q("SELECT name FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
              (QStringList{QStringLiteral("idx_proxy_groups_profile_order"), QStringLiteral("idx_rule_target"),
                           QStringLiteral("idx_rules_profile_order")}));
    EXPECT_EQ(q("SELECT id, last_update_time FROM icon_sets"), QStringList{QStringLiteral("50|NULL")});
    const QList<RawIconSet> sets = await(TableInfoExt<RawIconSet>::readable(*db_).get());
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.first().icons().first().name(), QStringLiteral("a.png"));
}

TEST_F(MigrationTest, Version17MovesGroupOptionsIntoTheDefinition) {
    load("v17.sql");
    expectCurrentLayout();
    // A group without options gets an empty object, not NULL. For group 71 the options are
    // gathered into one JSON object, while name, proxies and use keep their own columns.
    EXPECT_EQ(q("SELECT id, name, proxies, use, definition, \"order\" FROM proxy_groups ORDER BY id"),
              (QStringList{QStringLiteral(R"(70|Plain|["DIRECT"]|NULL|{}|a0)"),
                           QStringLiteral(R"(71|Auto|NULL|["sub"]|{"url":"https://probe.example/204",)"
                                          R"("interval":300,"tolerance":50,"lazy":true,"include-all":true,)"
                                          R"("hidden":false}|a1)")}));
    // Coming from version 17 the dialer link survives, whereas the upgrade from version 16 leaves
    // this table empty.
    EXPECT_EQ(q("SELECT profile_id, proxy_id, target FROM proxy_dialers"), QStringList{QStringLiteral("1|80|Auto")});
    EXPECT_EQ(q("SELECT id, profile_id FROM rules"), QStringList{QStringLiteral("60|1")});
    EXPECT_EQ(q("SELECT age_secret_key, provider_headers, send_device_headers FROM profiles"),
              QStringList{QStringLiteral("NULL|NULL|1")});
}

TEST_F(MigrationTest, Version18And22GainOnlyTheLaterColumnsAndTable) {
    load("v18.sql");
    expectCurrentLayout();
    EXPECT_EQ(q("SELECT definition FROM proxy_groups ORDER BY id"),
              (QStringList{QStringLiteral("{}"), QStringLiteral(R"({"interval":300})")}));
    // A custom proxy from before this column has NULL in it, meaning nothing was recorded.
    EXPECT_EQ(q("SELECT empty_options FROM custom_proxies"), QStringList{QStringLiteral("NULL")});

    // The store has already upgraded this file and will not look at its version again, so the
    // second half needs a closed store, a removed file and a new object.
    db_.reset();
    QFile::remove(dbPath());
    db_ = std::make_unique<Database>(dbPath());
    load("v22.sql");
    // Read past the store on purpose: q() would run the upgrade first, and both snapshots would
    // then show the upgraded schema.
    const QStringList before = rawRows(
        dbPath(), QStringLiteral("SELECT sql FROM sqlite_schema WHERE tbl_name != 'ip_qualities' ORDER BY name"));
    expectCurrentLayout();
    EXPECT_EQ(rawRows(dbPath(),
                      QStringLiteral("SELECT sql FROM sqlite_schema WHERE tbl_name != 'ip_qualities' ORDER BY name")),
              before)
        << "only the IP-quality table is added";
    // The stored 0 stays 0. Had the column been added again, it would read 1, as it does for the
    // older fixtures.
    EXPECT_EQ(q("SELECT provider_headers, send_device_headers FROM profiles"),
              QStringList{QStringLiteral(R"({"X-A":"b"}|0)")});
}

TEST_F(MigrationTest, AFailingStepRollsTheWholeUpgradeBack) {
    load("v16.sql");
    const QStringList before = rawRows(dbPath(), QStringLiteral("SELECT sql FROM sqlite_schema ORDER BY name"));
    // Arming the failure does not open the file, so the upgrade is still pending when the next
    // query comes.
    await(db_->failNextStatementContaining(QStringLiteral("INSERT INTO disabled_rules")));
    EXPECT_THROW((void)q("SELECT 1"), DatabaseException);
    // Read over a plain connection, because a query through the store would start the upgrade
    // again. Version 16 together with the unchanged schema shows that the steps before the failing
    // one were undone too.
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("16")});
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("SELECT sql FROM sqlite_schema ORDER BY name")), before);
    // The next open runs the same upgrade again, from the same version.
    expectCurrentLayout();
}

TEST_F(MigrationTest, OldFilesWithoutTheMappingTableStillGetTheCurrentLayout) {
    for (const char *fixture : {"v1.sql", "v16.sql"}) {
        // Each fixture needs a store that has not opened its file yet, so the object is closed and
        // replaced along with the file.
        db_.reset();
        QFile::remove(dbPath());
        db_ = std::make_unique<Database>(dbPath());
        // Cuts the script into statements, drops those that mention the mapping table and joins
        // the rest with the same character, so the pieces that stay are unchanged.
        QStringList script = fixtureText(QString::fromLatin1(fixture)).split(u';');
        script.removeIf([](const QString &s) { return s.contains(QStringLiteral("profile_rule_mapping")); });
        runScript(dbPath(), script.join(u';'));
        expectCurrentLayout();
        // No mapping: no rule has an owner.
        EXPECT_EQ(q("SELECT COUNT(*) FROM rules"), QStringList{QStringLiteral("0")}) << fixture;
        EXPECT_EQ(q("SELECT COUNT(*) FROM disabled_rules"), QStringList{QStringLiteral("0")}) << fixture;
        // Shows that the shortened script still brought in data, so the zero counts above come
        // from the upgrade and not from an empty file.
        EXPECT_NE(q("SELECT COUNT(*) FROM profiles"), QStringList{QStringLiteral("0")}) << fixture;
    }
}

TEST_F(MigrationTest, GuardedStepsLeaveWhatIsAlreadyThere) {
    // A version-2 file that already has the later columns and tables: the
    // guarded steps change nothing, the unguarded rebuild keeps the rows.
    runScript(dbPath(), fixtureText(QStringLiteral("v22.sql"))
                            .replace(QStringLiteral("user_version = 22"), QStringLiteral("user_version = 2")));
    expectCurrentLayout();
    EXPECT_EQ(q("SELECT COUNT(*) FROM proxy_groups"), QStringList{QStringLiteral("2")});
    // The value has to survive; a column added anew would hold NULL, as it does after the upgrade
    // from version 18.
    EXPECT_EQ(q("SELECT empty_options FROM custom_proxies"), QStringList{QStringLiteral(R"(["password"])")});
}

} // namespace
