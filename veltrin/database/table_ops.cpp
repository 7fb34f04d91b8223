/*
 * Builds the SQL text for reading and writing a table from its TableInfo, and runs the writes and
 * counts on a connection. The inserting writes share one path: checkColumns vets the change set
 * and sums up its columns, writeText finds or builds the statement for them, and valuesOf supplies
 * the values to bind. Marks and values are matched by position alone, so both must come from the
 * same change set in the same order. Updates go through the same check, but their text is built
 * anew each time because it contains the caller's filter.
 */
#include "veltrin/database/table_ops.h"

#include <unordered_map>

namespace veltrin {

// Three ids for column "id" give "id" IN (?, ?, ?) and three arguments in the same order. An empty
// list gives IN (), which SQLite accepts and which matches no row.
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
    // The batch is filled here, in the caller's own call, so an exception from `fill` comes out
    // before anything is handed to the database. The lambda then takes its own copy, because the
    // local batch is gone once this function returns.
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
    out.reserve(columns.size());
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

// The positions in the table of a change set's columns, in the given
// order: `mask` has a bit per column; `ordered` is false when the columns
// do not come in table order (or one comes twice), and then the statement
// text is built for this change set alone.
struct ColumnSet {
    quint64 mask = 0;
    bool ordered = true;
};

// Throws as the write's checks always did: the first column the table lacks,
// else every NULL in a NOT NULL column and, for an insert, every required
// column missing (checkChangeSet's message).
ColumnSet checkColumns(const TableInfo &table, const ColumnValues &columns, bool isInsert) {
    const QList<ColumnInfo> &all = table.columns();
    ColumnSet set;
    // The mask has 64 bits, so the statements of a wider table are built each time and not cached.
    set.ordered = all.size() <= 64;
    bool refused = false;
    qsizetype next = 0;
    int last = -1;
    for (const auto &column : columns) {
        qsizetype at = -1;
        for (qsizetype step = 0; step < all.size(); ++step) {
            // The search starts after the column found last and wraps round, so a change set in
            // table order needs one comparison per column.
            const qsizetype i = (next + step) % all.size();
            if (all[i].name == column.first) {
                at = i;
                break;
            }
        }
        if (at < 0)
            throw InvalidDataException(
                QStringLiteral("Invalid data for %1: no column %2").arg(table.name(), column.first));
        // A NULL only sets the flag, so that an unknown column later in the change set is still
        // the error reported first.
        if (isSqlNull(column.second) && !all[at].nullable)
            refused = true;
        // Positions 0, 2, 3 give the mask 1 + 4 + 8 = 13. For 2, 0 the second column goes
        // backwards: it clears `ordered` and gets no bit, since a mask can express neither order
        // nor repetition. Shifting by 64 or more would be undefined.
        if (at <= last || at >= 64)
            set.ordered = false;
        else
            set.mask |= quint64(1) << at;
        last = int(at);
        next = at + 1;
    }
    if (isInsert && !refused) {
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].required && (i >= 64 || !(set.mask & (quint64(1) << i)))) {
                refused = true;
                break;
            }
    }
    if (refused)
        checkChangeSet(table, columns, isInsert);
    return set;
}

// `write` is the upsert of a batch: nothing reads its rowid back, so the
// statement has no RETURNING clause (which makes SQLite collect the
// returned rows in a table of their own before handing out the first).
enum class WriteKind { insert, upsert, write };

QString insertText(const TableInfo &table, const ColumnValues &columns) {
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdentifier(table.name()), quotedNames(columns).join(QStringLiteral(", ")),
             placeholders(columns.size()));
}

QString upsertText(const TableInfo &table, const ColumnValues &columns, bool returning) {
    QStringList keys;
    for (const QString &k : table.primaryKey())
        keys.append(quoteIdentifier(k));
    QStringList updates;
    // Key columns stay out of the SET list, as they are what the conflict matched on. If the
    // change set holds nothing but the key, the list is empty and the clause becomes DO NOTHING.
    for (const auto &column : columns)
        if (!table.primaryKey().contains(column.first))
            updates.append(quoteIdentifier(column.first) + QStringLiteral(" = excluded.") +
                           quoteIdentifier(column.first));
    // With no key column given there is nothing to conflict on: a plain
    // insert whose id SQLite assigns.
    bool keyGiven = true;
    // A key of several columns counts as given only when each of them is in the change set; one
    // missing is enough to leave out the conflict clause.
    for (const QString &k : table.primaryKey())
        keyGiven =
            keyGiven && std::any_of(columns.begin(), columns.end(), [&](const auto &col) { return col.first == k; });
    QString sql = insertText(table, columns);
    if (keyGiven) {
        sql += QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QStringLiteral(") DO ");
        sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                                 : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
    }
    if (returning)
        sql += QStringLiteral(" RETURNING rowid");
    return sql;
}

