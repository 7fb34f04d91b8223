// The connection keeps its prepared statements by text and runs them again:
// a reused statement must behave as a freshly prepared one.

#include "tests/database/database_test_support.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class StatementReuseTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db_ = std::make_unique<Database>(dbPath());
    }
    void TearDown() override {
        db_.reset();
        DatabaseTest::TearDown();
    }
    SqlRows select(const QString &sql) {
        return await(db_->run([sql](DbConnection &c) { return c.query(sql); }));
    }
    std::unique_ptr<Database> db_;
};

const QString kInsertScript =
    QStringLiteral("INSERT INTO scripts (id, label, last_update_time, url) VALUES (?, ?, ?, ?)");

TEST_F(StatementReuseTest, ValuesNotGivenBindNullAgainAndTheTableIsStillReported) {
    QList<QSet<QString>> reports;
    const DatabaseSubscription listening =
        db_->onTablesChanged([&](const QSet<QString> &tables) { reports.append(tables); });
    exec(*db_, kInsertScript, {qint64(1), QStringLiteral("a"), qint64(5), QStringLiteral("https://x")});
    // The same text without the url: NULL, not the url bound before.
    exec(*db_, kInsertScript, {qint64(2), QStringLiteral("b"), qint64(6)});
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("SELECT id, label, url FROM scripts ORDER BY id")),
              (QStringList{QStringLiteral("1|a|https://x"), QStringLiteral("2|b|NULL")}));
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (QList<QSet<QString>>{{QStringLiteral("scripts")}, {QStringLiteral("scripts")}}));
}

TEST_F(StatementReuseTest, AReusedSelectReadsTheColumnsTheSchemaHasNow) {
    exec(*db_, QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES ('u', 1)"));
    const QString sql = QStringLiteral("SELECT * FROM icon_records");
    EXPECT_EQ(select(sql).columns, (QStringList{QStringLiteral("url"), QStringLiteral("last_accessed")}));
    exec(*db_, QStringLiteral("ALTER TABLE icon_records ADD COLUMN note TEXT DEFAULT 'n'"));
    const SqlRows after = select(sql);
    EXPECT_EQ(after.columns,
              (QStringList{QStringLiteral("url"), QStringLiteral("last_accessed"), QStringLiteral("note")}));
    ASSERT_EQ(after.rows.size(), 1);
    EXPECT_EQ(after.rows.first().last(), SqlValue(QStringLiteral("n")));
}

TEST_F(StatementReuseTest, AFailedStatementHoldsNoLockAndRunsAgain) {
    // json() fails on the second row, after the first was read.
    exec(*db_, QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (1, '{}'), (2, 'not json')"));
    const QString sql = QStringLiteral("SELECT json(definition) AS d FROM custom_proxies ORDER BY id");
    EXPECT_THROW(select(sql), DatabaseException);
    // Another process can write at once: nothing of the failed statement
    // still holds the file.
    runScript(dbPath(), QStringLiteral("UPDATE custom_proxies SET definition = '[]' WHERE id = 2"));
    const SqlRows rows = select(sql);
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows.last().first(), SqlValue(QStringLiteral("[]")));

    // A write that fails its constraint, then the same text with good values.
    EXPECT_THROW(exec(*db_, kInsertScript, {qint64(1), SqlValue(), qint64(5)}), DatabaseException);
    exec(*db_, kInsertScript, {qint64(1), QStringLiteral("a"), qint64(5)});
    EXPECT_EQ(rawRows(dbPath(), QStringLiteral("SELECT id, label FROM scripts")), QStringList{QStringLiteral("1|a")});
}

TEST_F(StatementReuseTest, AReopenedStoreRunsNoStatementOfTheClosedFile) {
    exec(*db_, kInsertScript, {qint64(1), QStringLiteral("old"), qint64(5)});
    const QString sql = QStringLiteral("SELECT label FROM scripts");
    ASSERT_EQ(select(sql).rows.size(), 1);
    await(db_->close());
    ASSERT_TRUE(QFile::remove(dbPath()));
    // The next statement opens a new, empty file.
    EXPECT_TRUE(select(sql).rows.isEmpty());
    exec(*db_, kInsertScript, {qint64(1), QStringLiteral("new"), qint64(5)});
    EXPECT_EQ(rawRows(dbPath(), sql), QStringList{QStringLiteral("new")});
}

} // namespace
