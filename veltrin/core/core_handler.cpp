#include "veltrin/core/core_handler.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/core/core_events.h"
#include "veltrin/payloads/core_event.h"

namespace veltrin {

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

CoreMethodException noResponse(CoreMethod method) {
    return CoreMethodException(QString::fromLatin1(core_error::noResponse),
                               QStringLiteral("Core did not answer ") + wireName(method));
}

CoreMethodException emptyResult(const char *message) {
    return CoreMethodException(QString::fromLatin1(core_error::emptyResult), QString::fromLatin1(message));
}

Json textList(const QStringList &items) {
    Json list = Json::array();
    for (const QString &item : items)
        list.push_back(item.toStdString());
    return list;
}

Json jsonList(const QList<Json> &items) {
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return list;
}

Json pathArgument(const QString &path) { return Json(path.toStdString()); }

// The answer of a list method must keep one item per item sent.
template <typename L> L sameLength(std::optional<L> answer, qsizetype sent, CoreMethod method) {
    if (!answer || answer->size() != sent)
        throw noResponse(method);
    return std::move(*answer);
}

// The logged-only call's body: detached from its caller, it keeps nothing of
// the handler once the raw call has been made.
QCoro::Task<void> logFailureOf(QCoro::Task<std::optional<CoreResult>> call, CoreMethod method) {
    try {
        co_await std::move(call);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        commonPrint().log(wireName(method) + QStringLiteral(" failed: ") + compactError(error),
                          coreFailureLogLevel(error));
    }
}

} // namespace

CoreHandlerInterface::~CoreHandlerInterface() = default;

QCoro::Task<std::optional<CoreResult>> CoreHandlerInterface::invokeWatched(CoreMethod method,
                                                                           std::optional<Json> arguments,
                                                                           std::optional<microseconds> timeout,
                                                                           CoreResultKind kind) {
    auto call = [this, method, &arguments, timeout, kind] {
        return invokeMethod(method, std::move(arguments), timeout, kind);
    };
    std::optional<CoreResult> raw = co_await handleWatch(call);
    co_return raw;
}

template <typename T>
QCoro::Task<std::optional<T>> CoreHandlerInterface::typedAnswer(QCoro::Task<std::optional<CoreResult>> call,
                                                                T (*convert)(const CoreResult &)) {
    std::optional<CoreResult> raw = co_await std::move(call);
    if (!raw)
        co_return std::nullopt;
    co_return convert(*raw);
}

QCoro::Task<QString> CoreHandlerInterface::requiredText(QCoro::Task<std::optional<QString>> call, CoreMethod method) {
    std::optional<QString> text = co_await std::move(call);
    if (!text)
        throw noResponse(method);
    co_return *text;
}

template <CoreMethod M>
QCoro::Task<std::optional<CoreResultType<M>>> CoreHandlerInterface::invokeTyped(std::optional<Json> arguments,
                                                                                std::optional<microseconds> timeout) {
    return typedAnswer<CoreResultType<M>>(invokeWatched(M, std::move(arguments), timeout, CoreMethodResult<M>::kind),
                                          &coreResultAs<M>);
}

template <CoreMethod M> QCoro::Task<QString> CoreHandlerInterface::invokeMessage(std::optional<Json> arguments) {
    return requiredText(invokeTyped<M>(std::move(arguments)), M);
}

void CoreHandlerInterface::invokeUnobserved(CoreMethod method, std::optional<Json> arguments) {
    logFailureOf(invokeMethod(method, std::move(arguments), std::nullopt, CoreResultKind::any), method);
}

QCoro::Task<bool> CoreHandlerInterface::init(QString homeDir, qint64 version) {
    const Json arguments = InitParams({.homeDir = homeDir, .version = version}).toJson();
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::initClash>(arguments);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::isInit() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::getIsInit>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::forceGc() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::forceGc>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path) {
    co_return co_await invokeMessage<CoreMethod::validateConfig>(pathArgument(path));
}

QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey) {
    const Json arguments = {{"path", path.toStdString()}, {"age-secret-key", ageSecretKey.toStdString()}};
    co_return co_await invokeMessage<CoreMethod::decryptConfig>(arguments);
}

QCoro::Task<QStringList> CoreHandlerInterface::validateProxies(QList<Json> proxies) {
    std::optional<QStringList> answer = co_await invokeTyped<CoreMethod::validateProxies>(jsonList(proxies));
    co_return sameLength(std::move(answer), proxies.size(), CoreMethod::validateProxies);
}

QCoro::Task<QStringList> CoreHandlerInterface::validateFilters(QStringList filters) {
    std::optional<QStringList> answer = co_await invokeTyped<CoreMethod::validateFilters>(textList(filters));
    co_return sameLength(std::move(answer), filters.size(), CoreMethod::validateFilters);
}

QCoro::Task<QList<Json>> CoreHandlerInterface::convertProxies(QString path) {
    std::optional<QList<Json>> proxies = co_await invokeTyped<CoreMethod::convertProxies>(pathArgument(path));
    co_return proxies.value_or(QList<Json>());
}

