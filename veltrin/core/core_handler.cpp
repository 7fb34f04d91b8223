/*
 * Gives the core's methods a typed face: an operation builds the JSON arguments, names its
 * CoreMethod and decides what a missing answer means. An awaited call runs from invokeTyped
 * through invokeWatched and handleWatch to invokeMethod, and typedAnswer converts the raw result
 * on the way back. invokeMessage adds requiredText for methods that must reply with a text, while
 * invokeUnobserved goes to invokeMethod directly and only logs failures. A missing answer becomes
 * a default value, an exception or an empty optional, depending on the operation. The last two
 * functions turn a core crash into a crash event for the subscribers.
 */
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

// For methods where a missing answer cannot be replaced by a default; the message names the method
// by its wire name.
CoreMethodException noResponse(CoreMethod method) {
    return CoreMethodException(QString::fromLatin1(core_error::noResponse),
                               QStringLiteral("Core did not answer ") + wireName(method));
}

// Carries a code different from noResponse, for reads that came back with nothing to return.
CoreMethodException emptyResult(const char *message) {
    return CoreMethodException(QString::fromLatin1(core_error::emptyResult), QString::fromLatin1(message));
}

// Starts from an explicit array, since a default-built Json is null and an empty list must be sent
// as []. The order is kept because answers are matched to items by position.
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
    // A missing answer and one of the wrong length raise the same error. With three filters sent
    // and two texts back, nobody could tell which filter each text belongs to, so the whole answer
    // is refused.
    if (!answer || answer->size() != sent)
        throw noResponse(method);
    return std::move(*answer);
}

// The logged-only call's body: detached from its caller, it keeps nothing of
// the handler once the raw call has been made.
QCoro::Task<void> logFailureOf(QCoro::Task<std::optional<CoreResult>> call, CoreMethod method) {
    // No caller awaits this task, so an exception leaving it would go unnoticed; everything is
    // caught here. The call is taken by value and thus lives in this coroutine's frame until it
    // finishes.
    try {
        co_await call;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        commonPrint().log(wireName(method) + QStringLiteral(" failed: ") + compactError(error),
                          coreFailureLogLevel(error));
    }
}

} // namespace

CoreHandlerInterface::~CoreHandlerInterface() = default;

// Wraps the raw call in a callable, so that handleWatch decides when it runs. A missing result is
// passed on as it is; judging it is left to the layers above.
QCoro::Task<std::optional<CoreResult>> CoreHandlerInterface::invokeWatched(CoreMethod method,
                                                                           std::optional<Json> arguments,
                                                                           std::optional<microseconds> timeout,
                                                                           CoreResultKind kind) {
    // The arguments are captured by reference to this coroutine's own parameter, which stays in
    // the frame until the await below is over. They are moved out when the lambda runs, so it may
    // run only once: a second run would send moved-from arguments.
    auto call = [this, method, &arguments, timeout, kind] {
        return invokeMethod(method, std::move(arguments), timeout, kind);
    };
    auto pendingHandleWatch = handleWatch(call);
    std::optional<CoreResult> raw = co_await pendingHandleWatch;
    co_return raw;
}

template <typename T>
QCoro::Task<std::optional<T>> CoreHandlerInterface::typedAnswer(QCoro::Task<std::optional<CoreResult>> call,
                                                                T (*convert)(const CoreResult &)) {
    // An exception from the call passes through here unchanged. Only a result that is present
    // reaches convert, so a converter never has to deal with a missing one.
    std::optional<CoreResult> raw = co_await call;
    if (!raw)
        co_return std::nullopt;
    co_return convert(*raw);
}

// Only a missing answer raises. An empty text is a real answer and is returned, so callers can
// tell the two apart.
QCoro::Task<QString> CoreHandlerInterface::requiredText(QCoro::Task<std::optional<QString>> call, CoreMethod method) {
    std::optional<QString> text = co_await call;
    if (!text)
        throw noResponse(method);
    co_return *text;
}

