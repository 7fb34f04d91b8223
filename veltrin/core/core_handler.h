#pragma once

// The typed face of the core's RPC: one operation per core method, each
// building the method's arguments as the core reads them and decoding the
// answer into the application's records.
//
// A concrete handler supplies one thing, the raw call `invokeMethod`; every
// operation is built on it under one of three result conventions:
//
//  - plain: a missing answer (none in time, or a JSON null) gives the
//    operation's default; the core's failures reach the caller;
//  - text: the answer must be a text; the empty text is success, any other
//    the core's error (decryptConfig and dumpRuleSet answer with content);
//    a missing answer raises "no_response" "Core did not answer <method>";
//  - logged only: started and not awaited; a failure is logged as
//    "<method> failed: <error>" at `coreFailureLogLevel`, never raised.
//
// Every call runs with the RPC client's default limit (180 s) except
// asyncTestDelay (30 s), outboundIp (coreGuardFor of its time-out),
// serviceCheck (coreGuardFor of its time-out, factor 6) and checkRoutes
// (coreGuardFor of 10 s).
#include "veltrin/common/json.h"
#include "veltrin/config/update_params.h"
#include "veltrin/core/core_method.h"
#include "veltrin/core/core_results.h"
#include "veltrin/core/core_rpc_client.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

namespace core_limits {
inline constexpr std::chrono::seconds delayTest{30};
// The time-out checkRoutes' limit is derived from.
inline constexpr std::chrono::milliseconds routeCheckBase{10000};
inline constexpr int serviceCheckBudget = 6;
} // namespace core_limits

class CoreHandlerInterface {
public:
    virtual ~CoreHandlerInterface();

    // The one hook: sends `method` with `arguments` (none is sent as null)
    // and waits at most `timeout` (none: the transport's default of 180 s).
    // Yields the answer, or none when no answer came in time or the core
    // answered null. `kind` is the JSON type the operation reads; an answer
    // of another type fails the call. Raises CoreMethodException.
    virtual QCoro::Task<std::optional<CoreResult>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                                std::optional<std::chrono::microseconds> timeout,
                                                                CoreResultKind kind) = 0;

    // The operations, in the order of CoreMethod.
    QCoro::Task<bool> init(QString homeDir, qint64 version);
    QCoro::Task<bool> isInit();
    QCoro::Task<bool> forceGc();
    QCoro::Task<QString> validateConfig(QString path);
    QCoro::Task<QString> decryptConfig(QString path, QString ageSecretKey);
    // One text per proxy: empty when valid, else that proxy's error.
    QCoro::Task<QStringList> validateProxies(QList<Json> proxies);
    QCoro::Task<QStringList> validateFilters(QStringList filters);
    QCoro::Task<QList<Json>> convertProxies(QString path);
    QCoro::Task<QStringList> encodeShareLinks(QList<Json> proxies);
    QCoro::Task<QList<QList<Json>>> decodeShareLinks(QStringList links);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<Json> getConfig(QString path);
    QCoro::Task<ProfileBase> getProfileBase(QString path);
    QCoro::Task<Json> getProfileOutbounds(QString path);
    QCoro::Task<std::optional<Json>> getProxyDefinition(QString name);
    // The path of the spilled text file holding the built configuration.
    QCoro::Task<QString> buildProfile(SetupBase base);
    QCoro::Task<QString> dumpRuleSet(QString path);
    QCoro::Task<RuleSetKind> compileRuleSet(QString name, QString url, bool skipCertVerify);
    QCoro::Task<ProxiesData> getProxies();
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    QCoro::Task<Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
    void resetTraffic();
    QCoro::Task<std::optional<Delay>> asyncTestDelay(QString proxyName, std::chrono::milliseconds timeout,
                                                     QString testUrl);
    QCoro::Task<std::optional<OutboundIpResult>> outboundIp(OutboundIpParams params);
    QCoro::Task<QList<ServiceCheckItem>> serviceCheck(ServiceCheckParams params);
    QCoro::Task<QList<TrackerInfo>> getConnections();
    QCoro::Task<qint64> getConnectionCount();
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> resetConnections();
    QCoro::Task<bool> clearDnsCache();
    QCoro::Task<bool> closeConnection(QString id);
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QString> updateGeoData(QString name);
    QCoro::Task<QString> updateExternalProvider(QString name);
    QCoro::Task<QString> sideLoadExternalProvider(QString providerName, QString path, QString type, QString data);
    void startLog();
    void setHostActive(bool visible);
    void stopLog();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<std::optional<CoreMemoryStats>> getMemoryStats();
    QCoro::Task<QString> getCoreVersion();
    QCoro::Task<QString> setupConfig(SetupParams params);
    QCoro::Task<QString> clearEffect(qint64 profileId);
    QCoro::Task<std::optional<RouteSnapshot>> watchRoute(bool subscribe);
    QCoro::Task<std::optional<RouteCheck>> checkRoutes(CheckRoutesParams params);
    QCoro::Task<bool> getTunFailed();

protected:
    // Plain: the typed result, none for a missing answer. (Only the raw
    // call and the conversion per result type are coroutines: one per
    // method would make this file the slowest of the build.)
    template <CoreMethod M>
    QCoro::Task<std::optional<CoreResultType<M>>>
    invokeTyped(std::optional<Json> arguments, std::optional<std::chrono::microseconds> timeout = std::nullopt);
    // Text answer required: "no_response" for a missing one.
    template <CoreMethod M> QCoro::Task<QString> invokeMessage(std::optional<Json> arguments);
    // Logged only.
    void invokeUnobserved(CoreMethod method, std::optional<Json> arguments);

private:
    // The raw call through the wrapper every core call runs through.
    QCoro::Task<std::optional<CoreResult>> invokeWatched(CoreMethod method, std::optional<Json> arguments,
                                                         std::optional<std::chrono::microseconds> timeout,
                                                         CoreResultKind kind);
    template <typename T>
    static QCoro::Task<std::optional<T>> typedAnswer(QCoro::Task<std::optional<CoreResult>> call,
                                                     T (*convert)(const CoreResult &));
    static QCoro::Task<QString> requiredText(QCoro::Task<std::optional<QString>> call, CoreMethod method);
};

// The text of the crash event a lifecycle failure becomes: its crash
// headline, else the text of its cause, else "core done".
QString coreCrashText(const std::optional<QString> &crashHeadline, std::exception_ptr cause);

class CoreEventManager;

// Queues that crash event on `events` (the application's core event
// manager unless given).
void reportCoreCrash(const std::optional<QString> &crashHeadline, std::exception_ptr cause,
                     CoreEventManager *events = nullptr);

} // namespace veltrin
