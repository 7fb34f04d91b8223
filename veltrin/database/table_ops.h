#pragma once

// Tolerant reading and the shared write steps over any table.
//
// Reading: `TableInfoExt<RawX>::readable(db, mapper, where, orderBy)` selects
// every column (as "<table>.<column>"), reads each row into its row record
// and passes it to `mapper`. A row that cannot be read or mapped is logged
// ("Skipped unreadable <table> row: <error>") and left out, so one bad row
// never fails a list. Rows are decoded on the store's worker, right after
// the query: the event loop receives finished records, however many.
//
// Writing: upserts (INSERT ... ON CONFLICT (key) DO UPDATE, which keeps the
// row and its children; INSERT OR REPLACE would delete the row first and
// cascade), deletes by filter, replace-all and chunked deletes. A Batch
// collects steps and runs them in one transaction, so watchers hear of it
// once; a list of rows is one step (`putAll`), whose upserts read no rowid
// back. Filters are SQL written by this area's callers with `?` for every
// value; data is never part of the SQL text.

#include "veltrin/common/logger.h"
#include "veltrin/database/database.h"
#include "veltrin/database/rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace veltrin {

// A WHERE clause with its bound values.
struct SqlFilter {
    QString sql;
    QList<SqlValue> args;
};

// `column IN (?, ?, ...)` over the ids.
SqlFilter idIn(const QString &column, const QList<qint64> &ids);

// Statements collected in order and run in one transaction.
class Batch {
public:
    void add(std::function<void(DbConnection &)> step) { steps_.append(std::move(step)); }
    void execute(const QString &sql, QList<SqlValue> args = {}) {
        add([sql, args](DbConnection &c) { c.execute(sql, args); });
    }
    qsizetype size() const { return steps_.size(); }
    void runIn(DbConnection &c) const {
        c.transaction([&] {
            for (const auto &step : steps_)
                step(c);
        });
    }

private:
    QList<std::function<void(DbConnection &)>> steps_;
};

// Fills a batch with `fill` and runs it on the worker in one transaction; a
// failing step rolls all of it back and fails the batch.
QCoro::Task<void> runBatch(Database &db, std::function<void(Batch &)> fill);

namespace tableops {

QString selectAllColumns(const TableInfo &table);
// selectAllColumns with the filter and the ordering terms: the statement and
// its bound values.
std::pair<QString, QList<SqlValue>> selectAll(const TableInfo &table, const std::optional<SqlFilter> &where,
                                              const QStringList &orderBy);
// Logs the skipped row.
void logUnreadable(const TableInfo &table, std::exception_ptr error);

qint64 upsert(DbConnection &c, const TableInfo &table, const ColumnValues &columns);
qint64 insert(DbConnection &c, const TableInfo &table, const ColumnValues &columns);
// The upsert of a batch step: the same write, its rowid not read back.
void write(DbConnection &c, const TableInfo &table, const ColumnValues &columns);
qint64 update(DbConnection &c, const TableInfo &table, const ColumnValues &columns, const SqlFilter &where);
qint64 remove(DbConnection &c, const TableInfo &table, const std::optional<SqlFilter> &where);
std::optional<qint64> count(DbConnection &c, const TableInfo &table, const std::optional<SqlFilter> &where);

} // namespace tableops

// A query whose rows may each fail to read; every result it hands out has
// those rows removed.
template <typename R> class NonNullSelectable {
public:
    using Mapper = std::function<R(const SqlRow &)>;

    NonNullSelectable(Database &db, const TableInfo &table, QString sql, QList<SqlValue> args, Mapper mapper)
        : db_(&db), table_(&table), sql_(std::move(sql)), args_(std::move(args)), mapper_(std::move(mapper)) {}

    // The records in row order. (The coroutines below take the query by
    // value: a temporary selectable may be gone before they finish.)
    QCoro::Task<QList<R>> get() const { return getFrom(*this); }

    // The first readable record, or none.
    QCoro::Task<std::optional<R>> getSingleOrNull() const { return firstOf(*this); }

    // Emits the records once now and after every commit that changed the
    // table; each emission is a fresh list.
    [[nodiscard]] DatabaseSubscription watch(std::function<void(QList<R>)> onData,
                                             std::function<void(std::exception_ptr)> onError = {}) const {
        const NonNullSelectable self = *this;
        return db_->watch<QList<R>>(
            {table_->name()}, [self](DbConnection &c) { return self.readOn(c); }, std::move(onData),
            std::move(onError));
    }

    // Runs the query and decodes its rows, on the worker: the event loop
    // receives the finished records.
    QList<R> readOn(DbConnection &c) const {
        QList<R> out;
        c.forEachRow(sql_, args_, [&](const SqlRows &row) { decodeInto(out, row, 0); });
        return out;
    }

    QList<R> decode(const SqlRows &rows) const {
        QList<R> out;
        out.reserve(rows.rows.size());
        for (qsizetype i = 0; i < rows.rows.size(); ++i)
            decodeInto(out, rows, i);
        return out;
    }

private:
    void decodeInto(QList<R> &out, const SqlRows &rows, qsizetype i) const {
        try {
            out.append(mapper_(SqlRow(rows, i, table_->name())));
        } catch (...) {
            tableops::logUnreadable(*table_, std::current_exception());
        }
    }
    static QCoro::Task<QList<R>> getFrom(NonNullSelectable self) {
        QCoro::Task<QList<R>> task = self.db_->run([self](DbConnection &c) { return self.readOn(c); });
        QList<R> records = co_await task;
        co_return records;
    }
    static QCoro::Task<std::optional<R>> firstOf(NonNullSelectable self) {
        QCoro::Task<QList<R>> task = getFrom(self);
        const QList<R> records = co_await task;
        if (records.isEmpty())
            co_return std::nullopt;
        co_return records.first();
    }

    Database *db_;
    const TableInfo *table_;
    QString sql_;
    QList<SqlValue> args_;
    Mapper mapper_;
};

