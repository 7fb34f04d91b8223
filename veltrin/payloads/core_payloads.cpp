/*
 * Expands the field list of each core payload into its record code. Records that are only sent
 * define toJson directly through rec::writeJson, matching headers that declare no reader; the
 * others take their JSON code from the macro. The one computed value here is otherBytes.
 */
#include "veltrin/payloads/core_payloads.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ChangeProxyParams, VELTRIN_CHANGE_PROXY_PARAMS_FIELDS)
Json ChangeProxyParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(ChangeProxyResult, VELTRIN_CHANGE_PROXY_RESULT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ChangeProxyResult)

VELTRIN_RECORD_IMPL(Delay, VELTRIN_DELAY_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Delay)

VELTRIN_RECORD_IMPL(RouteHit, VELTRIN_ROUTE_HIT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(RouteHit)

VELTRIN_RECORD_IMPL(OutboundIpParams, VELTRIN_OUTBOUND_IP_PARAMS_FIELDS)
Json OutboundIpParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(OutboundIpResult, VELTRIN_OUTBOUND_IP_RESULT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(OutboundIpResult)

VELTRIN_RECORD_IMPL(ServiceCheckParams, VELTRIN_SERVICE_CHECK_PARAMS_FIELDS)
Json ServiceCheckParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(ServiceCheckItem, VELTRIN_SERVICE_CHECK_ITEM_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ServiceCheckItem)

VELTRIN_RECORD_IMPL(CheckRoutesParams, VELTRIN_CHECK_ROUTES_PARAMS_FIELDS)
Json CheckRoutesParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(RouteCheck, VELTRIN_ROUTE_CHECK_FIELDS)
VELTRIN_RECORD_JSON_IMPL(RouteCheck)

VELTRIN_RECORD_IMPL(RouteSnapshot, VELTRIN_ROUTE_SNAPSHOT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(RouteSnapshot)

VELTRIN_RECORD_IMPL(CoreMemoryStats, VELTRIN_CORE_MEMORY_STATS_FIELDS)
VELTRIN_RECORD_JSON_IMPL(CoreMemoryStats)

qint64 CoreMemoryStats::otherBytes() const {
    // A missing counter reads as 0, so an answer without rss makes this difference negative. With
    // rss 100 and the others 60, 20, 5 and 5, the rest is 10; with heapIdle 40 it is -10 and the
    // result is 0.
    const qint64 rest = rss() - heapInuse() - heapIdle() - stackInuse() - runtimeOther();
    return rest > 0 ? rest : 0;
}

} // namespace veltrin
