#pragma once

// Values as they cross the connection: one SQL value, a result set, and the
// reading of one result row by column name with the storage conventions of
// the schema (booleans 0/1, times as whole seconds, enumerations by their
// declared name). A read that does not fit (NULL in a NOT NULL column, a
// value of the wrong storage class, an unknown enumeration name) throws
// RowMappingError for that row only.

#include "veltrin/common/enum_support.h"
#include "veltrin/records/values.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace veltrin {

// NULL, INTEGER, REAL, TEXT, BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isSqlNull(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }
QString sqlValueText(const SqlValue &value); // for messages and tests

// Column name and value, in column order: what one write sets.
using ColumnValues = QList<QPair<QString, SqlValue>>;

// A failure of the store: the SQLite error text, or what the store itself
// refused (an unknown schema, a failed upgrade step).
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A change set that may not be written (a NOT NULL column given no value, a
// required column missing from an insert); names the offending columns.
class InvalidDataException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// One result row that cannot become its row record.
class RowMappingError : public std::runtime_error {
public:
    explicit RowMappingError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The rows of one select, decoded on the caller's loop.
struct SqlRows {
    QStringList columns;
    QList<QList<SqlValue>> rows;
};

// Reads one row of an SqlRows by column name; with a prefix, the column
// "<prefix>.<name>" is read instead.
class SqlRow {
public:
    SqlRow(const SqlRows &rows, qsizetype index, QString prefix = {});

    const SqlValue &value(const char *column) const;

    qint64 integer(const char *column) const;
    std::optional<qint64> optionalInteger(const char *column) const;
    QString text(const char *column) const;
    std::optional<QString> optionalText(const char *column) const;
    bool boolean(const char *column) const;
    DateTime time(const char *column) const;
    std::optional<DateTime> optionalTime(const char *column) const;

    template <Enumeration E> E enumeration(const char *column) const { return enumNamed<E>(column, text(column)); }
    template <Enumeration E> std::optional<E> optionalEnumeration(const char *column) const {
        const std::optional<QString> name = optionalText(column);
        if (!name)
            return std::nullopt;
        return enumNamed<E>(column, *name);
    }

private:
    template <Enumeration E> E enumNamed(const char *column, const QString &name) const {
        if (const std::optional<E> value = enumFromName<E>(name))
            return *value;
        throw RowMappingError(QStringLiteral("Column %1 holds %2, which no %3 is named")
                                  .arg(QLatin1String(column), name, enumTable<E>().enumName));
    }
    [[noreturn]] void wrongKind(const char *column, const char *expected) const;

    const SqlRows *rows_;
    qsizetype index_;
    QString prefix_;
    // Where the search for the next column starts.
    mutable qsizetype hint_ = 0;
};

// Storage forms of the application values.
inline SqlValue sqlInteger(qint64 value) { return value; }
inline SqlValue sqlBool(bool value) { return qint64(value ? 1 : 0); }
SqlValue sqlTime(const DateTime &value); // whole seconds, the fraction dropped
template <typename T, typename F> SqlValue sqlOptional(const std::optional<T> &value, F &&convert) {
    return value ? SqlValue(convert(*value)) : SqlValue();
}
template <Enumeration E> SqlValue sqlEnum(E value) { return enumName(value); }

// A local time from whole seconds since the epoch.
DateTime timeFromSeconds(qint64 seconds);

} // namespace veltrin