QCoro::Task<QStringList> CoreHandlerInterface::encodeShareLinks(QList<Json> proxies) {
    std::optional<QStringList> answer = co_await invokeTyped<CoreMethod::encodeShareLinks>(jsonList(proxies));
    co_return sameLength(std::move(answer), proxies.size(), CoreMethod::encodeShareLinks);
}

QCoro::Task<QList<QList<Json>>> CoreHandlerInterface::decodeShareLinks(QStringList links) {
    std::optional<QList<QList<Json>>> answer = co_await invokeTyped<CoreMethod::decodeShareLinks>(textList(links));
    co_return sameLength(std::move(answer), links.size(), CoreMethod::decodeShareLinks);
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(UpdateParams params) {
    co_return co_await invokeMessage<CoreMethod::updateConfig>(params.toJson());
}

QCoro::Task<Json> CoreHandlerInterface::getConfig(QString path) {
    std::optional<Json> config = co_await invokeTyped<CoreMethod::getConfig>(pathArgument(path));
    if (!config)
        throw emptyResult("Core returned an empty config result");
    co_return std::move(*config);
}

QCoro::Task<ProfileBase> CoreHandlerInterface::getProfileBase(QString path) {
    std::optional<ProfileBase> base = co_await invokeTyped<CoreMethod::getProfileBase>(pathArgument(path));
    if (!base)
        throw emptyResult("Core returned an empty profile base");
    co_return *base;
}

QCoro::Task<Json> CoreHandlerInterface::getProfileOutbounds(QString path) {
    std::optional<Json> outbounds = co_await invokeTyped<CoreMethod::getProfileOutbounds>(pathArgument(path));
    if (!outbounds)
        throw emptyResult("Core returned no outbounds");
    co_return std::move(*outbounds);
}

QCoro::Task<std::optional<Json>> CoreHandlerInterface::getProxyDefinition(QString name) {
    co_return co_await invokeTyped<CoreMethod::getProxyDefinition>(Json(name.toStdString()));
}

QCoro::Task<QString> CoreHandlerInterface::buildProfile(SetupBase base) {
    std::optional<QString> path = co_await invokeTyped<CoreMethod::buildProfile>(base.toJson());
    if (!path || path->isEmpty())
        throw emptyResult("Core returned no built profile");
    co_return *path;
}

QCoro::Task<QString> CoreHandlerInterface::dumpRuleSet(QString path) {
    co_return co_await invokeMessage<CoreMethod::dumpRuleSet>(pathArgument(path));
}

QCoro::Task<RuleSetKind> CoreHandlerInterface::compileRuleSet(QString name, QString url, bool skipCertVerify) {
    const Json arguments = {
        {"name", name.toStdString()}, {"url", url.toStdString()}, {"skip-cert-verify", skipCertVerify}};
    std::optional<RuleSetKind> kind = co_await invokeTyped<CoreMethod::compileRuleSet>(arguments);
    if (!kind)
        throw noResponse(CoreMethod::compileRuleSet);
    co_return *kind;
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
    std::optional<ProxiesData> data = co_await invokeTyped<CoreMethod::getProxies>(std::nullopt);
    co_return data.value_or(ProxiesData());
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
    std::optional<ChangeProxyResult> result = co_await invokeTyped<CoreMethod::changeProxy>(params.toJson());
    if (!result)
        throw noResponse(CoreMethod::changeProxy);
    co_return *result;
}

QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy) {
    std::optional<Traffic> traffic = co_await invokeTyped<CoreMethod::getTraffic>(Json(onlyProxy));
    co_return traffic.value_or(Traffic());
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
    std::optional<Traffic> traffic = co_await invokeTyped<CoreMethod::getTotalTraffic>(Json(onlyProxy));
    co_return traffic.value_or(Traffic());
}

void CoreHandlerInterface::resetTraffic() { invokeUnobserved(CoreMethod::resetTraffic, std::nullopt); }

QCoro::Task<std::optional<Delay>> CoreHandlerInterface::asyncTestDelay(QString proxyName, milliseconds timeout,
                                                                       QString testUrl) {
    const Json arguments = {
        {"proxy-name", proxyName.toStdString()}, {"timeout", timeout.count()}, {"test-url", testUrl.toStdString()}};
    co_return co_await invokeTyped<CoreMethod::asyncTestDelay>(arguments, core_limits::delayTest);
}

QCoro::Task<std::optional<OutboundIpResult>> CoreHandlerInterface::outboundIp(OutboundIpParams params) {
    const microseconds limit = coreGuardFor(milliseconds(params.timeout()));
    co_return co_await invokeTyped<CoreMethod::outboundIp>(params.toJson(), limit);
}

