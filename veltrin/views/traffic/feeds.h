#pragma once

// The three feed pages' states: the log lines, the DNS queries and the
// recent requests, each the feed pattern (feed_list.h) over its buffer with
// its own rows, cap, head match and time text.

#include "veltrin/common/logger.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/payloads/runtime_lists.h"
#include "veltrin/views/connection/tracker_table.h"
#include "veltrin/views/traffic/feed_list.h"

#include <QtQml/qqmlregistration.h>

#include <utility>

namespace veltrin::views {

// How a delay reads: error from 500 ms (or for a failed query), warning
// from 150 ms, else success.
enum class DelayTone { success, warning, error };
DelayTone dnsDelayTone(qint64 delay, bool failed);
// "success", "warning" or "error" (what a row's `delayTone` says).
QString delayToneName(DelayTone tone);
// The tone of a log level: warning and error their own, the rest neutral.
RecordTone logTone(LogLevel level);
// The chip colours of a DNS record type, by its upper-cased form: "a",
// "aaaa", "https" (also SVCB) or "other".
QString dnsTypeKind(const QString &type);

struct LogFeedTraits {
    using Entry = Log;
    using State = LogsState;
    // A line is the same line when it is the same record: its texts share
    // storage with the buffer's entry.
    using Key = std::pair<const void *, const void *>;
    static constexpr qsizetype kFrozenCap = 10000;
    static QString cell() { return QStringLiteral("logs"); }
    static const QList<Log> &held(const State &state) { return state.logs(); }
    static void patchHeld(State::Patch &patch, QList<Log> held) { patch.logs = std::move(held); }
    static Key keyOf(const Log &log) { return {log.payload.constData(), log.dateTime.constData()}; }
    static QString timeText(const Log &log) { return log.dateTime; }
    static TaskTag throttleTag(const void *page);
    static QVariantMap rowOf(const Log &log);
};

struct DnsFeedTraits {
    using Entry = DnsQuery;
    using State = DnsQueriesState;
    using Key = const void *;
    static constexpr qsizetype kFrozenCap = 6000;
    static QString cell() { return QStringLiteral("dnsQueries"); }
    static const QList<DnsQuery> &held(const State &state) { return state.dnsQueries(); }
    static void patchHeld(State::Patch &patch, QList<DnsQuery> held) { patch.dnsQueries = std::move(held); }
    static Key keyOf(const DnsQuery &query) { return query.sharedData().get(); }
    static QString timeText(const DnsQuery &query);
    static TaskTag throttleTag(const void *page);
    static QVariantMap rowOf(const DnsQuery &query);
};

struct RequestFeedTraits {
    using Entry = TrackerInfo;
    using State = TrackerInfosState;
    using Key = QString;
    static constexpr qsizetype kFrozenCap = 4000;
    static QString cell() { return QStringLiteral("requests"); }
    static const QList<TrackerInfo> &held(const State &state) { return state.trackerInfos(); }
    static void patchHeld(State::Patch &patch, QList<TrackerInfo> held) { patch.trackerInfos = std::move(held); }
    static Key keyOf(const TrackerInfo &info) { return info.id(); }
    static QString timeText(const TrackerInfo &info);
    static TaskTag throttleTag(const void *page);
    static QVariantMap rowOf(const TrackerInfo &info);
};

// The logs page: rows carry the level, its tone, the time, and the payload
// split into its tag and, for routing lines, the route's parts.
class LogFeed : public veltrin::views::FeedList {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit LogFeed(QObject *parent = nullptr);
    FeedListOf<LogFeedTraits> &feed() const { return static_cast<FeedListOf<LogFeedTraits> &>(core()); }
};

// The DNS queries page: rows carry the query's fields, its tags, summary,
// delay tone and type colours.
class DnsFeed : public veltrin::views::FeedList {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DnsFeed(QObject *parent = nullptr);
    FeedListOf<DnsFeedTraits> &feed() const { return static_cast<FeedListOf<DnsFeedTraits> &>(core()); }
};

// The recent requests page: rows carry the request's fields as the tracker
// rows read them. A sorted table runs its sort from the bottom up, so the
// first records of the sort stand at the followed end (equal keys keep
// their arrival order).
class RequestFeed : public veltrin::views::FeedList {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::views::TrackerTable *table READ table WRITE setTable NOTIFY tableChanged)
public:
    explicit RequestFeed(QObject *parent = nullptr);
    TrackerTable *table() const { return table_; }
    void setTable(TrackerTable *table);
    // What the detail sheet of the shown request `id` lists; empty when it
    // is not shown.
    Q_INVOKABLE QVariant detailOf(const QString &id) const;

signals:
    void tableChanged();

private:
    QPointer<TrackerTable> table_;
    l10n::LocalizationsObject texts_;

public:
    FeedListOf<RequestFeedTraits> &feed() const { return static_cast<FeedListOf<RequestFeedTraits> &>(core()); }
};

} // namespace veltrin::views
