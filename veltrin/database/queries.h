#pragma once

// Queries of the data-access objects that decode their rows as a whole.
//
// `Selectable<T>` runs its statements and decodes the rows on the store's
// worker (the event loop receives the finished value), read once (`get`) or
// watched (`watch`: a fresh value after every commit that changed one of its
// tables). Unlike
// `NonNullSelectable`, a row that cannot be decoded fails the whole read
// (the rule and group lists, where a skipped row would silently drop part
// of a profile) and goes to the watcher's error callback.
//
// The SQL helpers below bind every value: LIKE patterns escape their
// wildcards, and id lists either go in chunks of at most 900 parameters or
// as one JSON array parameter.

#include "veltrin/database/table_ops.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <type_traits>

namespace veltrin {

template <typename T> class Selectable {
public:
    using Query = std::function<SqlRows(DbConnection &)>;
    using Decoder = std::function<T(const SqlRows &)>;

    using Read = std::function<T(DbConnection &)>;

    Selectable(Database &db, QSet<QString> tables, Query query, Decoder decode)
        : db_(&db), tables_(std::move(tables)),
          read_([query = std::move(query), decode = std::move(decode)](DbConnection &c) { return decode(query(c)); }) {}
    // A read that runs its statements and builds its value itself (on the
    // worker).
    Selectable(Database &db, QSet<QString> tables, Read read)
        : db_(&db), tables_(std::move(tables)), read_(std::move(read)) {}

    // One statement with its bound values.
    static Selectable fromSql(Database &db, QSet<QString> tables, QString sql, QList<SqlValue> args, Decoder decode) {
        return Selectable(
            db, std::move(tables),
            [sql = std::move(sql), args = std::move(args)](DbConnection &c) { return c.query(sql, args); },
            std::move(decode));
    }

    QCoro::Task<T> get() const { return getFrom(*this); }
    // The same read as a worker-side step, inside a caller's transaction.
    T getOn(DbConnection &c) const { return read_(c); }

    [[nodiscard]] DatabaseSubscription watch(std::function<void(T)> onData,
                                             std::function<void(std::exception_ptr)> onError = {}) const {
        const Selectable self = *this;
        return db_->watch<T>(
            tables_, [self](DbConnection &c) { return self.getOn(c); }, std::move(onData), std::move(onError));
    }

private:
    static QCoro::Task<T> getFrom(Selectable self) {
        QCoro::Task<T> task = self.db_->run([self](DbConnection &c) { return self.getOn(c); });
        T value = co_await task;
        co_return value;
    }

    Database *db_;
    QSet<QString> tables_;
    Read read_;
};

namespace queries {

// A plain mapped select over every column of one table (columns named
// "<table>.<column>"), with its filter and ordering. The mapper takes the
// row record, or the row's values (`Row::Data &&`, taken over: no value
// is copied on the way to the record it makes).
template <typename Row, typename R, typename Mapper>
Selectable<QList<R>> mappedSelect(Database &db, Mapper mapper, const std::optional<SqlFilter> &where,
                                  const QStringList &orderBy, QSet<QString> moreTables = {}) {
    // Named copies, not a structured binding: Clang 14 cannot capture those.
    auto query = tableops::selectAll(RowTraits<Row>::table(), where, orderBy);
    auto sql = std::move(query.first);
    auto args = std::move(query.second);
    moreTables.insert(RowTraits<Row>::table().name());
    // Each row is decoded as it is read: the rows are never held whole.
    return Selectable<QList<R>>(db, moreTables, [sql, args, mapper](DbConnection &c) {
        QList<R> out;
        const QString prefix = RowTraits<Row>::table().name();
        c.forEachRow(sql, args, [&](const SqlRows &row) {
            if constexpr (std::is_invocable_v<const Mapper &, const Row &>)
                out.append(R(mapper(RowTraits<Row>::read(SqlRow(row, 0, prefix)))));
            else
                out.append(R(mapper(RowTraits<Row>::readData(SqlRow(row, 0, prefix)))));
        });
        return out;
    });
}

// The integer column `column` of every row.
QList<qint64> integersOf(const SqlRows &rows, const char *column);

// "\"table\".\"column\"".
QString qualified(const QString &table, const QString &column);
// Ordering terms: the column ascending with NULL last, then the id
// ascending.
QStringList orderNullsLastThenId(const QString &table, const QString &orderColumn = QStringLiteral("order"));

// "\"table\".\"column\" = ?" with the value bound.
SqlFilter equals(const QString &table, const QString &column, SqlValue value);

// A task that is already done: for operations that have nothing to run.
QCoro::Task<qint64> finishedWith(qint64 value);
QCoro::Task<void> finished();

// A LIKE pattern that finds `text` anywhere, its own "%", "_" and "\"
// escaped; use with "LIKE ? ESCAPE '\'".
QString likeContaining(const QString &text);

// `column` NOT IN the ids, given as one bound JSON array, so that any
// number of ids stays one parameter.
SqlFilter idNotAmong(const QString &column, const QList<qint64> &ids);

// At most 900 values per statement.
inline constexpr qsizetype kParameterChunk = 900;

// `column IN (?, ...)` over texts.
SqlFilter textIn(const QString &column, const QStringList &values);

// Runs `fn` once per chunk of at most kParameterChunk values.
template <typename List, typename Fn> void forEachChunk(const List &values, Fn &&fn) {
    for (qsizetype at = 0; at < values.size(); at += kParameterChunk)
        fn(values.mid(at, kParameterChunk));
}

// Appends the rows of `more` to `into` (same columns).
void appendRows(SqlRows &into, const SqlRows &more);

} // namespace queries

} // namespace veltrin