QCoro::Task<QList<ServiceCheckItem>> CoreHandlerInterface::serviceCheck(ServiceCheckParams params) {
    const microseconds limit = coreGuardFor(milliseconds(params.timeout()), core_limits::serviceCheckBudget);
    std::optional<QList<ServiceCheckItem>> items =
        co_await invokeTyped<CoreMethod::serviceCheck>(params.toJson(), limit);
    co_return items.value_or(QList<ServiceCheckItem>());
}

QCoro::Task<QList<TrackerInfo>> CoreHandlerInterface::getConnections() {
    std::optional<QList<TrackerInfo>> connections = co_await invokeTyped<CoreMethod::getConnections>(std::nullopt);
    co_return connections.value_or(QList<TrackerInfo>());
}

QCoro::Task<qint64> CoreHandlerInterface::getConnectionCount() {
    std::optional<qint64> count = co_await invokeTyped<CoreMethod::getConnectionCount>(std::nullopt);
    co_return count.value_or(0);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnections() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::closeConnections>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::resetConnections() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::resetConnections>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::clearDnsCache() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::clearDnsCache>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnection(QString id) {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::closeConnection>(Json(id.toStdString()));
    co_return ok.value_or(false);
}

QCoro::Task<QList<ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
    std::optional<QList<ExternalProvider>> providers =
        co_await invokeTyped<CoreMethod::getExternalProviders>(std::nullopt);
    co_return providers.value_or(QList<ExternalProvider>());
}

QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name) {
    co_return co_await invokeTyped<CoreMethod::getExternalProvider>(Json(name.toStdString()));
}

QCoro::Task<QString> CoreHandlerInterface::updateGeoData(QString name) {
    co_return co_await invokeMessage<CoreMethod::updateGeoData>(Json(name.toStdString()));
}

QCoro::Task<QString> CoreHandlerInterface::updateExternalProvider(QString name) {
    co_return co_await invokeMessage<CoreMethod::updateExternalProvider>(Json(name.toStdString()));
}

QCoro::Task<QString> CoreHandlerInterface::sideLoadExternalProvider(QString providerName, QString path, QString type,
                                                                    QString data) {
    // The core reads this one object with camel-case keys.
    const Json arguments = {{"providerName", providerName.toStdString()},
                            {"path", path.toStdString()},
                            {"type", type.toStdString()},
                            {"data", data.toStdString()}};
    co_return co_await invokeMessage<CoreMethod::sideLoadExternalProvider>(arguments);
}

void CoreHandlerInterface::startLog() { invokeUnobserved(CoreMethod::startLog, std::nullopt); }

void CoreHandlerInterface::setHostActive(bool visible) { invokeUnobserved(CoreMethod::setHostActive, Json(visible)); }

void CoreHandlerInterface::stopLog() { invokeUnobserved(CoreMethod::stopLog, std::nullopt); }

QCoro::Task<bool> CoreHandlerInterface::startListener() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::startListener>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::stopListener() {
    std::optional<bool> ok = co_await invokeTyped<CoreMethod::stopListener>(std::nullopt);
    co_return ok.value_or(false);
}

QCoro::Task<std::optional<CoreMemoryStats>> CoreHandlerInterface::getMemoryStats() {
    co_return co_await invokeTyped<CoreMethod::getMemoryStats>(std::nullopt);
}

QCoro::Task<QString> CoreHandlerInterface::getCoreVersion() {
    std::optional<QString> version = co_await invokeTyped<CoreMethod::getCoreVersion>(std::nullopt);
    co_return version.value_or(QString());
}

QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params) {
    co_return co_await invokeMessage<CoreMethod::setupConfig>(params.toJson());
}

QCoro::Task<QString> CoreHandlerInterface::clearEffect(qint64 profileId) {
    co_return co_await invokeMessage<CoreMethod::clearEffect>(Json(profileId));
}

QCoro::Task<std::optional<RouteSnapshot>> CoreHandlerInterface::watchRoute(bool subscribe) {
    co_return co_await invokeTyped<CoreMethod::watchRoute>(Json(subscribe));
}

QCoro::Task<std::optional<RouteCheck>> CoreHandlerInterface::checkRoutes(CheckRoutesParams params) {
    co_return co_await invokeTyped<CoreMethod::checkRoutes>(params.toJson(), coreGuardFor(core_limits::routeCheckBase));
}

QCoro::Task<bool> CoreHandlerInterface::getTunFailed() {
    std::optional<bool> failed = co_await invokeTyped<CoreMethod::getTunFailed>(std::nullopt);
    co_return failed.value_or(false);
}

QString coreCrashText(const std::optional<QString> &crashHeadline, std::exception_ptr cause) {
    if (crashHeadline)
        return *crashHeadline;
    if (cause)
        return compactError(cause);
    return QStringLiteral("core done");
}

void reportCoreCrash(const std::optional<QString> &crashHeadline, std::exception_ptr cause, CoreEventManager *events) {
    const QString text = coreCrashText(crashHeadline, cause);
    (events ? *events : coreEventManager())
        .sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json(text.toStdString())}));
}

} // namespace veltrin
