/*
 * Builds the small SQL pieces that table queries are put together from, and reads or joins
 * finished results. Each filter returns its text and bound values together, with the placeholders
 * in the order of the values, so callers must keep both in step when they combine them.
 * Identifiers go through quoteIdentifier.
 */
#include "veltrin/database/queries.h"

#include "veltrin/common/json.h"

namespace veltrin::queries {

QList<qint64> integersOf(const SqlRows &rows, const char *column) {
    QList<qint64> out;
    out.reserve(rows.rows.size());
    for (qsizetype i = 0; i < rows.rows.size(); ++i)
        out.append(SqlRow(rows, i).integer(column));
    return out;
}

QString qualified(const QString &table, const QString &column) {
    return quoteIdentifier(table) + u'.' + quoteIdentifier(column);
}

QStringList orderNullsLastThenId(const QString &table, const QString &orderColumn) {
    return {qualified(table, orderColumn) + QStringLiteral(" ASC NULLS LAST"),
            qualified(table, QStringLiteral("id")) + QStringLiteral(" ASC")};
}

SqlFilter equals(const QString &table, const QString &column, SqlValue value) {
    return SqlFilter{qualified(table, column) + QStringLiteral(" = ?"), {std::move(value)}};
}

QCoro::Task<qint64> finishedWith(qint64 value) {
    const qint64 result = value;
    co_return result;
}

QCoro::Task<void> finished() { co_return; }

// The backslash is escaped as well, since a trailing one would otherwise turn the closing "%" into
// a literal. For example, `5%_a` becomes `%5\%\_a%`.
QString likeContaining(const QString &text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == u'\\' || ch == u'%' || ch == u'_')
            escaped += u'\\';
        escaped += ch;
    }
    return u'%' + escaped + u'%';
}

// With no ids the array is "[]", the subquery yields no rows and NOT IN holds for every row, so a
// delete with this filter empties the table.
SqlFilter idNotAmong(const QString &column, const QList<qint64> &ids) {
    Json array = Json::array();
    for (qint64 id : ids)
        array.push_back(id);
    return SqlFilter{quoteIdentifier(column) + QStringLiteral(" NOT IN (SELECT value FROM json_each(?))"),
                     {QString::fromStdString(array.dump())}};
}

SqlFilter textIn(const QString &column, const QStringList &values) {
    SqlFilter filter;
    QStringList marks;
    for (const QString &value : values) {
        marks.append(QStringLiteral("?"));
        filter.args.append(value);
    }
    filter.sql = quoteIdentifier(column) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
    return filter;
}

// The column names come from the first result; later ones are not compared.
void appendRows(SqlRows &into, const SqlRows &more) {
    if (into.columns.isEmpty())
        into.columns = more.columns;
    into.rows += more.rows;
}

} // namespace veltrin::queries
