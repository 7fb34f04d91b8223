/*
 * Stands between the application and the core: callers pass a profile id, a name or a parameter
 * set, and the call goes on to one shared handler. Many methods just await the handler's answer,
 * while others turn ids into file paths, reshape the result, rewrite a profile on disk or join two
 * pieces of work. init() prepares the home directory and its geodata before it initialises the
 * handler, and a failure in that preparation keeps the handler's init from being called. Starting,
 * restarting and closing the core need a service, which one of the two constructors supplies.
 */
#include "veltrin/core/core_controller.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/core/spill_files.h"
#include "veltrin/workers/proxy_groups.h"
#include "veltrin/workers/worker_tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltrin {

using std::chrono::milliseconds;

// Both the bundled asset's name and the file name in the home directory, since seedGeodata() uses
// each entry for the two. A new entry therefore needs a file of exactly that name under
// assets/data, or it is reported as not shipped.
const QStringList &CoreController::geodataSeedFiles() {
    static const QStringList files = {QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
                                      QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};
    return files;
}

// Keeps absence apart from failure: a missing file gives none, which seedGeodata() tolerates,
// while a file that exists but can't be opened or read throws and ends the seeding.
std::optional<QByteArray> CoreController::loadBundledAsset(const QString &name) {
    const QString path = appPath().executableDirPath() + QStringLiteral("/assets/data/") + name;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() has no failure result and returns whatever it got, so the error state must be
    // checked here. Without it a truncated asset would be seeded, and then kept by later starts
    // because the target exists.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
    return bytes;
}

