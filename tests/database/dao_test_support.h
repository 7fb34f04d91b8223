/*
 * Gives DAO tests a store already filled with fixture rows, and short ways to read and write
 * through it. Setup opens the store first and then loads the rows over a separate connection.
 * Tests go through db_, get awaited queries as plain values, and can compare the whole store as
 * text before and after a change.
 */
#pragma once

#include "tests/database/database_test_support.h"
#include "veltrin/database/cache_daos.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/restore.h"

#include <memory>

namespace veltrin::test {

// A store at the current version holding the rows of fixtures/daos.sql.
class DaoTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db_ = std::make_unique<Database>(dbPath());
        (void)rows(*db_, QStringLiteral("SELECT 1")); // creates the schema
        // The script runs on its own plain connection, so the tables must exist by now: the query
        // above made the store create them.
        runScript(dbPath(), fixtureText(QStringLiteral("daos.sql")));
    }
    void TearDown() override {
        db_.reset();
        DatabaseTest::TearDown();
    }

    template <typename T> static T got(const Selectable<T> &query) { return await(query.get()); }
    template <typename R> static QList<R> got(const NonNullSelectable<R> &query) { return await(query.get()); }
    template <typename Record> static QList<qint64> idsOf(const QList<Record> &records) {
        QList<qint64> out;
        for (const Record &r : records)
            out.append(r.id());
        return out;
    }
    void runFilled(const std::function<void(Batch &)> &fill) { await(runBatch(*db_, fill)); }

    // Every row of every table, in key order: the whole store as text.
    QStringList dump() {
        QStringList out;
        // The table name leads each line, so equal rows of two tables stay apart; an empty table
        // adds no line.
        for (const TableInfo *table : schema::allTables())
            out += rows(*db_, QStringLiteral("SELECT '%1', * FROM %1 ORDER BY 2, 3").arg(table->name()));
        return out;
    }

    std::unique_ptr<Database> db_;
};

} // namespace veltrin::test
