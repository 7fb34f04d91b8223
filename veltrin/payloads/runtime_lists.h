#pragma once

// The list states of the connections and requests views, the log view and
// the DNS-query view: the records to show, the quick-filter keywords, the
// search text, and whether the view follows the newest entry. `list()` is
// what the view shows; with no filter active it is the stored list itself.

#include "veltrin/common/json_fwd.h"
#include "veltrin/common/logger.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/dns_query.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_TRACKER_INFOS_STATE_FIELDS(F, R)                                                                       \
    F(QList<TrackerInfo>, trackerInfos, {})                                                                            \
    F(QStringList, keywords, {})                                                                                       \
    F(QString, query, {})                                                                                              \
    F(bool, autoScrollToEnd, true)

// Keywords: a connection passes one when it equals its process name, one of
// its chain entries, its rule kind or one of its destination's geo codes
// (the views offer all four kinds).
class TrackerInfosState {
    VELTRIN_RECORD(TrackerInfosState, VELTRIN_TRACKER_INFOS_STATE_FIELDS)
public:
    bool isSearching() const;
    QList<TrackerInfo> list() const;
};

#define VELTRIN_LOGS_STATE_FIELDS(F, R)                                                                                \
    F(QList<Log>, logs, {})                                                                                            \
    F(QStringList, keywords, {})                                                                                       \
    F(QString, query, {})                                                                                              \
    F(bool, autoScrollToEnd, true)

// Keywords are level names ("info", "error"); a line has one level, so two
// different level keywords leave nothing.
class LogsState {
    VELTRIN_RECORD(LogsState, VELTRIN_LOGS_STATE_FIELDS)
public:
    bool isSearching() const;
    QList<Log> list() const;
};

#define VELTRIN_DNS_QUERIES_STATE_FIELDS(F, R)                                                                         \
    F(QList<DnsQuery>, dnsQueries, {})                                                                                 \
    F(QStringList, keywords, {})                                                                                       \
    F(QString, query, {})                                                                                              \
    F(bool, autoScrollToEnd, true)

// Keywords are the queries' tags (type and result tags).
class DnsQueriesState {
    VELTRIN_RECORD(DnsQueriesState, VELTRIN_DNS_QUERIES_STATE_FIELDS)
public:
    bool isSearching() const;
    QList<DnsQuery> list() const;
};

// The connections of the core's answer to a connections request: the
// object items of its "connections" list, read strictly (one bad item fails
// the whole conversion). Anything but an object with that list gives none.
QList<TrackerInfo> trackerInfosOf(const Json &value);

} // namespace veltrin