template <CoreMethod M>
QCoro::Task<std::optional<CoreResultType<M>>> CoreHandlerInterface::invokeTyped(std::optional<Json> arguments,
                                                                                std::optional<microseconds> timeout) {
    // The method, the expected result kind and the converter all come from M, so they cannot
    // disagree. This is no coroutine itself: it passes on the task of typedAnswer, which takes
    // over the call.
    return typedAnswer<CoreResultType<M>>(invokeWatched(M, std::move(arguments), timeout, CoreMethodResult<M>::kind),
                                          &coreResultAs<M>);
}

// Compiles only for methods whose result type is QString, because requiredText takes no other. No
// timeout is passed on from here.
template <CoreMethod M> QCoro::Task<QString> CoreHandlerInterface::invokeMessage(std::optional<Json> arguments) {
    return requiredText(invokeTyped<M>(std::move(arguments)), M);
}

void CoreHandlerInterface::invokeUnobserved(CoreMethod method, std::optional<Json> arguments) {
    // The returned task is dropped on purpose: a QCoro task starts at once and its coroutine runs
    // on without the task object. The kind is any because nobody looks at the result.
    logFailureOf(invokeMethod(method, std::move(arguments), std::nullopt, CoreResultKind::any), method);
}

QCoro::Task<bool> CoreHandlerInterface::init(QString homeDir, qint64 version) {
    const Json arguments = InitParams({.homeDir = homeDir, .version = version}).toJson();
    auto pendingInvokeTyped = invokeTyped<CoreMethod::initClash>(arguments);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    // False stands for both a refusal by the core and a missing answer; the other operations that
    // return a boolean merge the two in the same way. A failed call still raises.
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::isInit() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getIsInit>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::forceGc() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::forceGc>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path) {
    auto pendingInvokeMessage = invokeMessage<CoreMethod::validateConfig>(pathArgument(path));
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey) {
    // A braced list of pairs that each start with a text becomes a JSON object, here with the keys
    // "path" and "age-secret-key". The spelling of the keys is part of the protocol with the core.
    const Json arguments = {{"path", path.toStdString()}, {"age-secret-key", ageSecretKey.toStdString()}};
    auto pendingInvokeMessage = invokeMessage<CoreMethod::decryptConfig>(arguments);
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<QStringList> CoreHandlerInterface::validateProxies(QList<Json> proxies) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::validateProxies>(jsonList(proxies));
    std::optional<QStringList> answer = co_await pendingInvokeTyped;
    // The proxies were copied into the arguments, so the parameter still has the number of items
    // sent. Text i of the answer belongs to proxy i.
    co_return sameLength(std::move(answer), proxies.size(), CoreMethod::validateProxies);
}

QCoro::Task<QStringList> CoreHandlerInterface::validateFilters(QStringList filters) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::validateFilters>(textList(filters));
    std::optional<QStringList> answer = co_await pendingInvokeTyped;
    co_return sameLength(std::move(answer), filters.size(), CoreMethod::validateFilters);
}

QCoro::Task<QList<Json>> CoreHandlerInterface::convertProxies(QString path) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::convertProxies>(pathArgument(path));
    std::optional<QList<Json>> proxies = co_await pendingInvokeTyped;
    // A missing answer looks the same as a file that yields no proxies: both give an empty list.
    co_return proxies.value_or(QList<Json>());
}

QCoro::Task<QStringList> CoreHandlerInterface::encodeShareLinks(QList<Json> proxies) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::encodeShareLinks>(jsonList(proxies));
    std::optional<QStringList> answer = co_await pendingInvokeTyped;
    co_return sameLength(std::move(answer), proxies.size(), CoreMethod::encodeShareLinks);
}

