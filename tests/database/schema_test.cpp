/*
 * Checks the store's schema on real files: the generated SQL text, what a new file contains, the
 * rules SQLite enforces on rows, and how opening, ordering and locking behave. Past the text
 * checks, the tests go through Database, which touches the file at its first statement and not in
 * its constructor, so a plain query such as SELECT 1 is used to force the opening. rawRows and
 * runScript reach the same path apart from that Database, to prepare a file or look at it
 * independently.
 */
#include "tests/database/database_test_support.h"
#include "veltrin/database/schema.h"

#include <QFileInfo>
#include <QTimer>
#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class SchemaTest : public DatabaseTest {};

TEST_F(SchemaTest, ColumnDefinitionsReadExactly) {
    // SQLite has no boolean type, so the column is an integer and a check holds it to 0 or 1.
    EXPECT_EQ(schema::rules().column(QStringLiteral("src")).definition(),
              QStringLiteral(R"("src" INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)))"));
    EXPECT_EQ(schema::rules().column(QStringLiteral("profile_id")).definition(),
              QStringLiteral(R"("profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE)"));
    EXPECT_EQ(schema::disabledRules().createStatement(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "disabled_rules" ("profile_id" INTEGER NOT NULL )"
                             R"(REFERENCES profiles (id) ON DELETE CASCADE, "rule_id" INTEGER NOT NULL REFERENCES )"
                             R"(rules (id) ON DELETE CASCADE, PRIMARY KEY ("profile_id", "rule_id"));)"));
    // SQLite accepts a NOT NULL column in ALTER TABLE when it has a default other than NULL;
    // without the '{}' the statement could not be used to extend a table.
    EXPECT_EQ(schema::proxyGroups().addColumnStatement(QStringLiteral("definition")),
              QStringLiteral(R"(ALTER TABLE "proxy_groups" ADD COLUMN "definition" TEXT NOT NULL DEFAULT '{}';)"));
}

TEST_F(SchemaTest, NewFileHasEveryEntityInOrderAndVersion23) {
    Database db(dbPath());
    EXPECT_FALSE(QFileInfo::exists(dbPath())) << "nothing touches the disk before the first statement";
    EXPECT_EQ(rows(db, QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("23")});

    QStringList expected;
    for (const SchemaEntity &e : schema::allSchemaEntities())
        expected.append(e.name());
    // The expected names come from the code's own entity list, so an entity dropped there would go
    // unnoticed without this fixed number.
    EXPECT_EQ(expected.size(), 15);
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                                               "ORDER BY rowid")),
              expected);
    // SQLite keeps the statement as written (without IF NOT EXISTS).
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'scripts'")),
              QStringList{QStringLiteral(R"(CREATE TABLE "scripts" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, )"
                                         R"("last_update_time" INTEGER NOT NULL, "url" TEXT NULL, "order" INTEGER )"
                                         R"(NULL, PRIMARY KEY ("id")))")});
    // Enforcement is a setting of each connection and not of the file, so it is asked through the
    // store's own one.
    EXPECT_EQ(rows(db, QStringLiteral("PRAGMA foreign_keys")), QStringList{QStringLiteral("1")});

    struct stat info {};
    ASSERT_EQ(::stat(dbPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SchemaTest, ExistingFileIsNarrowedTo0600) {
    runScript(dbPath(), QStringLiteral("PRAGMA user_version = 0;"));
    // Widened after the file exists, so the starting mode does not depend on the umask; the store
    // has to narrow it when its first statement opens the file.
    ASSERT_EQ(::chmod(dbPath().toLocal8Bit().constData(), 0644), 0);
    Database db(dbPath());
    (void)rows(db, QStringLiteral("SELECT 1"));
    struct stat info {};
    ASSERT_EQ(::stat(dbPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SchemaTest, DefaultsApplyToColumnsLeftOut) {
    Database db(dbPath());
    exec(db, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (1, 'file', 'p', '', 'standard', 0, 0, "
                            "'{}', '[]')"));
    exec(db, QStringLiteral("INSERT INTO rules (id, rule_action) VALUES (2, 'MATCH')"));
    exec(db, QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (3, 1, 'G', 'select')"));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT send_device_headers FROM profiles")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT no_resolve, src, profile_id FROM rules")),
              QStringList{QStringLiteral("0|0|NULL")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT definition FROM proxy_groups")), QStringList{QStringLiteral("{}")});
    // A boolean outside 0/1 breaks its check.
    EXPECT_THROW(exec(db, QStringLiteral("INSERT INTO rules (id, rule_action, src) VALUES (4, 'MATCH', 2)")),
                 DatabaseException);
}

TEST_F(SchemaTest, CascadesFollowTheReferences) {
    Database db(dbPath());
    // Two profiles are set up with children each, so that what belongs to 2 shows how far the
    // cascade reaches. Rule 10 has no profile and is disabled in both.
    exec(db, QStringLiteral(
                 "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
                 "selected_map, unfold_set) VALUES (1, 'custom', 'a', '', 'standard', 0, 0, '{}', '[]'), "
                 "(2, 'custom', 'b', '', 'standard', 0, 0, '{}', '[]')"));
    exec(db, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (10, NULL, 'MATCH'), "
                            "(11, 1, 'MATCH'), (12, 2, 'MATCH')"));
    exec(db, QStringLiteral("INSERT INTO disabled_rules VALUES (1, 10), (2, 10)"));
    exec(db, QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (20, 1, 'G', 'select')"));
    exec(db, QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (30, '{}'), (31, '{}')"));
    exec(db, QStringLiteral("INSERT INTO proxy_dialers VALUES (1, 30, 'G'), (2, 31, 'G')"));
    // The same rule disabled twice for one profile cannot coexist.
    EXPECT_THROW(exec(db, QStringLiteral("INSERT INTO disabled_rules VALUES (1, 10)")), DatabaseException);
    // References are enforced.
    EXPECT_THROW(exec(db, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (13, 9, 'MATCH')")),
                 DatabaseException);

    // Takes rule 11, the pair 1|10, group 20 and the dialer of profile 1. Rules 10 and 12 stay,
    // and so do both custom proxies, which refer to no profile.
    exec(db, QStringLiteral("DELETE FROM profiles WHERE id = 1"));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT id FROM rules ORDER BY id")),
              (QStringList{QStringLiteral("10"), QStringLiteral("12")}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT profile_id, rule_id FROM disabled_rules")),
              QStringList{QStringLiteral("2|10")});
    EXPECT_TRUE(rows(db, QStringLiteral("SELECT id FROM proxy_groups")).isEmpty());
    EXPECT_EQ(rows(db, QStringLiteral("SELECT profile_id FROM proxy_dialers")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), QStringList{QStringLiteral("2")});

    // The link rows have two parents: the pair 2|10 outlived profile 1 and now goes with its rule,
    // as the dialer below goes with custom proxy 31.
    exec(db, QStringLiteral("DELETE FROM rules WHERE id = 10"));
    EXPECT_TRUE(rows(db, QStringLiteral("SELECT * FROM disabled_rules")).isEmpty());
    exec(db, QStringLiteral("DELETE FROM custom_proxies WHERE id = 31"));
    EXPECT_TRUE(rows(db, QStringLiteral("SELECT * FROM proxy_dialers")).isEmpty());
}

TEST_F(SchemaTest, StatementsRunInTheOrderIssued) {
    Database db(dbPath());
    // The tasks are gathered and not awaited in between, so up to 50 statements are pending at
    // once. Each replaces the one row with key u, and 49 is left if the last issued also ran last.
    std::vector<QCoro::Task<qint64>> tasks;
    for (int i = 0; i < 50; ++i)
        tasks.push_back(db.run([i](DbConnection &c) {
            return c.execute(QStringLiteral("INSERT OR REPLACE INTO icon_records (url, last_accessed) VALUES ('u', ?)"),
                             {qint64(i)});
        }));
    for (QCoro::Task<qint64> &t : tasks)
        (void)await(std::move(t));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT last_accessed FROM icon_records")), QStringList{QStringLiteral("49")});
}

TEST_F(SchemaTest, AWriteWaitsForAnotherProcessReadingTheFile) {
    Database db(dbPath());
    (void)rows(db, QStringLiteral("SELECT 1"));
    // A second connection in the middle of a read holds the file's shared
    // lock; the store's write must wait for it, not fail.
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM icon_records;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The commit runs on this thread's event loop, so it can come while the write is still
    // waiting, provided that exec keeps the loop spinning. A wait that blocked this thread would
    // hold up the very commit it waits for.
    QTimer::singleShot(300, [reader] { sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr); });
    exec(db, QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES ('u', 1)"));
    sqlite3_close(reader);
    EXPECT_EQ(rows(db, QStringLiteral("SELECT last_accessed FROM icon_records")), QStringList{QStringLiteral("1")});
}

TEST_F(SchemaTest, AFileThatCannotBeOpenedFailsTheFirstStatementAndAGoodOneLaterWorks) {
    writeFile(QStringLiteral("store.sqlite"), QByteArray("this is not a database, just text of some length....."));
    Database db(dbPath());
    EXPECT_THROW((void)rows(db, QStringLiteral("SELECT 1")), DatabaseException);
    // The failed opening is not remembered: with the text file gone, the same Database object
    // tries again at its next statement and creates a new store.
    QFile::remove(dbPath());
    EXPECT_EQ(rows(db, QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("23")});
}

} // namespace
