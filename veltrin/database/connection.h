#pragma once

// The one SQLite connection, used only on the database's worker thread.
// Every value is a bound parameter; SQL text comes only from the schema and
// this area's own statements.
//
// Opening: the file is created 0600 (the store holds secrets), the
// connection is made defensive (SQLITE_DBCONFIG_DEFENSIVE, trusted_schema
// OFF, triggers and views switched off), and the schema is checked before
// any table is touched: a file holding triggers, views or tables and indexes
// that no version of this store ever had is refused. A file opened as
// untrusted (a backup being restored) is also refused when its version is
// newer than this store knows.
//
// Change tracking: the tables a statement changed (rows seen by the update
// hook, which includes foreign-key cascades, and the write target of every
// statement that changed rows) are held until the transaction ends; a
// commit hands them to takeCommittedTables(), a rollback drops them.

#include "veltrin/database/sql_value.h"

#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3_stmt;

namespace veltrin {

struct DatabaseOpenOptions {
    // A file from outside (a backup): refuse versions newer than ours.
    bool untrusted = false;
};

class DbConnection {
public:
    DbConnection(QString path, DatabaseOpenOptions options);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    const QString &path() const { return path_; }
    bool isOpen() const;
    // Opens, checks and creates or upgrades the file; a no-op once open. A
    // failure leaves it closed, so the next statement tries again.
    void open();
    void close();

    // Runs one statement and gives its rows. Statements are prepared once
    // per connection and kept by their text (the most recently used ones),
    // so a statement run again is only bound, stepped and reset. Values past
    // those given bind NULL, as on a freshly prepared statement.
    SqlRows query(const QString &sql, const QList<SqlValue> &args = {});
    // Runs one statement and hands each result row to `onRow` as it is read:
    // a one-row SqlRows (row 0) with the result's columns, reused from row to
    // row, so a large result is never held whole.
    void forEachRow(const QString &sql, const QList<SqlValue> &args, const std::function<void(const SqlRows &)> &onRow);
    // Runs one statement; gives the number of rows it changed.
    qint64 execute(const QString &sql, const QList<SqlValue> &args = {});
    // Runs one statement; gives the first column of its first row when that
    // is an integer (an INSERT ... RETURNING rowid), without building rows.
    std::optional<qint64> queryInteger(const QString &sql, const QList<SqlValue> &args = {});
    qint64 lastInsertRowId() const;
    int userVersion();
    // The column names of a table ("PRAGMA table_info"); empty when the
    // table does not exist.
    QSet<QString> columnsOf(const QString &table);

    // Runs fn inside BEGIN ... COMMIT (a savepoint when a transaction is
    // already open); any failure rolls back and rethrows.
    void transaction(const std::function<void()> &fn);
    bool inTransaction() const;

    // Tables changed by transactions committed since the last call.
    QSet<QString> takeCommittedTables();

    // For tests: the next statement whose text contains `marker` fails.
    void failNextStatementContaining(const QString &marker);

private:
    friend struct DbConnectionHooks;
    void configure();
    void checkSchema();
    void createOrUpgrade();
    void settle();
    // Prepares (or takes from the cache), binds and steps one statement,
    // calling onRow(context, statement) for each result row; the statement
    // is reset whatever happens. With `columns`, the result's column names
    // are stored there.
    void runStatement(const QString &sql, const QList<SqlValue> &args, void (*onRow)(void *, sqlite3_stmt *),
                      void *context, QStringList *columns);
    void notePending(const char *table);

    QString path_;
    DatabaseOpenOptions options_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    QSet<QString> pending_;
    QSet<QString> committed_;
    QSet<QString> preparedWrites_;
    // The last table the update hook named, so that a run of rows of one
    // table converts its name once.
    QByteArray lastUpdated_;
    QString lastUpdatedName_;
    int savepointDepth_ = 0;
    QString failMarker_;
};

} // namespace veltrin