namespace {

// A seed cut short by a crash leaves its temporary file ("<name>.<pid>.tmp",
// as large as the asset) beside the missing target. The single-instance
// lock keeps every other writer away, so any such file is a leftover.
void removeStaleSeeds(const QDir &home, const QString &name) {
    // The name is escaped so that its dot matches only a dot. For GEOIP.dat, "GEOIP.dat.4312.tmp"
    // matches, while "GEOIP.dat.old.tmp" passes the wildcard below but fails here and is left
    // alone.
    const QRegularExpression leftover(QStringLiteral("^") + QRegularExpression::escape(name) +
                                      QStringLiteral("\\.[0-9]+\\.tmp$"));
    const QStringList candidates =
        home.entryList({name + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : candidates)
        if (leftover.match(file).hasMatch())
            QFile::remove(home.filePath(file));
}

} // namespace

// The parameters are taken by value because this is a coroutine: its frame must own them across
// each co_await, when the caller's own objects may be gone.
QCoro::Task<void> seedGeodata(QString homeDir, CoreController::AssetLoader loadAsset) {
    const QDir home(homeDir);
    QStringList notShipped;
    // Files are handled one after another, and an exception ends the loop. If writing GEOSITE.dat
    // fails, the two GEOIP files already in place stay, and the next call skips them and resumes
    // at GEOSITE.dat.
    for (const QString &name : CoreController::geodataSeedFiles()) {
        const QString target = home.filePath(name);
        // Existence alone decides, not size or content, so a file the user or the core has put
        // there is never overwritten from the bundle.
        if (QFileInfo::exists(target))
            continue;
        removeStaleSeeds(home, name);
        // The lambda copies the loader and the name, so the work doesn't depend on the loop
        // variable or on this frame.
        QCoro::Task<std::optional<QByteArray>> loading = runInWorker([loadAsset, name] { return loadAsset(name); });
        const std::optional<QByteArray> bytes = co_await loading;
        // Only none counts as not shipped. The names are gathered so that one warning after the
        // loop covers them, and the remaining files are still seeded.
        if (!bytes) {
            notShipped.append(name);
            continue;
        }
        // Never written in place: a partial file would be taken for the
        // geodata by every later start, since existing files are kept.
        auto pendingWriteAsBytesAtomically = writeAsBytesAtomically(target, *bytes);
        co_await pendingWriteAsBytesAtomically;
    }
    // The core downloads the geodata it lacks when a rule needs it, so a
    // build without bundled geodata still runs.
    if (!notShipped.isEmpty())
        commonPrint().log(QStringLiteral("Bundled geodata not shipped, the core fetches its own: ") +
                              notShipped.join(QStringLiteral(", ")),
                          LogLevel::warning);
}

// A controller built from a bare handler answers the core calls but has no lifecycle: start(),
// restart() and close() throw.
CoreController::CoreController(CoreHandlerInterface &handler, AssetLoader loadAsset)
    : handler_(handler), loadAsset_(std::move(loadAsset)) {}

// The same object fills both roles, as the handler for calls and as the service for the lifecycle.
// Only its address is kept in service_, so it must outlive the controller.
CoreController::CoreController(CoreService &service, AssetLoader loadAsset)
    : handler_(service), service_(&service), loadAsset_(std::move(loadAsset)) {}

// The single gate for the lifecycle calls. start(), restart() and close() are plain functions, so
// the logic_error leaves the call itself, before there is a future to await.
CoreService &CoreController::service() const {
    if (!service_)
        throw std::logic_error("this core controller has no core lifecycle");
    return *service_;
}

CoreLifecycleFuture CoreController::start() { return service().start(); }
CoreLifecycleFuture CoreController::restart() { return service().restart(); }
CoreLifecycleFuture CoreController::close() { return service().close(); }

// Created on the first call and deliberately left without a delete, so no destructor runs during
// static destruction and late callers at exit still get a live object.
CoreController &coreController() {
    static CoreController *controller = new CoreController(coreService());
    return *controller;
}

// The order matters: the home directory must exist before geodata can be written into it, and the
// geodata is in place before the handler initialises on that directory. An error in the first two
// steps is logged and rethrown, so the caller sees an exception rather than false. An asset that
// isn't bundled is no error here.
QCoro::Task<bool> CoreController::init(qint64 version) {
    const QString homeDir = appPath().homeDirPath();
    try {
        if (!QFileInfo::exists(homeDir))
            ensurePrivateDir(homeDir);
        auto pendingSeedGeodata = seedGeodata(homeDir, loadAsset_);
        co_await pendingSeedGeodata;
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to initialize geo data: ") + compactError(e), LogLevel::error);
        throw;
    }
    auto pendingInit = handler_.init(homeDir, version);
    co_return co_await pendingInit;
}

QCoro::Task<bool> CoreController::isInit() { return handler_.isInit(); }

// Returns the profile's configuration with its "rule" entry renamed to "rules", the key callers of
// this method read.
QCoro::Task<Json> CoreController::getConfig(qint64 profileId) {
    auto pendingGetConfig = handler_.getConfig(appPath().getProfilePath(profileId));
    Json config = co_await pendingGetConfig;
    Json rules;
    // The value is moved out before the erase, which destroys the entry and invalidates the
    // iterator.
    if (auto it = config.find("rule"); it != config.end()) {
        rules = std::move(*it);
        config.erase(it);
    }
    // Set in both cases: without a "rule" entry the key still exists and holds a default Json
    // value, replacing any "rules" already there. Callers can rely on the key but must allow for a
    // value that isn't a list.
    config["rules"] = std::move(rules);
    co_return config;
}

// Unlike getConfig(), this drops "rule" altogether. The path is worked out once and returned with
// the base, so the caller knows exactly which file the base was read from.
QCoro::Task<ProfileBaseAt> CoreController::getProfileBase(qint64 profileId) {
    const QString path = appPath().getProfilePath(profileId);
    auto pendingGetProfileBase = handler_.getProfileBase(path);
    const ProfileBase base = co_await pendingGetProfileBase;
    Json config = base.config();
    config.erase("rule");
    co_return ProfileBaseAt{base.copyWith({.config = std::move(config)}), path};
}

QCoro::Task<Json> CoreController::getProfileOutbounds(qint64 profileId) {
    auto pendingGetProfileOutbounds = handler_.getProfileOutbounds(appPath().getProfilePath(profileId));
    co_return co_await pendingGetProfileOutbounds;
}

// The handler gets the id itself here, while the neighbouring profile calls pass the profile's
// file path.
QCoro::Task<QString> CoreController::clearEffect(qint64 profileId) {
    auto pendingClearEffect = handler_.clearEffect(profileId);
    co_return co_await pendingClearEffect;
}

// Returns an empty text for a valid profile and the error otherwise, and may rewrite the file on
// the way. A file that fails validation gets a second chance: if the handler can read proxies from
// it, it is replaced by a configuration holding just those. A file yielding two proxies becomes a
// "proxies" list of two, and the answer is then the second validation's.
QCoro::Task<QString> CoreController::validateProfile(QString path, QString ageSecretKey) {
    const QString file = path;
    // Comes first because decryption replaces the content under the same path, so the validation
    // and conversion below both read the decrypted text. A missing key throws before the file is
    // touched.
    if (isAgeEncrypted(file)) {
        if (ageSecretKey.isEmpty())
            throw AgeSecretKeyRequiredException();
        auto pendingDecryptConfig = handler_.decryptConfig(file, ageSecretKey);
        const QString decrypted = co_await pendingDecryptConfig;
        auto pendingWriteAsStringAtomically = writeAsStringAtomically(file, decrypted);
        co_await pendingWriteAsStringAtomically;
    }
    auto pendingValidateConfig = handler_.validateConfig(file);
    const QString error = co_await pendingValidateConfig;
    if (error.isEmpty())
        co_return error;
    // Until the rewrite further down, each way out returns the first validation's error and leaves
    // the file as it was. Only a CoreMethodException means "can't be converted"; other exceptions
    // go on to the caller.
    QList<Json> proxies;
    try {
        auto pendingConvertProxies = handler_.convertProxies(file);
        proxies = co_await pendingConvertProxies;
    } catch (const CoreMethodException &) {
        co_return error;
    }
    if (proxies.isEmpty())
        co_return error;
    Json config = Json::object();
    config["proxies"] = Json::array();
    for (const Json &proxy : proxies)
        config["proxies"].push_back(proxy);
    QCoro::Task<std::string> encoding = encodeYamlTask(std::move(config));
    const QString yaml = QString::fromStdString(co_await encoding);
    // Replaced whole: an interrupted rewrite must not cost the profile.
    auto pendingWriteAsStringAtomically2 = writeAsStringAtomically(file, yaml);
    co_await pendingWriteAsStringAtomically2;
    // Checked again because conversion doesn't prove the result valid. If this gives an error, the
    // file already holds the converted form.
    auto pendingValidateConfig2 = handler_.validateConfig(file);
    co_return co_await pendingValidateConfig2;
}

// Validation works on a path, so the bytes pass through a temporary file. A failure is held in
// `failure` until the file has been removed, which lets one cleanup serve both outcomes.
QCoro::Task<QString> CoreController::validateConfigWithData(QByteArray bytes) {
    const QString path = appPath().tempFilePath();
    std::exception_ptr failure;
    QString result;
    try {
        // Inside the try so that a write that fails halfway is cleaned up as well.
        safeWriteAsBytes(path, bytes);
        auto pendingValidateConfig = handler_.validateConfig(path);
        result = co_await pendingValidateConfig;
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed on failure too: the bytes are a whole configuration.
    try {
        // A failed removal is only logged: throwing here would hide the validation's result or the
        // first failure.
        safeDelete(path);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to remove a validated configuration: ") + compactError(e),
                          LogLevel::warning);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// Only the proxies come from the core. Sort type, delays, selections and the default test URL are
// the caller's, so the groups reflect the query as it stood when the call was made.
QCoro::Task<QList<Group>> CoreController::getProxiesGroups(GroupsQuery query) {
    auto pendingGetProxies = handler_.getProxies();
    const ProxiesData data = co_await pendingGetProxies;
    QCoro::Task<QList<Group>> building = toGroupsTask(ComputeGroupsState({.proxiesData = data,
                                                                          .sortType = query.sortType,
                                                                          .delayMap = query.delayMap,
                                                                          .selectedMap = query.selectedMap,
                                                                          .defaultTestUrl = query.defaultTestUrl}));
    QList<Group> groups = co_await building;
    co_return groups;
}

// None covers an unknown group, an entry that isn't an object and a pick that isn't text, so a
// caller can't tell these apart.
QCoro::Task<std::optional<QString>> CoreController::groupPick(QString groupName) {
    auto pendingGetProxies = handler_.getProxies();
    const ProxiesData data = co_await pendingGetProxies;
    const Json *group = data.proxies().find(groupName);
    if (!group || !group->is_object())
        co_return std::nullopt;
    // "fixed" wins over "now": with fixed "A" and now "B" the result is "A", and with only now "B"
    // it is "B". The fallback depends on the key being absent, so a "fixed" that isn't text gives
    // none even when "now" is usable.
    auto pick = group->find("fixed");
    if (pick == group->end())
        pick = group->find("now");
    if (pick == group->end() || !pick->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(pick->get_ref<const std::string &>());
}

// Without a preload this is a plain forward. With one, the caller gets the setup's text only if
// both succeed.
QCoro::Task<QString> CoreController::setupConfig(SetupParams params, std::function<QCoro::Task<void>()> preload) {
    if (!preload) {
        auto pendingSetupConfig = handler_.setupConfig(params);
        co_return co_await pendingSetupConfig;
    }
    // Both start now and run together; each is awaited to its end.
    QCoro::Task<QString> setup = handler_.setupConfig(params);
    QCoro::Task<void> preloading = preload();
    std::exception_ptr setupFailure, preloadFailure;
    QString text;
    // Each failure is caught and kept so that the other task is still awaited. Letting a setup
    // error out at once would end this frame, and `params` with it, while the preload was still
    // going.
    try {
        text = co_await setup;
    } catch (...) {
        setupFailure = std::current_exception();
    }
    try {
        co_await preloading;
    } catch (...) {
        preloadFailure = std::current_exception();
    }
    // The setup's error takes precedence: if both fail, the preload's is dropped. If only the
    // preload fails, its error is thrown and the setup's text is lost.
    if (setupFailure)
        std::rethrow_exception(setupFailure);
    if (preloadFailure)
        std::rethrow_exception(preloadFailure);
    co_return text;
}

// The handler answers with the path of a file holding the built profile, not with the text, so a
// second step reads it.
QCoro::Task<QString> CoreController::buildProfile(SetupBase base) {
    auto pendingBuildProfile = handler_.buildProfile(base);
    const QString path = co_await pendingBuildProfile;
    QCoro::Task<QString> reading = readSpilledText(path);
    QString text = co_await reading;
    co_return text;
}

// The handler takes these arguments in another order: name, timeout, URL. Name and URL are both
// QString, so swapping them would still compile.
QCoro::Task<std::optional<Delay>> CoreController::getDelay(QString testUrl, QString proxyName, milliseconds timeout) {
    auto pendingAsyncTestDelay = handler_.asyncTestDelay(proxyName, timeout, testUrl);
    co_return co_await pendingAsyncTestDelay;
}

QCoro::Task<RuleSetKind> CoreController::compileRuleSet(QString name, QString url, bool skipCertVerify) {
    auto pendingCompileRuleSet = handler_.compileRuleSet(name, url, skipCertVerify);
    co_return co_await pendingCompileRuleSet;
}

QCoro::Task<QString> CoreController::sideLoadExternalProvider(QString providerName, QString path, QString type,
                                                              QString data) {
    auto pendingSideLoadExternalProvider = handler_.sideLoadExternalProvider(providerName, path, type, data);
    co_return co_await pendingSideLoadExternalProvider;
}

// An empty list is answered here without asking the core, as in the three list calls below.
QCoro::Task<QStringList> CoreController::validateProxies(QList<Json> proxies) {
    if (proxies.isEmpty())
        co_return QStringList();
    auto pendingValidateProxies = handler_.validateProxies(proxies);
    co_return co_await pendingValidateProxies;
}

QCoro::Task<QStringList> CoreController::validateFilters(QStringList filters) {
    if (filters.isEmpty())
        co_return QStringList();
    auto pendingValidateFilters = handler_.validateFilters(filters);
    co_return co_await pendingValidateFilters;
}

QCoro::Task<QStringList> CoreController::encodeShareLinks(QList<Json> proxies) {
    if (proxies.isEmpty())
        co_return QStringList();
    auto pendingEncodeShareLinks = handler_.encodeShareLinks(proxies);
    co_return co_await pendingEncodeShareLinks;
}

QCoro::Task<QList<QList<Json>>> CoreController::decodeShareLinks(QStringList links) {
    if (links.isEmpty())
        co_return QList<QList<Json>>();
    auto pendingDecodeShareLinks = handler_.decodeShareLinks(links);
    co_return co_await pendingDecodeShareLinks;
}

QCoro::Task<bool> CoreController::getTunFailed() { return handler_.getTunFailed(); }

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders() {
    auto pendingGetExternalProviders = handler_.getExternalProviders();
    co_return co_await pendingGetExternalProviders;
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name) {
    auto pendingGetExternalProvider = handler_.getExternalProvider(name);
    co_return co_await pendingGetExternalProvider;
}

QCoro::Task<QString> CoreController::updateExternalProvider(QString name) {
    auto pendingUpdateExternalProvider = handler_.updateExternalProvider(name);
    co_return co_await pendingUpdateExternalProvider;
}

QCoro::Task<ChangeProxyResult> CoreController::changeProxy(ChangeProxyParams params) {
    auto pendingChangeProxy = handler_.changeProxy(params);
    co_return co_await pendingChangeProxy;
}

// Not a coroutine: the handler's task is returned directly, and `path` ends with this call. A
// handler must therefore own its copy rather than refer to the argument. The forwards that use
// co_await keep their arguments alive in their own frame instead.
QCoro::Task<QString> CoreController::validateConfig(QString path) { return handler_.validateConfig(path); }

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyProxy) { return handler_.getTraffic(onlyProxy); }

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyProxy) {
    auto pendingGetTotalTraffic = handler_.getTotalTraffic(onlyProxy);
    co_return co_await pendingGetTotalTraffic;
}

QCoro::Task<QString> CoreController::getCoreVersion() { return handler_.getCoreVersion(); }

QCoro::Task<bool> CoreController::startListener() { return handler_.startListener(); }

QCoro::Task<bool> CoreController::stopListener() { return handler_.stopListener(); }

QCoro::Task<QList<TrackerInfo>> CoreController::getConnections() { return handler_.getConnections(); }

QCoro::Task<qint64> CoreController::getConnectionCount() { return handler_.getConnectionCount(); }

QCoro::Task<bool> CoreController::clearDnsCache() { return handler_.clearDnsCache(); }

QCoro::Task<std::optional<RouteCheck>> CoreController::checkRoutes(CheckRoutesParams params) {
    auto pendingCheckRoutes = handler_.checkRoutes(params);
    co_return co_await pendingCheckRoutes;
}

QCoro::Task<std::optional<RouteSnapshot>> CoreController::watchRoute(bool subscribe) {
    auto pendingWatchRoute = handler_.watchRoute(subscribe);
    co_return co_await pendingWatchRoute;
}

QCoro::Task<std::optional<OutboundIpResult>> CoreController::outboundIp(OutboundIpParams params) {
    auto pendingOutboundIp = handler_.outboundIp(params);
    co_return co_await pendingOutboundIp;
}

QCoro::Task<QList<ServiceCheckItem>> CoreController::serviceCheck(ServiceCheckParams params) {
    auto pendingServiceCheck = handler_.serviceCheck(params);
    co_return co_await pendingServiceCheck;
}

QCoro::Task<std::optional<CoreMemoryStats>> CoreController::getMemoryStats() {
    auto pendingGetMemoryStats = handler_.getMemoryStats();
    co_return co_await pendingGetMemoryStats;
}

QCoro::Task<QString> CoreController::dumpRuleSet(QString path) { return handler_.dumpRuleSet(path); }

QCoro::Task<QString> CoreController::updateGeoData(QString name) { return handler_.updateGeoData(name); }

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params) {
    auto pendingUpdateConfig = handler_.updateConfig(params);
    co_return co_await pendingUpdateConfig;
}

QCoro::Task<std::optional<Json>> CoreController::getProxyDefinition(QString name) {
    auto pendingGetProxyDefinition = handler_.getProxyDefinition(name);
    co_return co_await pendingGetProxyDefinition;
}

// The handler's bool is dropped, here and in the three calls below, so awaiting tells the caller
// that the request has ended, not whether it answered true. Exceptions still come through.
QCoro::Task<void> CoreController::resetConnections() {
    QCoro::Task<bool> done = handler_.resetConnections();
    co_await done;
}

QCoro::Task<void> CoreController::closeConnections() {
    QCoro::Task<bool> done = handler_.closeConnections();
    co_await done;
}

QCoro::Task<void> CoreController::closeConnection(QString id) {
    QCoro::Task<bool> done = handler_.closeConnection(id);
    co_await done;
}

QCoro::Task<void> CoreController::requestGc() {
    QCoro::Task<bool> done = handler_.forceGc();
    co_await done;
}

// This and the three calls below return void, so a caller has nothing to await and learns no
// outcome.
void CoreController::resetTraffic() { handler_.resetTraffic(); }

void CoreController::setHostActive(bool visible) { handler_.setHostActive(visible); }

void CoreController::startLog() { handler_.startLog(); }

void CoreController::stopLog() { handler_.stopLog(); }

} // namespace veltrin
