#include "veltrin/database/table_ops.h"

namespace veltrin {

SqlFilter idIn(const QString &column, const QList<qint64> &ids) {
    SqlFilter filter;
    QStringList marks;
    for (qint64 id : ids) {
        marks.append(QStringLiteral("?"));
        filter.args.append(id);
    }
    filter.sql = quoteIdentifier(column) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
    return filter;
}

QCoro::Task<void> runBatch(Database &db, std::function<void(Batch &)> fill) {
    Batch batch;
    fill(batch);
    return db.run([batch](DbConnection &c) { batch.runIn(c); });
}

namespace tableops {

namespace {

QStringList quotedNames(const ColumnValues &columns) {
    QStringList out;
    for (const auto &column : columns)
        out.append(quoteIdentifier(column.first));
    return out;
}

QList<SqlValue> valuesOf(const ColumnValues &columns) {
    QList<SqlValue> out;
    for (const auto &column : columns)
        out.append(column.second);
    return out;
}

QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

void checkKnownColumns(const TableInfo &table, const ColumnValues &columns) {
    for (const auto &column : columns)
        if (!table.hasColumn(column.first))
            throw InvalidDataException(
                QStringLiteral("Invalid data for %1: no column %2").arg(table.name(), column.first));
}

} // namespace

QString selectAllColumns(const TableInfo &table) {
    QStringList columns;
    const QString quotedTable = quoteIdentifier(table.name());
    for (const ColumnInfo &c : table.columns())
        columns.append(quotedTable + u'.' + quoteIdentifier(c.name) + QStringLiteral(" AS ") +
                       quoteIdentifier(table.name() + u'.' + c.name));
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + quotedTable;
}

std::pair<QString, QList<SqlValue>> selectAll(const TableInfo &table, const std::optional<SqlFilter> &where,
                                              const QStringList &orderBy) {
    QString sql = selectAllColumns(table);
    QList<SqlValue> args;
    if (where) {
        sql += QStringLiteral(" WHERE ") + where->sql;
        args = where->args;
    }
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
    return {sql, args};
}

void logUnreadable(const TableInfo &table, std::exception_ptr error) {
    commonPrint().log(QStringLiteral("Skipped unreadable ") + table.name() + QStringLiteral(" row: ") +
                          compactError(error),
                      LogLevel::warning);
}

qint64 insert(DbConnection &c, const TableInfo &table, const ColumnValues &columns) {
    checkKnownColumns(table, columns);
    checkChangeSet(table, columns, true);
    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(table.name()), quotedNames(columns).join(QStringLiteral(", ")),
                       placeholders(columns.size())),
              valuesOf(columns));
    return c.lastInsertRowId();
}

qint64 upsert(DbConnection &c, const TableInfo &table, const ColumnValues &columns) {
    checkKnownColumns(table, columns);
    checkChangeSet(table, columns, true);
    QStringList keys;
    for (const QString &k : table.primaryKey())
        keys.append(quoteIdentifier(k));
    QStringList updates;
    for (const auto &column : columns)
        if (!table.primaryKey().contains(column.first))
            updates.append(quoteIdentifier(column.first) + QStringLiteral(" = excluded.") +
                           quoteIdentifier(column.first));
    // With no key column given there is nothing to conflict on: a plain
    // insert whose id SQLite assigns.
    bool keyGiven = true;
    for (const QString &k : table.primaryKey())
        keyGiven =
            keyGiven && std::any_of(columns.begin(), columns.end(), [&](const auto &col) { return col.first == k; });
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoteIdentifier(table.name()), quotedNames(columns).join(QStringLiteral(", ")),
                           placeholders(columns.size()));
    if (keyGiven) {
        sql += QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QStringLiteral(") DO ");
        sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                                 : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(" RETURNING rowid");
    const SqlRows rows = c.query(sql, valuesOf(columns));
    if (rows.rows.isEmpty() || rows.columns.isEmpty())
        return c.lastInsertRowId();
    const SqlValue &id = rows.rows.first().first();
    return std::holds_alternative<qint64>(id) ? std::get<qint64>(id) : c.lastInsertRowId();
}

qint64 update(DbConnection &c, const TableInfo &table, const ColumnValues &columns, const SqlFilter &where) {
    checkKnownColumns(table, columns);
    checkChangeSet(table, columns, false);
    if (columns.isEmpty())
        return 0;
    QStringList sets;
    for (const auto &column : columns)
        sets.append(quoteIdentifier(column.first) + QStringLiteral(" = ?"));
    QList<SqlValue> args = valuesOf(columns);
    args += where.args;
    return c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(quoteIdentifier(table.name()), sets.join(QStringLiteral(", ")), where.sql),
                     args);
}

qint64 remove(DbConnection &c, const TableInfo &table, const std::optional<SqlFilter> &where) {
    if (!where)
        return c.execute(QStringLiteral("DELETE FROM ") + quoteIdentifier(table.name()));
    return c.execute(QStringLiteral("DELETE FROM ") + quoteIdentifier(table.name()) + QStringLiteral(" WHERE ") +
                         where->sql,
                     where->args);
}

std::optional<qint64> count(DbConnection &c, const TableInfo &table, const std::optional<SqlFilter> &where) {
    QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM ") + quoteIdentifier(table.name());
    QList<SqlValue> args;
    if (where) {
        sql += QStringLiteral(" WHERE ") + where->sql;
        args = where->args;
    }
    const SqlRows rows = c.query(sql, args);
    if (rows.rows.isEmpty())
        return std::nullopt;
    return SqlRow(rows, 0).optionalInteger("n");
}

} // namespace tableops

} // namespace veltrin
