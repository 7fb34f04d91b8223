#pragma once

// The two small caches of the store.
//
// `IconRecordsDao`: icon addresses recently given to proxy groups, with the
// time of their last use (milliseconds since the epoch), most recent first;
// never more than 1,000 after a `put`, the least recently used going first.
//
// `IpQualitiesDao`: the last IP-quality answer per address with the time it
// was checked. A record counts as fresh while its check time lies between
// now minus the maximum age and now, both ends included (a check time in
// the future, after the clock was set back, is not fresh); stale records are
// removed by the next `put`, never by a read.
//
// Both take the current time from a clock (the local time unless a test
// gives its own), read when the call is made.

#include "veltrin/database/queries.h"
#include "veltrin/payloads/ip_quality.h"

#include <chrono>
#include <functional>

namespace veltrin {

using DatabaseClock = std::function<DateTime()>;

class IconRecordsDao {
public:
    static constexpr qint64 kMaxRecords = 1000;

    explicit IconRecordsDao(Database &db, DatabaseClock now = &DateTime::now) : db_(&db), now_(std::move(now)) {}

    // Records a use of the address now and trims the table to kMaxRecords,
    // in one transaction.
    QCoro::Task<void> put(QString url) const;
    // The same as a worker-side step, inside a caller's transaction.
    void putOn(DbConnection &c, const QString &url) const;
    QCoro::Task<qint64> del(QString url) const;
    // Every record, most recently used first; unreadable rows left out.
    QCoro::Task<QList<IconRecord>> query() const;

private:
    Database *db_;
    DatabaseClock now_;
};

class IpQualitiesDao {
public:
    explicit IpQualitiesDao(Database &db, DatabaseClock now = &DateTime::now) : db_(&db), now_(std::move(now)) {}

    // In one transaction: deletes every record not checked within maxAge,
    // then stores this one (keyed by its ip).
    QCoro::Task<void> put(IpQuality quality, DateTime checkedAt, std::chrono::seconds maxAge) const;
    // The record of that address when checked within maxAge; none when
    // absent, stale or unreadable.
    QCoro::Task<std::optional<IpQualityRecord>> fresh(QString ip, std::chrono::seconds maxAge) const;

private:
    Database *db_;
    DatabaseClock now_;
};

} // namespace veltrin
