#pragma once

// The result of every core method the application calls, as one table:
// method -> result type -> the JSON type the call asks the core for -> the
// converter from the answer. `CoreRpcClient::call<M>` reads it, so a caller
// receives the method's own type (`call<CoreMethod::getConnections>()` gives
// a `QList<TrackerInfo>`), never a base pointer to cast or JSON to decode.
//
// What a missing answer means (a default, "no_response", "empty_result") is
// the caller's convention, not the result's: `call` gives none for it.
#include "veltrin/common/json_fwd.h"
#include "veltrin/core/core_method.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/proxies_data.h"
#include "veltrin/payloads/runtime_lists.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/settings/setup_payloads.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace veltrin {

// The JSON type a call expects as its result; another type fails the call.
enum class CoreResultKind { any, boolean, integer, text, object, list };

// Results converted before they reach the event loop (a spilled answer is
// converted in the worker that reads it). One alternative per method that
// has such a converter; the method decides which one it holds.
struct CoreConvertedResult {
    std::variant<QList<TrackerInfo>> value;
};

// The pair compileRuleSet answers with.
using RuleSetKind = std::pair<RuleProviderBehavior, RuleProviderFormat>;

// Converters shared by several rows. They raise on an answer they cannot
// read (the records' own errors, ArgumentError for an unknown name).
namespace core_results {
bool boolean(const Json &value);
qint64 integer(const Json &value);
QString text(const Json &value);
Json json(const Json &value);
// Each item's text form; a null item gives the empty text.
QStringList texts(const Json &value);
// The object items; other items are dropped.
QList<Json> objects(const Json &value);
// Each item's object members (an item that is not a list gives none).
QList<QList<Json>> objectLists(const Json &value);
RuleSetKind ruleSetKind(const Json &value);
// The records of the object items; other items are dropped.
QList<ServiceCheckItem> serviceCheckItems(const Json &value);
QList<ExternalProvider> externalProviders(const Json &value);
} // namespace core_results

// Not defined for the methods the application never sends (message,
// shutdown, crash, updateDns): calling them does not compile.
template <CoreMethod M> struct CoreMethodResult;

template <CoreMethod M> using CoreResultType = typename CoreMethodResult<M>::Type;

#define VELTRIN_CORE_RESULT(method_, T, kind_, convert)                                                                \
    template <> struct CoreMethodResult<CoreMethod::method_> {                                                         \
        using Type = T;                                                                                                \
        static constexpr CoreResultKind kind = CoreResultKind::kind_;                                                  \
        static Type fromJson(const Json &value) { return convert(value); }                                             \
    };

VELTRIN_CORE_RESULT(initClash, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(getIsInit, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(forceGc, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(validateConfig, QString, text, core_results::text)
VELTRIN_CORE_RESULT(decryptConfig, QString, text, core_results::text)
VELTRIN_CORE_RESULT(validateProxies, QStringList, list, core_results::texts)
VELTRIN_CORE_RESULT(validateFilters, QStringList, list, core_results::texts)
VELTRIN_CORE_RESULT(convertProxies, QList<Json>, list, core_results::objects)
VELTRIN_CORE_RESULT(encodeShareLinks, QStringList, list, core_results::texts)
VELTRIN_CORE_RESULT(decodeShareLinks, QList<QList<Json>>, list, core_results::objectLists)
VELTRIN_CORE_RESULT(updateConfig, QString, text, core_results::text)
VELTRIN_CORE_RESULT(getConfig, Json, object, core_results::json)
VELTRIN_CORE_RESULT(getProfileBase, ProfileBase, object, ProfileBase::fromJson)
VELTRIN_CORE_RESULT(getProfileOutbounds, Json, object, core_results::json)
VELTRIN_CORE_RESULT(getProxyDefinition, Json, object, core_results::json)
VELTRIN_CORE_RESULT(buildProfile, QString, text, core_results::text)
VELTRIN_CORE_RESULT(dumpRuleSet, QString, text, core_results::text)
VELTRIN_CORE_RESULT(compileRuleSet, RuleSetKind, object, core_results::ruleSetKind)
VELTRIN_CORE_RESULT(getProxies, ProxiesData, object, ProxiesData::fromJson)
VELTRIN_CORE_RESULT(changeProxy, ChangeProxyResult, object, ChangeProxyResult::fromJson)
VELTRIN_CORE_RESULT(getTraffic, Traffic, object, Traffic::fromJson)
VELTRIN_CORE_RESULT(getTotalTraffic, Traffic, object, Traffic::fromJson)
VELTRIN_CORE_RESULT(resetTraffic, Json, any, core_results::json)
VELTRIN_CORE_RESULT(asyncTestDelay, Delay, object, Delay::fromJson)
VELTRIN_CORE_RESULT(outboundIp, OutboundIpResult, object, OutboundIpResult::fromJson)
VELTRIN_CORE_RESULT(serviceCheck, QList<ServiceCheckItem>, list, core_results::serviceCheckItems)
// Any value: a spilled answer arrives converted, a piped one as the object
// holding the "connections" list.
VELTRIN_CORE_RESULT(getConnections, QList<TrackerInfo>, any, trackerInfosOf)
VELTRIN_CORE_RESULT(getConnectionCount, qint64, integer, core_results::integer)
VELTRIN_CORE_RESULT(closeConnections, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(resetConnections, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(clearDnsCache, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(closeConnection, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(getExternalProviders, QList<ExternalProvider>, list, core_results::externalProviders)
VELTRIN_CORE_RESULT(getExternalProvider, ExternalProvider, object, ExternalProvider::fromJson)
VELTRIN_CORE_RESULT(updateGeoData, QString, text, core_results::text)
VELTRIN_CORE_RESULT(updateExternalProvider, QString, text, core_results::text)
VELTRIN_CORE_RESULT(sideLoadExternalProvider, QString, text, core_results::text)
VELTRIN_CORE_RESULT(startLog, Json, any, core_results::json)
VELTRIN_CORE_RESULT(setHostActive, Json, any, core_results::json)
VELTRIN_CORE_RESULT(stopLog, Json, any, core_results::json)
VELTRIN_CORE_RESULT(startListener, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(stopListener, bool, boolean, core_results::boolean)
VELTRIN_CORE_RESULT(getMemoryStats, CoreMemoryStats, object, CoreMemoryStats::fromJson)
VELTRIN_CORE_RESULT(getCoreVersion, QString, text, core_results::text)
VELTRIN_CORE_RESULT(setupConfig, QString, text, core_results::text)
VELTRIN_CORE_RESULT(clearEffect, QString, text, core_results::text)
VELTRIN_CORE_RESULT(watchRoute, RouteSnapshot, object, RouteSnapshot::fromJson)
VELTRIN_CORE_RESULT(checkRoutes, RouteCheck, object, RouteCheck::fromJson)
VELTRIN_CORE_RESULT(getTunFailed, bool, boolean, core_results::boolean)

#undef VELTRIN_CORE_RESULT

namespace detail {
template <typename T, typename V> struct IsAlternative : std::false_type {};
template <typename T, typename... A>
struct IsAlternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};
} // namespace detail

// The value already converted for method M, or null when there is none.
template <CoreMethod M>
const CoreResultType<M> *convertedResult(const std::shared_ptr<const CoreConvertedResult> &converted) {
    using T = CoreResultType<M>;
    if constexpr (detail::IsAlternative<T, decltype(CoreConvertedResult::value)>::value) {
        if (converted)
            return std::get_if<T>(&converted->value);
    }
    return nullptr;
}

} // namespace veltrin