QCoro::Task<QList<QList<Json>>> CoreHandlerInterface::decodeShareLinks(QStringList links) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::decodeShareLinks>(textList(links));
    std::optional<QList<QList<Json>>> answer = co_await pendingInvokeTyped;
    // Only the outer list is checked, as one link may hold several proxies or none. For two links,
    // [[a, b], []] is accepted, while [[a, b]] raises.
    co_return sameLength(std::move(answer), links.size(), CoreMethod::decodeShareLinks);
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(UpdateParams params) {
    auto pendingInvokeMessage = invokeMessage<CoreMethod::updateConfig>(params.toJson());
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<Json> CoreHandlerInterface::getConfig(QString path) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getConfig>(pathArgument(path));
    std::optional<Json> config = co_await pendingInvokeTyped;
    // Raises instead of returning a null Json, which a caller could mistake for a configuration
    // without content.
    if (!config)
        throw emptyResult("Core returned an empty config result");
    co_return std::move(*config);
}

QCoro::Task<ProfileBase> CoreHandlerInterface::getProfileBase(QString path) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getProfileBase>(pathArgument(path));
    std::optional<ProfileBase> base = co_await pendingInvokeTyped;
    if (!base)
        throw emptyResult("Core returned an empty profile base");
    co_return *base;
}

QCoro::Task<Json> CoreHandlerInterface::getProfileOutbounds(QString path) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getProfileOutbounds>(pathArgument(path));
    std::optional<Json> outbounds = co_await pendingInvokeTyped;
    if (!outbounds)
        throw emptyResult("Core returned no outbounds");
    // Moved out rather than copied, since the JSON may be large and the local is not used again.
    co_return std::move(*outbounds);
}

QCoro::Task<std::optional<Json>> CoreHandlerInterface::getProxyDefinition(QString name) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getProxyDefinition>(Json(name.toStdString()));
    // An empty optional goes straight to the caller, who has to handle it; nothing is raised for a
    // missing definition.
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<QString> CoreHandlerInterface::buildProfile(SetupBase base) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::buildProfile>(base.toJson());
    std::optional<QString> path = co_await pendingInvokeTyped;
    // The answer is the path of a file, not the configuration itself. An empty path is as useless
    // as none, so unlike in requiredText an empty text raises here too.
    if (!path || path->isEmpty())
        throw emptyResult("Core returned no built profile");
    co_return *path;
}

QCoro::Task<QString> CoreHandlerInterface::dumpRuleSet(QString path) {
    auto pendingInvokeMessage = invokeMessage<CoreMethod::dumpRuleSet>(pathArgument(path));
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<RuleSetKind> CoreHandlerInterface::compileRuleSet(QString name, QString url, bool skipCertVerify) {
    // All three keys are sent even when the URL is empty; the core then receives "url" as an empty
    // text.
    const Json arguments = {
        {"name", name.toStdString()}, {"url", url.toStdString()}, {"skip-cert-verify", skipCertVerify}};
    auto pendingInvokeTyped = invokeTyped<CoreMethod::compileRuleSet>(arguments);
    std::optional<RuleSetKind> kind = co_await pendingInvokeTyped;
    // No kind could serve as a neutral default, so a missing answer raises.
    if (!kind)
        throw noResponse(CoreMethod::compileRuleSet);
    co_return *kind;
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getProxies>(std::nullopt);
    std::optional<ProxiesData> data = co_await pendingInvokeTyped;
    co_return data.value_or(ProxiesData());
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::changeProxy>(params.toJson());
    std::optional<ChangeProxyResult> result = co_await pendingInvokeTyped;
    // A default here would pass for an outcome that the core never reported.
    if (!result)
        throw noResponse(CoreMethod::changeProxy);
    co_return *result;
}

QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getTraffic>(Json(onlyProxy));
    std::optional<Traffic> traffic = co_await pendingInvokeTyped;
    // Without an answer the caller gets a default-built Traffic and cannot tell it from a measured
    // one.
    co_return traffic.value_or(Traffic());
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getTotalTraffic>(Json(onlyProxy));
    std::optional<Traffic> traffic = co_await pendingInvokeTyped;
    co_return traffic.value_or(Traffic());
}

