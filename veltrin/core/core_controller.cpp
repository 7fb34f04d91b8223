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

const QStringList &CoreController::geodataSeedFiles() {
    static const QStringList files = {QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
                                      QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};
    return files;
}

std::optional<QByteArray> CoreController::loadBundledAsset(const QString &name) {
    const QString path = appPath().executableDirPath() + QStringLiteral("/assets/data/") + name;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
    return bytes;
}

namespace {

// A seed cut short by a crash leaves its temporary file ("<name>.<pid>.tmp",
// as large as the asset) beside the missing target. The single-instance
// lock keeps every other writer away, so any such file is a leftover.
void removeStaleSeeds(const QDir &home, const QString &name) {
    const QRegularExpression leftover(QStringLiteral("^") + QRegularExpression::escape(name) +
                                      QStringLiteral("\\.[0-9]+\\.tmp$"));
    const QStringList candidates =
        home.entryList({name + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : candidates)
        if (leftover.match(file).hasMatch())
            QFile::remove(home.filePath(file));
}

} // namespace

QCoro::Task<void> seedGeodata(QString homeDir, CoreController::AssetLoader loadAsset) {
    const QDir home(homeDir);
    QStringList notShipped;
    for (const QString &name : CoreController::geodataSeedFiles()) {
        const QString target = home.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        removeStaleSeeds(home, name);
        QCoro::Task<std::optional<QByteArray>> loading = runInWorker([loadAsset, name] { return loadAsset(name); });
        const std::optional<QByteArray> bytes = co_await loading;
        if (!bytes) {
            notShipped.append(name);
            continue;
        }
        // Never written in place: a partial file would be taken for the
        // geodata by every later start, since existing files are kept.
        co_await writeAsBytesAtomically(target, *bytes);
    }
    // The core downloads the geodata it lacks when a rule needs it, so a
    // build without bundled geodata still runs.
    if (!notShipped.isEmpty())
        commonPrint().log(QStringLiteral("Bundled geodata not shipped, the core fetches its own: ") +
                              notShipped.join(QStringLiteral(", ")),
                          LogLevel::warning);
}

CoreController::CoreController(CoreHandlerInterface &handler, AssetLoader loadAsset)
    : handler_(handler), loadAsset_(std::move(loadAsset)) {}

CoreController::CoreController(CoreService &service, AssetLoader loadAsset)
    : handler_(service), service_(&service), loadAsset_(std::move(loadAsset)) {}

CoreService &CoreController::service() const {
    if (!service_)
        throw std::logic_error("this core controller has no core lifecycle");
    return *service_;
}

CoreLifecycleFuture CoreController::start() { return service().start(); }
CoreLifecycleFuture CoreController::restart() { return service().restart(); }
CoreLifecycleFuture CoreController::close() { return service().close(); }

CoreController &coreController() {
    static CoreController *controller = new CoreController(coreService());
    return *controller;
}

QCoro::Task<bool> CoreController::init(qint64 version) {
    const QString homeDir = appPath().homeDirPath();
    try {
        if (!QFileInfo::exists(homeDir))
            ensurePrivateDir(homeDir);
        co_await seedGeodata(homeDir, loadAsset_);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to initialize geo data: ") + compactError(e), LogLevel::error);
        throw;
    }
    co_return co_await handler_.init(homeDir, version);
}

QCoro::Task<bool> CoreController::isInit() { co_return co_await handler_.isInit(); }

QCoro::Task<Json> CoreController::getConfig(qint64 profileId) {
    Json config = co_await handler_.getConfig(appPath().getProfilePath(profileId));
    Json rules;
    if (auto it = config.find("rule"); it != config.end()) {
        rules = std::move(*it);
        config.erase(it);
    }
    config["rules"] = std::move(rules);
    co_return config;
}

QCoro::Task<ProfileBaseAt> CoreController::getProfileBase(qint64 profileId) {
    const QString path = appPath().getProfilePath(profileId);
    const ProfileBase base = co_await handler_.getProfileBase(path);
    Json config = base.config();
    config.erase("rule");
    co_return ProfileBaseAt{base.copyWith({.config = std::move(config)}), path};
}

QCoro::Task<Json> CoreController::getProfileOutbounds(qint64 profileId) {
    co_return co_await handler_.getProfileOutbounds(appPath().getProfilePath(profileId));
}

QCoro::Task<QString> CoreController::clearEffect(qint64 profileId) {
    co_return co_await handler_.clearEffect(profileId);
}

QCoro::Task<QString> CoreController::validateProfile(QString path, QString ageSecretKey) {
    const QString file = path;
    if (isAgeEncrypted(file)) {
        if (ageSecretKey.isEmpty())
            throw AgeSecretKeyRequiredException();
        const QString decrypted = co_await handler_.decryptConfig(file, ageSecretKey);
        co_await writeAsStringAtomically(file, decrypted);
    }
    const QString error = co_await handler_.validateConfig(file);
    if (error.isEmpty())
        co_return error;
    QList<Json> proxies;
    try {
        proxies = co_await handler_.convertProxies(file);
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
    co_await writeAsStringAtomically(file, yaml);
    co_return co_await handler_.validateConfig(file);
}

QCoro::Task<QString> CoreController::validateConfigWithData(QByteArray bytes) {
    const QString path = appPath().tempFilePath();
    std::exception_ptr failure;
    QString result;
    try {
        safeWriteAsBytes(path, bytes);
        result = co_await handler_.validateConfig(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed on failure too: the bytes are a whole configuration.
    try {
        safeDelete(path);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to remove a validated configuration: ") + compactError(e),
                          LogLevel::warning);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QList<Group>> CoreController::getProxiesGroups(GroupsQuery query) {
    const ProxiesData data = co_await handler_.getProxies();
    QCoro::Task<QList<Group>> building = toGroupsTask(ComputeGroupsState({.proxiesData = data,
                                                                          .sortType = query.sortType,
                                                                          .delayMap = query.delayMap,
                                                                          .selectedMap = query.selectedMap,
                                                                          .defaultTestUrl = query.defaultTestUrl}));
    QList<Group> groups = co_await building;
    co_return groups;
}

QCoro::Task<std::optional<QString>> CoreController::groupPick(QString groupName) {
    const ProxiesData data = co_await handler_.getProxies();
    const Json *group = data.proxies().find(groupName);
    if (!group || !group->is_object())
        co_return std::nullopt;
    auto pick = group->find("fixed");
    if (pick == group->end())
        pick = group->find("now");
    if (pick == group->end() || !pick->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(pick->get_ref<const std::string &>());
}

QCoro::Task<QString> CoreController::setupConfig(SetupParams params, std::function<QCoro::Task<void>()> preload) {
    if (!preload)
        co_return co_await handler_.setupConfig(params);
    // Both start now and run together; each is awaited to its end.
    QCoro::Task<QString> setup = handler_.setupConfig(params);
    QCoro::Task<void> preloading = preload();
    std::exception_ptr setupFailure, preloadFailure;
    QString text;
    try {
        text = co_await std::move(setup);
    } catch (...) {
        setupFailure = std::current_exception();
    }
    try {
        co_await std::move(preloading);
    } catch (...) {
        preloadFailure = std::current_exception();
    }
    if (setupFailure)
        std::rethrow_exception(setupFailure);
    if (preloadFailure)
        std::rethrow_exception(preloadFailure);
    co_return text;
}

QCoro::Task<QString> CoreController::buildProfile(SetupBase base) {
    const QString path = co_await handler_.buildProfile(base);
    QCoro::Task<QString> reading = readSpilledText(path);
    QString text = co_await reading;
    co_return text;
}

QCoro::Task<std::optional<Delay>> CoreController::getDelay(QString testUrl, QString proxyName, milliseconds timeout) {
    co_return co_await handler_.asyncTestDelay(proxyName, timeout, testUrl);
}

QCoro::Task<RuleSetKind> CoreController::compileRuleSet(QString name, QString url, bool skipCertVerify) {
    co_return co_await handler_.compileRuleSet(name, url, skipCertVerify);
}

QCoro::Task<QString> CoreController::sideLoadExternalProvider(QString providerName, QString path, QString type,
                                                              QString data) {
    co_return co_await handler_.sideLoadExternalProvider(providerName, path, type, data);
}

QCoro::Task<QStringList> CoreController::validateProxies(QList<Json> proxies) {
    if (proxies.isEmpty())
        co_return QStringList();
    co_return co_await handler_.validateProxies(proxies);
}

QCoro::Task<QStringList> CoreController::validateFilters(QStringList filters) {
    if (filters.isEmpty())
        co_return QStringList();
    co_return co_await handler_.validateFilters(filters);
}

QCoro::Task<QStringList> CoreController::encodeShareLinks(QList<Json> proxies) {
    if (proxies.isEmpty())
        co_return QStringList();
    co_return co_await handler_.encodeShareLinks(proxies);
}

QCoro::Task<QList<QList<Json>>> CoreController::decodeShareLinks(QStringList links) {
    if (links.isEmpty())
        co_return QList<QList<Json>>();
    co_return co_await handler_.decodeShareLinks(links);
}

QCoro::Task<bool> CoreController::getTunFailed() { co_return co_await handler_.getTunFailed(); }

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders() {
    co_return co_await handler_.getExternalProviders();
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name) {
    co_return co_await handler_.getExternalProvider(name);
}

QCoro::Task<QString> CoreController::updateExternalProvider(QString name) {
    co_return co_await handler_.updateExternalProvider(name);
}

QCoro::Task<ChangeProxyResult> CoreController::changeProxy(ChangeProxyParams params) {
    co_return co_await handler_.changeProxy(params);
}

QCoro::Task<QString> CoreController::validateConfig(QString path) { co_return co_await handler_.validateConfig(path); }

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyProxy) { co_return co_await handler_.getTraffic(onlyProxy); }

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyProxy) {
    co_return co_await handler_.getTotalTraffic(onlyProxy);
}

QCoro::Task<QString> CoreController::getCoreVersion() { co_return co_await handler_.getCoreVersion(); }

QCoro::Task<bool> CoreController::startListener() { co_return co_await handler_.startListener(); }

QCoro::Task<bool> CoreController::stopListener() { co_return co_await handler_.stopListener(); }

QCoro::Task<QList<TrackerInfo>> CoreController::getConnections() { co_return co_await handler_.getConnections(); }

QCoro::Task<qint64> CoreController::getConnectionCount() { co_return co_await handler_.getConnectionCount(); }

QCoro::Task<bool> CoreController::clearDnsCache() { co_return co_await handler_.clearDnsCache(); }

QCoro::Task<std::optional<RouteCheck>> CoreController::checkRoutes(CheckRoutesParams params) {
    co_return co_await handler_.checkRoutes(params);
}

QCoro::Task<std::optional<RouteSnapshot>> CoreController::watchRoute(bool subscribe) {
    co_return co_await handler_.watchRoute(subscribe);
}

QCoro::Task<std::optional<OutboundIpResult>> CoreController::outboundIp(OutboundIpParams params) {
    co_return co_await handler_.outboundIp(params);
}

QCoro::Task<QList<ServiceCheckItem>> CoreController::serviceCheck(ServiceCheckParams params) {
    co_return co_await handler_.serviceCheck(params);
}

QCoro::Task<std::optional<CoreMemoryStats>> CoreController::getMemoryStats() {
    co_return co_await handler_.getMemoryStats();
}

QCoro::Task<QString> CoreController::dumpRuleSet(QString path) { co_return co_await handler_.dumpRuleSet(path); }

QCoro::Task<QString> CoreController::updateGeoData(QString name) { co_return co_await handler_.updateGeoData(name); }

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params) {
    co_return co_await handler_.updateConfig(params);
}

QCoro::Task<std::optional<Json>> CoreController::getProxyDefinition(QString name) {
    co_return co_await handler_.getProxyDefinition(name);
}

QCoro::Task<void> CoreController::resetConnections() { co_await handler_.resetConnections(); }

QCoro::Task<void> CoreController::closeConnections() { co_await handler_.closeConnections(); }

QCoro::Task<void> CoreController::closeConnection(QString id) { co_await handler_.closeConnection(id); }

QCoro::Task<void> CoreController::requestGc() { co_await handler_.forceGc(); }

void CoreController::resetTraffic() { handler_.resetTraffic(); }

void CoreController::setHostActive(bool visible) { handler_.setHostActive(visible); }

void CoreController::startLog() { handler_.startLog(); }

void CoreController::stopLog() { handler_.stopLog(); }

} // namespace veltrin
