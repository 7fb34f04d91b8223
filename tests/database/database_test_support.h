/*
 * Gives each test a database file path in its own temporary home and two ways to reach that file.
 * One is the store itself, whose statements run as tasks that are awaited here. The other is a
 * plain SQLite connection, opened and closed within a single call, which neither creates nor
 * upgrades the schema. Both return rows as text with cells joined by a bar, so expectations can be
 * written as string lists.
 */
#pragma once

#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_paths.h"
#include "veltrin/database/database.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace veltrin::test {

// A store in a fresh home, plus raw SQLite access that bypasses it (for
// building fixtures and looking at files as they are).
class DatabaseTest : public TempHomeTest {
protected:
    QString dbPath() const { return root() + QStringLiteral("/store.sqlite"); }

    static QString fixtureText(const QString &name) {
        QFile file(veltrin::test::testPath(ORBELITH_DATABASE_FIXTURES) + QLatin1Char('/') + name);
        // An EXPECT because ASSERT macros need a void function; after a failed open the returned
        // text is empty.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    // Runs an SQL script on a plain connection (no checks, no hooks).
    static void runScript(const QString &path, const QString &sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        // Copied before sqlite3_free, since the text belongs to SQLite.
        const QString message = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        sqlite3_close(db);
        // Checked last, so a failing script still has its connection closed.
        ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
    }

    // The rows of one query on a plain connection, each as "a|b|NULL".
    static QStringList rawRows(const QString &path, const QString &sql) {
        sqlite3 *db = nullptr;
        QStringList out;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // too.
            sqlite3_close(db);
            ADD_FAILURE() << "cannot open " << path.toStdString();
            return out;
        }
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            // The message lives in the connection, so it is read before the close.
            ADD_FAILURE() << sqlite3_errmsg(db);
            sqlite3_close(db);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                // A null pointer means SQL NULL; an empty string gives an empty cell instead.
                cells.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out.append(cells.join(u'|'));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }

    // Statements on the store's own connection, awaited.
    static void exec(Database &db, const QString &sql, const QList<SqlValue> &args = {}) {
        // The statement and its arguments are captured by value, so the task does not depend on
        // the caller's temporaries.
        QCoro::Task<qint64> task = db.run([sql, args](DbConnection &c) { return c.execute(sql, args); });
        (void)await(std::move(task));
    }
    static QStringList rows(Database &db, const QString &sql) {
        QCoro::Task<SqlRows> task = db.run([sql](DbConnection &c) { return c.query(sql); });
        const SqlRows result = await(std::move(task));
        QStringList out;
        for (const QList<SqlValue> &row : result.rows) {
            QStringList cells;
            for (const SqlValue &v : row)
                cells.append(std::holds_alternative<QString>(v) ? std::get<QString>(v) : sqlValueText(v));
            out.append(cells.join(u'|'));
        }
        return out;
    }
};

} // namespace veltrin::test
