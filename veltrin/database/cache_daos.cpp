/*
 * Builds the SQL conditions and time stamps for two cache tables and hands the work to the
 * database as transactions, single statements or reads. Each write or freshness check reads the
 * clock on the calling side, before its database step is queued, so a delay in the worker does not
 * move the time used. Icon writes share one helper that stores and then trims. The IP-quality
 * write and read share one window condition, so what a read rejects as stale is what the next
 * write deletes.
 */
#include "veltrin/database/cache_daos.h"

#include <limits>

namespace veltrin {

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerMilli = 1000;

// Rounds down rather than toward zero, for a positive divisor, so times before the epoch land in
// the right unit: -1500000 by 1000000 gives -2, not -1.
qint64 floorDiv(qint64 value, qint64 divisor) {
    qint64 quotient = value / divisor;
    if (value % divisor < 0)
        --quotient;
    return quotient;
}

// checked_at between (now - maxAge) and now, in whole seconds, both ends
// included; `now` is read when the statement is built.
SqlFilter checkedWithin(const DateTime &now, std::chrono::seconds maxAge) {
    const qint64 upper = floorDiv(now.microsecondsSinceEpoch(), kMicrosPerSecond);
    qint64 lower = 0;
    // With upper 100 and maxAge 30 the window is 70 to 100. A negative age narrows it to the
    // current second, and a subtraction that overflows leaves it open downwards.
    if (maxAge.count() < 0 || __builtin_sub_overflow(upper, qint64(maxAge.count()), &lower))
        lower = maxAge.count() < 0 ? upper : std::numeric_limits<qint64>::min();
    return SqlFilter{queries::qualified(schema::ipQualities().name(), QStringLiteral("checked_at")) +
                         QStringLiteral(" BETWEEN ? AND ?"),
                     {lower, upper}};
}

} // namespace

// ---------------------------------------------------------------- icon cache

IconRecordsDao Database::iconRecordsDao() { return IconRecordsDao(*this); }

namespace {

void putIconRecord(DbConnection &c, const IconRecordsCompanion &row) {
    TableInfoExt<IconRecord>::put(c, row);
    // Counted after the row is stored, so the new row is included: 1003 rows delete the 3 oldest.
    const qint64 count = TableInfoExt<IconRecord>::count(c).value_or(0);
    if (count <= IconRecordsDao::kMaxRecords)
        return;
    // The least recently used go; ties fall as SQLite orders them.
    c.execute(QStringLiteral("DELETE FROM icon_records WHERE url IN (SELECT url FROM icon_records ORDER BY "
                             "last_accessed ASC LIMIT ?)"),
              {count - IconRecordsDao::kMaxRecords});
}

} // namespace

QCoro::Task<void> IconRecordsDao::put(QString url) const {
    const qint64 millis = floorDiv(now_().microsecondsSinceEpoch(), kMicrosPerMilli);
    const IconRecordsCompanion row = iconRecordsInsert(url, millis);
    // The row is captured by value because this function's locals are gone once the task is
    // returned.
    return db_->transaction([row](DbConnection &c) { putIconRecord(c, row); });
}

void IconRecordsDao::putOn(DbConnection &c, const QString &url) const {
    const qint64 millis = floorDiv(now_().microsecondsSinceEpoch(), kMicrosPerMilli);
    // Capturing by reference works here because the transaction runs the step before returning;
    // inside an open transaction it becomes a savepoint.
    c.transaction([&] { putIconRecord(c, iconRecordsInsert(url, millis)); });
}

QCoro::Task<qint64> IconRecordsDao::del(QString url) const {
    const SqlFilter where{QStringLiteral("url = ?"), {url}};
    return db_->run([where](DbConnection &c) { return TableInfoExt<IconRecord>::remove(c, where); });
}

QCoro::Task<QList<IconRecord>> IconRecordsDao::query() const {
    return TableInfoExt<IconRecord>::readable(
               *db_, std::nullopt,
               {queries::qualified(schema::iconRecords().name(), QStringLiteral("last_accessed")) +
                QStringLiteral(" DESC")})
        .get();
}

// ------------------------------------------------------------ IP qualities

IpQualitiesDao Database::ipQualitiesDao() { return IpQualitiesDao(*this); }

QCoro::Task<void> IpQualitiesDao::put(IpQuality quality, DateTime checkedAt, std::chrono::seconds maxAge) const {
    const SqlFilter within = checkedWithin(now_(), maxAge);
    const SqlFilter stale{QStringLiteral("NOT (") + within.sql + u')', within.args};
    const IpQualitiesCompanion row = ipQualitiesInsert(quality.ip(), quality, checkedAt);
    // The purge comes first, so a row whose checkedAt is itself outside the window is still
    // stored; it stays until the next put.
    return db_->transaction([stale, row](DbConnection &c) {
        TableInfoExt<IpQualityRecord>::remove(c, stale);
        TableInfoExt<IpQualityRecord>::put(c, row);
    });
}

QCoro::Task<std::optional<IpQualityRecord>> IpQualitiesDao::fresh(QString ip, std::chrono::seconds maxAge) const {
    const SqlFilter within = checkedWithin(now_(), maxAge);
    // The arguments follow the placeholders: ip, then the lower and upper bounds.
    const SqlFilter where{queries::qualified(schema::ipQualities().name(), QStringLiteral("ip")) +
                              QStringLiteral(" = ? AND ") + within.sql,
                          QList<SqlValue>{ip} + within.args};
    return TableInfoExt<IpQualityRecord>::readable(*db_, where).getSingleOrNull();
}

} // namespace veltrin
