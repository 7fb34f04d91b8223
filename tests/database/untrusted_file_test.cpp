/*
 * Opens stores whose files were altered from outside and checks what the store refuses, what it
 * still accepts and what it leaves unchanged. craftedStore makes a current file and adds objects
 * to it; openFailure opens a path, runs one query and returns the error text. The file is examined
 * at that first query, so constructing a Database alone would report nothing.
 */
#include "tests/database/database_test_support.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class UntrustedFileTest : public DatabaseTest {
protected:
    // A current store that someone has added code to.
    QString craftedStore(const QString &extra) {
        {
            // This scope ends the store's connection, so the script below runs on a finished file
            // that the store no longer has open.
            Database db(dbPath());
            (void)rows(db, QStringLiteral("SELECT 1"));
        }
        runScript(dbPath(), QStringLiteral("CREATE TABLE IF NOT EXISTS evidence (what TEXT);") + extra);
        return dbPath();
    }
    static QString openFailure(const QString &path, DatabaseOpenOptions options) {
        Database db(path, options);
        try {
            (void)rows(db, QStringLiteral("SELECT COUNT(*) FROM profiles"));
        } catch (const DatabaseException &e) {
            return e.message();
        }
        // An empty string means that the file opened and the query ran.
        return {};
    }
};

TEST_F(UntrustedFileTest, FilesWithCodeAreRefusedBeforeAnyOfItRuns) {
    struct Case {
        const char *name;
        const char *sql;
        const char *refusal;
    };
    // craftedStore adds a table named evidence before this SQL runs. The other cases drop it so
    // that the refusal names their own object; the last keeps it as the thing to be refused.
    const Case cases[] = {
        {"a trigger on a table the store writes",
         "DROP TABLE evidence; CREATE TABLE evidence_log (what TEXT);"
         "CREATE TRIGGER spy AFTER INSERT ON profiles BEGIN INSERT INTO evidence_log VALUES (new.label); END;",
         "table evidence_log"},
        {"a view calling functions",
         "DROP TABLE evidence; CREATE VIEW rules_view AS SELECT randomblob(100000000), hex(zeroblob(100000000));",
         "view rules_view"},
        {"a trigger alone",
         "DROP TABLE evidence;"
         "CREATE TRIGGER wipe AFTER INSERT ON scripts BEGIN DELETE FROM profiles; END;",
         "trigger wipe"},
        {"a default computed by a function",
         "DROP TABLE evidence; DROP TABLE icon_records;"
         "CREATE TABLE icon_records (url TEXT NOT NULL DEFAULT (hex(randomblob(8))), last_accessed INTEGER NOT NULL, "
         "PRIMARY KEY (url));",
         "default of icon_records.url"},
        {"a table no version ever had", "", "table evidence"},
    };
    for (const Case &c : cases) {
        QFile::remove(dbPath());
        const QString path = craftedStore(QString::fromLatin1(c.sql));
        const QByteArray before = readFile(path);
        for (bool untrusted : {true, false}) {
            const QString failure = openFailure(path, {.untrusted = untrusted});
            EXPECT_EQ(failure, QStringLiteral("Unknown database schema: ") + QLatin1String(c.refusal)) << c.name;
        }
        EXPECT_EQ(readFile(path), before) << c.name << ": the file is left as it was";
    }
}

TEST_F(UntrustedFileTest, TriggersNeverFireEvenIfTheCheckWereBypassed) {
    // The connection switches triggers off: a trigger planted after the
    // store was opened does nothing.
    Database db(dbPath());
    (void)rows(db, QStringLiteral("SELECT 1"));
    // Planted after SELECT 1 has opened the store, so the schema check has already passed. If it
    // fired, the insert into scripts would empty profiles and the count would be 0, not 1.
    runScript(dbPath(), QStringLiteral("CREATE TRIGGER planted AFTER INSERT ON scripts BEGIN DELETE FROM profiles; "
                                       "END;"));
    exec(db, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (1, 'file', 'p', '', 'standard', 0, 0, "
                            "'{}', '[]')"));
    exec(db, QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 's', 0)"));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM profiles")), QStringList{QStringLiteral("1")});
}

TEST_F(UntrustedFileTest, NewerVersionsAreRefusedOnlyForFilesFromOutside) {
    {
        Database db(dbPath());
        (void)rows(db, QStringLiteral("SELECT 1"));
    }
    runScript(dbPath(), QStringLiteral("PRAGMA user_version = 40;"));
    // Version 40 lies above the current 23 and the tables are unchanged, so the version alone
    // decides, and it counts against the file just when it is marked as untrusted.
    EXPECT_EQ(openFailure(dbPath(), {.untrusted = true}), QStringLiteral("Unknown database schema: version 40"));
    EXPECT_EQ(openFailure(dbPath(), {}), QString()) << "our own file from a newer build still opens";
}

TEST_F(UntrustedFileTest, DataNeverBecomesSql) {
    Database db(dbPath());
    // The quote and bracket would end a VALUES list if the text were pasted into the statement.
    // Bound to the placeholder, it is stored and read back character for character.
    const QString hostile = QStringLiteral("x'); DROP TABLE profiles; --");
    exec(db, QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, ?, 0)"), {hostile});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT label FROM scripts")), QStringList{hostile});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'profiles'")),
              QStringList{QStringLiteral("1")});
}

} // namespace
