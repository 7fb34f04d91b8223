#pragma once

// What the application sends with the core's query methods and what it reads
// from the answers: proxy changes, delay tests, outbound-IP and service
// probes, route tracking and memory statistics. Keys are the core dialect's
// kebab-case, except CoreMemoryStats (camelCase). Records sent to the core
// have a writer only; the others are read strictly (a whole record or an
// exception) and write back the keys they read.

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_CHANGE_PROXY_PARAMS_FIELDS(F, R)                                                                       \
    F(QString, groupName, {}, field::key("group-name"))                                                                \
    F(QString, proxyName, {}, field::key("proxy-name"))

// Arguments of changeProxy.
class ChangeProxyParams {
    VELTRIN_RECORD(ChangeProxyParams, VELTRIN_CHANGE_PROXY_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_CHANGE_PROXY_RESULT_FIELDS(F, R)                                                                       \
    F(QString, message, {})                                                                                            \
    F(bool, changed, false)

// Answer of changeProxy: an empty message means the change succeeded.
class ChangeProxyResult {
    VELTRIN_RECORD(ChangeProxyResult, VELTRIN_CHANGE_PROXY_RESULT_FIELDS)
    VELTRIN_RECORD_JSON(ChangeProxyResult)
};

#define VELTRIN_DELAY_FIELDS(F, R)                                                                                     \
    R(QString, name)                                                                                                   \
    R(QString, url)                                                                                                    \
    F(std::optional<qint64>, value, std::nullopt)

// One delay-test result (answer of asyncTestDelay, data of "delay" events),
// in milliseconds; 0 and negative values keep their delay-map meaning.
class Delay {
    VELTRIN_RECORD(Delay, VELTRIN_DELAY_FIELDS)
    VELTRIN_RECORD_JSON(Delay)
};

#define VELTRIN_ROUTE_HIT_FIELDS(F, R)                                                                                 \
    F(QString, host, {})                                                                                               \
    F(QString, proxy, {})                                                                                              \
    F(QString, exit, {})

// One routing decision as the core reports it; only sent back in checkRoutes.
class RouteHit {
    VELTRIN_RECORD(RouteHit, VELTRIN_ROUTE_HIT_FIELDS)
    VELTRIN_RECORD_JSON(RouteHit)
};

#define VELTRIN_OUTBOUND_IP_PARAMS_FIELDS(F, R)                                                                        \
    F(QString, proxyName, {}, field::key("proxy-name"))                                                                \
    F(QStringList, urls, {})                                                                                           \
    F(qint64, timeout, 6000)

// Arguments of outboundIp: "" probes through the proxy, "DIRECT" directly.
class OutboundIpParams {
    VELTRIN_RECORD(OutboundIpParams, VELTRIN_OUTBOUND_IP_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_OUTBOUND_IP_RESULT_FIELDS(F, R)                                                                        \
    F(QString, url, {})                                                                                                \
    F(QString, body, {})                                                                                               \
    F(qint64, delay, 0)                                                                                                \
    F(QStringList, chains, {})                                                                                         \
    F(std::optional<QString>, error, std::nullopt)                                                                     \
    F(qint64, coreEpoch, 0, field::key("core-epoch"))                                                                  \
    F(qint64, routeVersion, 0, field::key("route-version"))                                                            \
    F(QList<RouteHit>, hits, {})                                                                                       \
    F(QList<RouteHit>, nodeHits, {}, field::key("node-hits"))

// Answer of outboundIp: which source answered, its unparsed body, and the
// route stamps of the answer.
class OutboundIpResult {
    VELTRIN_RECORD(OutboundIpResult, VELTRIN_OUTBOUND_IP_RESULT_FIELDS)
    VELTRIN_RECORD_JSON(OutboundIpResult)
public:
    // The body is worth parsing only without an error and when not empty.
    bool hasBody() const { return !error() && !body().isEmpty(); }
};

#define VELTRIN_SERVICE_CHECK_PARAMS_FIELDS(F, R)                                                                      \
    F(QString, proxyName, {}, field::key("proxy-name"))                                                                \
    F(QStringList, names, {})                                                                                          \
    F(qint64, timeout, 10000)

// Arguments of serviceCheck.
class ServiceCheckParams {
    VELTRIN_RECORD(ServiceCheckParams, VELTRIN_SERVICE_CHECK_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_SERVICE_CHECK_ITEM_FIELDS(F, R)                                                                        \
    F(QString, name, {})                                                                                               \
    F(QString, status, {})                                                                                             \
    F(QString, region, {})                                                                                             \
    F(qint64, delay, 0)                                                                                                \
    F(QStringList, chains, {})                                                                                         \
    F(qint64, checkedAt, 0, field::key("checked-at"))                                                                  \
    F(qint64, coreEpoch, 0, field::key("core-epoch"))                                                                  \
    F(qint64, routeVersion, 0, field::key("route-version"))                                                            \
    F(QList<RouteHit>, hits, {})

// One element of serviceCheck's answer. A delay or check time below 1 means
// none; `checkedAt` is milliseconds since the Unix epoch.
class ServiceCheckItem {
    VELTRIN_RECORD(ServiceCheckItem, VELTRIN_SERVICE_CHECK_ITEM_FIELDS)
    VELTRIN_RECORD_JSON(ServiceCheckItem)
};

using RouteHitLists = QList<QList<RouteHit>>;

#define VELTRIN_CHECK_ROUTES_PARAMS_FIELDS(F, R) F(RouteHitLists, routes, {})

// Arguments of checkRoutes: per earlier answer, the hits it was stamped with.
class CheckRoutesParams {
    VELTRIN_RECORD(CheckRoutesParams, VELTRIN_CHECK_ROUTES_PARAMS_FIELDS)
public:
    Json toJson() const;
};

#define VELTRIN_ROUTE_CHECK_FIELDS(F, R)                                                                               \
    F(qint64, coreEpoch, 0, field::key("core-epoch"))                                                                  \
    F(qint64, routeVersion, 0, field::key("route-version"))                                                            \
    F(QList<bool>, held, {})

// Answer of checkRoutes: one flag per route sent, in order.
class RouteCheck {
    VELTRIN_RECORD(RouteCheck, VELTRIN_ROUTE_CHECK_FIELDS)
    VELTRIN_RECORD_JSON(RouteCheck)
public:
    // Whether the route at `index` still holds; positions past `held` do not.
    bool holds(qsizetype index) const { return index >= 0 && index < held().size() && held()[index]; }
};

#define VELTRIN_ROUTE_SNAPSHOT_FIELDS(F, R)                                                                            \
    F(qint64, coreEpoch, 0, field::key("core-epoch"))                                                                  \
    F(qint64, routeVersion, 0, field::key("route-version"))

// Answer of watchRoute and data of "routeChanged" events.
class RouteSnapshot {
    VELTRIN_RECORD(RouteSnapshot, VELTRIN_ROUTE_SNAPSHOT_FIELDS)
    VELTRIN_RECORD_JSON(RouteSnapshot)
};

#define VELTRIN_CORE_MEMORY_STATS_FIELDS(F, R)                                                                         \
    F(qint64, rss, 0)                                                                                                  \
    F(qint64, heapInuse, 0)                                                                                            \
    F(qint64, heapIdle, 0)                                                                                             \
    F(qint64, stackInuse, 0)                                                                                           \
    F(qint64, runtimeOther, 0)

// Answer of getMemoryStats, in bytes (camelCase keys).
class CoreMemoryStats {
    VELTRIN_RECORD(CoreMemoryStats, VELTRIN_CORE_MEMORY_STATS_FIELDS)
    VELTRIN_RECORD_JSON(CoreMemoryStats)
public:
    // rss minus the four other fields, when that is above 0; else 0.
    qint64 otherBytes() const;
};

} // namespace veltrin