void CoreHandlerInterface::resetTraffic() { invokeUnobserved(CoreMethod::resetTraffic, std::nullopt); }

QCoro::Task<std::optional<Delay>> CoreHandlerInterface::asyncTestDelay(QString proxyName, milliseconds timeout,
                                                                       QString testUrl) {
    // The core gets the timeout as a plain count of milliseconds, so five seconds are sent as
    // 5000. The wait for the answer is set separately by core_limits::delayTest and does not
    // follow this value.
    const Json arguments = {
        {"proxy-name", proxyName.toStdString()}, {"timeout", timeout.count()}, {"test-url", testUrl.toStdString()}};
    auto pendingInvokeTyped = invokeTyped<CoreMethod::asyncTestDelay>(arguments, core_limits::delayTest);
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<std::optional<OutboundIpResult>> CoreHandlerInterface::outboundIp(OutboundIpParams params) {
    // The limit for the whole call is derived from the timeout inside the request, so changing
    // that timeout moves both. The value is read as milliseconds.
    const microseconds limit = coreGuardFor(milliseconds(params.timeout()));
    auto pendingInvokeTyped = invokeTyped<CoreMethod::outboundIp>(params.toJson(), limit);
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<QList<ServiceCheckItem>> CoreHandlerInterface::serviceCheck(ServiceCheckParams params) {
    // Derived from the request's timeout as in outboundIp, but with the service check's own budget
    // as a second input.
    const microseconds limit = coreGuardFor(milliseconds(params.timeout()), core_limits::serviceCheckBudget);
    auto pendingInvokeTyped = invokeTyped<CoreMethod::serviceCheck>(params.toJson(), limit);
    std::optional<QList<ServiceCheckItem>> items = co_await pendingInvokeTyped;
    co_return items.value_or(QList<ServiceCheckItem>());
}

QCoro::Task<QList<TrackerInfo>> CoreHandlerInterface::getConnections() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getConnections>(std::nullopt);
    std::optional<QList<TrackerInfo>> connections = co_await pendingInvokeTyped;
    co_return connections.value_or(QList<TrackerInfo>());
}

QCoro::Task<qint64> CoreHandlerInterface::getConnectionCount() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getConnectionCount>(std::nullopt);
    std::optional<qint64> count = co_await pendingInvokeTyped;
    // Zero may also mean that no answer came, so it does not prove that there are no open
    // connections.
    co_return count.value_or(0);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnections() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::closeConnections>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::resetConnections() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::resetConnections>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::clearDnsCache() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::clearDnsCache>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnection(QString id) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::closeConnection>(Json(id.toStdString()));
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<QList<ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getExternalProviders>(std::nullopt);
    std::optional<QList<ExternalProvider>> providers = co_await pendingInvokeTyped;
    co_return providers.value_or(QList<ExternalProvider>());
}

QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name) {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getExternalProvider>(Json(name.toStdString()));
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<QString> CoreHandlerInterface::updateGeoData(QString name) {
    auto pendingInvokeMessage = invokeMessage<CoreMethod::updateGeoData>(Json(name.toStdString()));
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<QString> CoreHandlerInterface::updateExternalProvider(QString name) {
    auto pendingInvokeMessage = invokeMessage<CoreMethod::updateExternalProvider>(Json(name.toStdString()));
    co_return co_await pendingInvokeMessage;
}

// All four parameters are QString, so a call with two of them swapped still compiles; keep to the
// order of name, path, type and data.
QCoro::Task<QString> CoreHandlerInterface::sideLoadExternalProvider(QString providerName, QString path, QString type,
                                                                    QString data) {
    // The core reads this one object with camel-case keys.
    const Json arguments = {{"providerName", providerName.toStdString()},
                            {"path", path.toStdString()},
                            {"type", type.toStdString()},
                            {"data", data.toStdString()}};
    auto pendingInvokeMessage = invokeMessage<CoreMethod::sideLoadExternalProvider>(arguments);
    co_return co_await pendingInvokeMessage;
}

void CoreHandlerInterface::startLog() { invokeUnobserved(CoreMethod::startLog, std::nullopt); }

// The flag is sent as a bare JSON boolean. Like startLog and stopLog, this returns without the
// core's answer, so the caller cannot learn whether it took effect.
void CoreHandlerInterface::setHostActive(bool visible) { invokeUnobserved(CoreMethod::setHostActive, Json(visible)); }

void CoreHandlerInterface::stopLog() { invokeUnobserved(CoreMethod::stopLog, std::nullopt); }

QCoro::Task<bool> CoreHandlerInterface::startListener() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::startListener>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<bool> CoreHandlerInterface::stopListener() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::stopListener>(std::nullopt);
    std::optional<bool> ok = co_await pendingInvokeTyped;
    co_return ok.value_or(false);
}

QCoro::Task<std::optional<CoreMemoryStats>> CoreHandlerInterface::getMemoryStats() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getMemoryStats>(std::nullopt);
    // An empty optional means that no figures came, which keeps it apart from statistics that are
    // zero.
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<QString> CoreHandlerInterface::getCoreVersion() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getCoreVersion>(std::nullopt);
    std::optional<QString> version = co_await pendingInvokeTyped;
    // Goes through invokeTyped rather than invokeMessage, so a missing version gives an empty text
    // instead of an exception.
    co_return version.value_or(QString());
}

QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params) {
    // A missing answer raises, so it cannot be confused with an empty text from the core.
    auto pendingInvokeMessage = invokeMessage<CoreMethod::setupConfig>(params.toJson());
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<QString> CoreHandlerInterface::clearEffect(qint64 profileId) {
    // The core gets the bare id as a JSON integer, not a path to the profile.
    auto pendingInvokeMessage = invokeMessage<CoreMethod::clearEffect>(Json(profileId));
    co_return co_await pendingInvokeMessage;
}

QCoro::Task<std::optional<RouteSnapshot>> CoreHandlerInterface::watchRoute(bool subscribe) {
    // One method serves both directions: true subscribes and false ends the subscription.
    auto pendingInvokeTyped = invokeTyped<CoreMethod::watchRoute>(Json(subscribe));
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<std::optional<RouteCheck>> CoreHandlerInterface::checkRoutes(CheckRoutesParams params) {
    // The limit comes from a fixed base, not from the parameters, so it is the same however much
    // there is to check.
    auto pendingInvokeTyped =
        invokeTyped<CoreMethod::checkRoutes>(params.toJson(), coreGuardFor(core_limits::routeCheckBase));
    co_return co_await pendingInvokeTyped;
}

QCoro::Task<bool> CoreHandlerInterface::getTunFailed() {
    auto pendingInvokeTyped = invokeTyped<CoreMethod::getTunFailed>(std::nullopt);
    std::optional<bool> failed = co_await pendingInvokeTyped;
    // False covers a missing answer as well, so it does not prove that the TUN device works.
    co_return failed.value_or(false);
}

// The headline wins over the exception, and the fixed text is used only when both are missing.
// With a headline "panic: x" and a cause, the result is "panic: x". A headline that is present but
// empty also wins and gives an empty text.
QString coreCrashText(const std::optional<QString> &crashHeadline, std::exception_ptr cause) {
    if (crashHeadline)
        return *crashHeadline;
    if (cause)
        return compactError(cause);
    return QStringLiteral("core done");
}

void reportCoreCrash(const std::optional<QString> &crashHeadline, std::exception_ptr cause, CoreEventManager *events) {
    // The text becomes a JSON string because the crash event's decoder accepts nothing else. A
    // null events pointer selects the shared manager. The event is only queued here, so listeners
    // hear of the crash after this function has returned.
    const QString text = coreCrashText(crashHeadline, cause);
    (events ? *events : coreEventManager())
        .sendEvent(CoreEvent({.type = CoreEventType::crash, .data = Json(text.toStdString())}));
}

} // namespace veltrin