// The operations on one table, by its row record.
template <typename Row> struct TableInfoExt {
    using Traits = RowTraits<Row>;
    using Companion = typename Row::Patch;

    static const TableInfo &table() { return Traits::table(); }

    template <typename R>
    static NonNullSelectable<R> readable(Database &db, std::function<R(const Row &)> mapper,
                                         const std::optional<SqlFilter> &where = std::nullopt,
                                         const QStringList &orderBy = {}) {
        auto [sql, args] = tableops::selectAll(table(), where, orderBy);
        return NonNullSelectable<R>(db, table(), std::move(sql), std::move(args),
                                    [mapper](const SqlRow &row) { return mapper(Traits::read(row)); });
    }
    // The same with a mapper that takes the row's values over.
    template <typename R>
    static NonNullSelectable<R> readable(Database &db, R (*mapper)(typename Row::Data &&),
                                         const std::optional<SqlFilter> &where = std::nullopt,
                                         const QStringList &orderBy = {}) {
        auto [sql, args] = tableops::selectAll(table(), where, orderBy);
        return NonNullSelectable<R>(db, table(), std::move(sql), std::move(args),
                                    [mapper](const SqlRow &row) { return mapper(Traits::readData(row)); });
    }
    static NonNullSelectable<Row> readable(Database &db, const std::optional<SqlFilter> &where = std::nullopt,
                                           const QStringList &orderBy = {}) {
        return readable<Row>(
            db, [](const Row &r) { return r; }, where, orderBy);
    }

    // Worker-side steps (inside run, transaction or a batch).
    static qint64 put(DbConnection &c, const Row &row) { return tableops::upsert(c, table(), Traits::columns(row)); }
    static qint64 put(DbConnection &c, const Companion &changes) {
        return tableops::upsert(c, table(), Traits::columns(changes));
    }
    static qint64 insert(DbConnection &c, const Companion &changes) {
        return tableops::insert(c, table(), Traits::columns(changes));
    }
    static qint64 update(DbConnection &c, const Companion &changes, const SqlFilter &where) {
        return tableops::update(c, table(), Traits::columns(changes), where);
    }
    static qint64 remove(DbConnection &c, const std::optional<SqlFilter> &where) {
        return tableops::remove(c, table(), where);
    }
    static std::optional<qint64> count(DbConnection &c, const std::optional<SqlFilter> &where = std::nullopt) {
        return tableops::count(c, table(), where);
    }

    // Upserts the rows in order, in one step of the batch, their rowids not
    // read back. `toRow` makes each item a record, a change set or the
    // change set's columns; it runs on the worker.
    template <typename Items, typename ToRow> static void putAll(Batch &batch, Items items, ToRow toRow) {
        batch.add([items = std::move(items), toRow = std::move(toRow)](DbConnection &c) {
            for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
                if constexpr (std::is_same_v<std::decay_t<decltype(toRow(items[i], i))>, ColumnValues>)
                    tableops::write(c, table(), toRow(items[i], i));
                else
                    tableops::write(c, table(), Traits::columns(toRow(items[i], i)));
            }
        });
    }
    template <typename Rows> static void putAll(Batch &batch, Rows rows) {
        putAll(
            batch, std::move(rows), [](const auto &row, qsizetype) -> const auto & { return row; });
    }

    // Replace-all: either delete what `where` matches and then upsert the
    // rows (preDelete), or upsert first and delete afterwards.
    template <typename Rows>
    static void setAll(Batch &batch, const Rows &rows, const std::optional<SqlFilter> &where, bool preDelete = false) {
        const auto removeStep = [where](DbConnection &c) { tableops::remove(c, table(), where); };
        if (preDelete)
            batch.add(removeStep);
        putAll(batch, rows);
        if (!preDelete)
            batch.add(removeStep);
    }

    // One delete per chunk of at most 900 ids (SQLite's bound-parameter
    // limit stays far away), in the ids' order.
    static constexpr qsizetype kDeleteChunk = 900;
    static void deleteInChunks(Batch &batch, const QList<qint64> &ids,
                               const std::function<SqlFilter(const TableInfo &, const QList<qint64> &)> &filter) {
        for (qsizetype at = 0; at < ids.size(); at += kDeleteChunk) {
            const SqlFilter where = filter(table(), ids.mid(at, kDeleteChunk));
            batch.add([where](DbConnection &c) { tableops::remove(c, table(), where); });
        }
    }
};

} // namespace veltrin
