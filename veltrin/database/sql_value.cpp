/*
 * Reads the cells of a result row as typed C++ values and turns times into their stored form and
 * back. The typed readers of SqlRow all end in value(), which finds the column; the optional
 * readers add the check of the storage class, and the plain ones build on them and refuse NULL. A
 * row keeps only a pointer to its SqlRows, so the result set must outlive it.
 */
#include "veltrin/database/sql_value.h"

namespace veltrin {

// The case numbers are the positions of the alternatives in SqlValue, so a change to the variant's
// order must be repeated here.
QString sqlValueText(const SqlValue &value) {
    switch (value.index()) {
    case 0:
        return QStringLiteral("NULL");
    case 1:
        return QString::number(std::get<qint64>(value));
    case 2:
        return QString::number(std::get<double>(value));
    case 3:
        return u'\'' + std::get<QString>(value) + u'\'';
    default:
        return QStringLiteral("<blob of %1 bytes>").arg(std::get<QByteArray>(value).size());
    }
}

SqlRow::SqlRow(const SqlRows &rows, qsizetype index, QString prefix)
    : rows_(&rows), index_(index), prefix_(std::move(prefix)) {}

const SqlValue &SqlRow::value(const char *column) const {
    // Compared in place, without building "<prefix>.<column>": a record
    // reads every column of every row. Records read their columns in the
    // select's order, so the search starts after the column found last.
    const QLatin1StringView name(column);
    const QStringList &columns = rows_->columns;
    const qsizetype n = columns.size();
    // With prefix "t" and column "id" the wanted length is 1 + 1 + 2 = 4, that of "t.id". The
    // length check also keeps the access to the dot's position below in range.
    const qsizetype wanted = prefix_.isEmpty() ? name.size() : prefix_.size() + 1 + name.size();
    for (qsizetype step = 0; step < n; ++step) {
        // The search wraps round: with 4 columns and a hint of 3 it visits 3, 0, 1, 2. After a
        // match in the last column the hint equals n, which the modulo brings back to 0.
        const qsizetype at = (hint_ + step) % n;
        const QString &candidate = columns.at(at);
        if (candidate.size() != wanted)
            continue;
        const bool matches = prefix_.isEmpty()
                                 ? QStringView(candidate) == name
                                 : candidate.startsWith(prefix_) && candidate.at(prefix_.size()) == u'.' &&
                                       QStringView(candidate).sliced(prefix_.size() + 1) == name;
        if (matches) {
            // This changes the row even in a const read, so one SqlRow must not be read from two
            // threads at once.
            hint_ = at + 1;
            return rows_->rows.at(index_).at(at);
        }
    }
    throw RowMappingError(QStringLiteral("The result has no column ") +
                          (prefix_.isEmpty() ? QString(name) : prefix_ + u'.' + name));
}

void SqlRow::wrongKind(const char *column, const char *expected) const {
    throw RowMappingError(QStringLiteral("Column %1 holds %2 instead of %3")
                              .arg(QLatin1String(column), sqlValueText(value(column)), QLatin1String(expected)));
}

std::optional<qint64> SqlRow::optionalInteger(const char *column) const {
    const SqlValue &v = value(column);
    if (isSqlNull(v))
        return std::nullopt;
    // Only INTEGER storage passes; a REAL such as 1.0 is refused, not converted.
    if (const qint64 *i = std::get_if<qint64>(&v))
        return *i;
    wrongKind(column, "an integer");
}

qint64 SqlRow::integer(const char *column) const {
    // The test is on the optional, not on the number, so a stored 0 is returned like any other
    // value.
    if (const std::optional<qint64> v = optionalInteger(column))
        return *v;
    throw RowMappingError(QStringLiteral("Column %1 is NULL").arg(QLatin1String(column)));
}

std::optional<QString> SqlRow::optionalText(const char *column) const {
    const SqlValue &v = value(column);
    if (isSqlNull(v))
        return std::nullopt;
    if (const QString *s = std::get_if<QString>(&v))
        return *s;
    wrongKind(column, "a text");
}

QString SqlRow::text(const char *column) const {
    if (std::optional<QString> v = optionalText(column))
        return *v;
    throw RowMappingError(QStringLiteral("Column %1 is NULL").arg(QLatin1String(column)));
}

bool SqlRow::boolean(const char *column) const { return integer(column) != 0; }

DateTime SqlRow::time(const char *column) const { return timeFromSeconds(integer(column)); }

std::optional<DateTime> SqlRow::optionalTime(const char *column) const {
    const std::optional<qint64> seconds = optionalInteger(column);
    if (!seconds)
        return std::nullopt;
    return timeFromSeconds(*seconds);
}

SqlValue sqlTime(const DateTime &value) {
    const qint64 micros = value.microsecondsSinceEpoch();
    // Floor division: an instant before the epoch keeps its whole second too.
    qint64 seconds = micros / 1000000;
    // C++ division rounds toward zero: -1500000 gives -1 with remainder -500000, and the step down
    // makes it -2. For -2000000 the remainder is 0 and -2 stays.
    if (micros % 1000000 < 0)
        --seconds;
    return seconds;
}

DateTime timeFromSeconds(qint64 seconds) {
    // Past this the microseconds would overflow; no stored time comes near it.
    constexpr qint64 kLimit = 9000000000000LL;
    // Checked before multiplying: the limit times 1000000 is 9.0e18, just under the qint64 maximum
    // of about 9.22e18.
    if (seconds > kLimit || seconds < -kLimit)
        throw RowMappingError(QStringLiteral("Time %1 is out of range").arg(seconds));
    return DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, false);
}

} // namespace veltrin