// The statement text of a write, built once per table, kind and set of
// columns (on each worker thread: every store has its own).
const QString &writeText(const TableInfo &table, const ColumnValues &columns, const ColumnSet &set, WriteKind kind,
                         QString &uncached) {
    const auto build = [&] {
        return kind == WriteKind::insert ? insertText(table, columns)
                                         : upsertText(table, columns, kind == WriteKind::upsert);
    };
    if (!set.ordered) {
        // The text goes into the caller's string, so the returned reference stays valid after this
        // call for as long as that string lives.
        uncached = build();
        return uncached;
    }
    // Tables are told apart by address, not by name, so a TableInfo passed here must stay in place
    // for as long as the thread may use its cached texts.
    struct Key {
        const TableInfo *table;
        quint64 mask;
        WriteKind kind;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const { return qHashMulti(0, quintptr(k.table), k.mask, int(k.kind)); }
    };
    // Being per thread, the map needs no lock. Growing an unordered_map does not move its
    // elements, so references returned earlier remain valid, and entries are never removed.
    thread_local std::unordered_map<Key, QString, KeyHash> texts;
    const Key key{&table, set.mask, kind};
    auto found = texts.find(key);
    if (found == texts.end())
        found = texts.emplace(key, build()).first;
    return found->second;
}

} // namespace

QString selectAllColumns(const TableInfo &table) {
    QStringList columns;
    const QString quotedTable = quoteIdentifier(table.name());
    // Each column is selected as "t"."id" AS "t.id", the alias being one identifier with a dot in
    // it. An SqlRow whose prefix is the table name looks for exactly that name.
    for (const ColumnInfo &c : table.columns())
        columns.append(quotedTable + u'.' + quoteIdentifier(c.name) + QStringLiteral(" AS ") +
                       quoteIdentifier(table.name() + u'.' + c.name));
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + quotedTable;
}

std::pair<QString, QList<SqlValue>> selectAll(const TableInfo &table, const std::optional<SqlFilter> &where,
                                              const QStringList &orderBy) {
    // The filter and the ordering terms enter the text as they are, so the caller must have quoted
    // any identifier in them. Only the filter's values travel separately, to be bound.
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
    const ColumnSet set = checkColumns(table, columns, true);
    QString uncached;
    c.execute(writeText(table, columns, set, WriteKind::insert, uncached), valuesOf(columns));
    // The rowid belongs to the connection's latest insert, so no other statement may come between
    // the two calls.
    return c.lastInsertRowId();
}

qint64 upsert(DbConnection &c, const TableInfo &table, const ColumnValues &columns) {
    const ColumnSet set = checkColumns(table, columns, true);
    QString uncached;
    // When the conflict clause updates an existing row, SQLite's last insert rowid does not
    // change, so the id is taken from the RETURNING clause.
    const std::optional<qint64> id =
        c.queryInteger(writeText(table, columns, set, WriteKind::upsert, uncached), valuesOf(columns));
    return id ? *id : c.lastInsertRowId();
}

void write(DbConnection &c, const TableInfo &table, const ColumnValues &columns) {
    const ColumnSet set = checkColumns(table, columns, true);
    QString uncached;
    c.execute(writeText(table, columns, set, WriteKind::write, uncached), valuesOf(columns));
}

qint64 update(DbConnection &c, const TableInfo &table, const ColumnValues &columns, const SqlFilter &where) {
    (void)checkColumns(table, columns, false);
    // Without columns the statement would have an empty SET list, which is not valid SQL.
    if (columns.isEmpty())
        return 0;
    QStringList sets;
    for (const auto &column : columns)
        sets.append(quoteIdentifier(column.first) + QStringLiteral(" = ?"));
    // The SET marks precede those of the filter in the text, so the values must be joined in that
    // order: with two columns and one filter value, the filter's is the third argument.
    QList<SqlValue> args = valuesOf(columns);
    args += where.args;
    return c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(quoteIdentifier(table.name()), sets.join(QStringLiteral(", ")), where.sql),
                     args);
}

qint64 remove(DbConnection &c, const TableInfo &table, const std::optional<SqlFilter> &where) {
    // No filter means that every row of the table is deleted.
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
    // COUNT(*) without grouping yields one row even for an empty table, so that case gives 0, not
    // nullopt. The row is read without a prefix because the alias is plain "n".
    const SqlRows rows = c.query(sql, args);
    if (rows.rows.isEmpty())
        return std::nullopt;
    return SqlRow(rows, 0).optionalInteger("n");
}

} // namespace tableops

} // namespace veltrin
