#pragma once

// The one entry point through which the application uses the proxy core:
// one operation per core feature over the core handler. Most operations
// pass straight through; a few add work of their own (profile paths from
// ids, the geodata seeding before the first initialisation, the "rule" key
// of a read configuration, profile validation with decryption and proxy
// conversion, group building and YAML encoding in workers, spilled texts,
// a preload step beside setupConfig).
//
// The core's start, restart and close belong to the desktop core service
// (the handler that also owns the lifecycle); they are added here when
// that service is the handler.
#include "veltrin/core/core_handler.h"
#include "veltrin/core/core_service.h"
#include "veltrin/payloads/group.h"
#include "veltrin/viewdata/compute_groups_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin {

// An age-encrypted profile was to be validated without a secret key.
class AgeSecretKeyRequiredException : public std::runtime_error {
public:
    AgeSecretKeyRequiredException() : std::runtime_error("An age secret key is required to decrypt this profile") {}
};

// A profile's prepared base with the file it was read from.
struct ProfileBaseAt {
    ProfileBase base; // its configuration without "rule"
    QString path;
};

// What getProxiesGroups builds the groups with.
struct GroupsQuery {
    QString defaultTestUrl;
    DelayMap delayMap;
    OrderedMap<QString> selectedMap;
    ProxiesSortType sortType = ProxiesSortType::none;
};

class CoreController {
public:
    // Bytes of a bundled asset by its name below "assets/data/"; none when
    // the build does not ship it; raises when it cannot be read.
    using AssetLoader = std::function<std::optional<QByteArray>(const QString &name)>;

    // The geodata files copied into the home directory before the core's
    // first initialisation, in the order they are looked at.
    static const QStringList &geodataSeedFiles();
    // The assets shipped beside the executable: "<exe dir>/assets/data/<name>".
    static std::optional<QByteArray> loadBundledAsset(const QString &name);

    // The handler must outlive the facade.
    explicit CoreController(CoreHandlerInterface &handler, AssetLoader loadAsset = loadBundledAsset);
    // Over the desktop service, whose lifecycle `start`, `restart` and
    // `close` reach.
    explicit CoreController(CoreService &service, AssetLoader loadAsset = loadBundledAsset);

    CoreHandlerInterface &handler() const { return handler_; }

    // A running core, a restarted one, and the closing of the handler (the
    // core, the transport and the RPC client), called once at exit. Only a
    // controller over the service has a lifecycle: otherwise these raise
    // std::logic_error.
    CoreLifecycleFuture start();
    CoreLifecycleFuture restart();
    CoreLifecycleFuture close();

    // Prepares the home directory and seeds missing geodata files (each
    // written to a temporary file beside it and renamed into place, so an
    // interrupted seed never leaves a truncated file), then initialises the
    // core. Logs and raises a seeding failure; the core is then left alone.
    QCoro::Task<bool> init(qint64 version);
    QCoro::Task<bool> isInit();

    // The profile's configuration with "rules" in place of "rule".
    QCoro::Task<Json> getConfig(qint64 profileId);
    QCoro::Task<ProfileBaseAt> getProfileBase(qint64 profileId);
    QCoro::Task<Json> getProfileOutbounds(qint64 profileId);
    QCoro::Task<QString> clearEffect(qint64 profileId);
    // The empty text when the file is a valid configuration, else the core's
    // error. Decrypts an age-encrypted file in place (raising
    // AgeSecretKeyRequiredException without a key), and rewrites a file the
    // core rejects but converts into proxies as a configuration holding
    // only those proxies. Rewrites replace the file atomically.
    QCoro::Task<QString> validateProfile(QString path, QString ageSecretKey);
    // Validation of configuration bytes through a private temporary file.
    QCoro::Task<QString> validateConfigWithData(QByteArray bytes);
    QCoro::Task<QList<Group>> getProxiesGroups(GroupsQuery query);
    // The group's fixed pick when it has the key, else its current one;
    // none when the group is unknown or the value is no text.
    QCoro::Task<std::optional<QString>> groupPick(QString groupName);
    // With a preload step, the step runs while the core applies the
    // configuration; the result comes when both have finished, and a
    // failure of either is raised then (the core's first).
    QCoro::Task<QString> setupConfig(SetupParams params, std::function<QCoro::Task<void>()> preload = {});
    // The text of the configuration the core built (its spill file is read
    // and deleted).
    QCoro::Task<QString> buildProfile(SetupBase base);
    QCoro::Task<std::optional<Delay>> getDelay(QString testUrl, QString proxyName, std::chrono::milliseconds timeout);
    QCoro::Task<RuleSetKind> compileRuleSet(QString name, QString url = {}, bool skipCertVerify = false);
    QCoro::Task<QString> sideLoadExternalProvider(QString providerName, QString path, QString type, QString data);
    // Empty lists return at once, without a call.
    QCoro::Task<QStringList> validateProxies(QList<Json> proxies);
    QCoro::Task<QStringList> validateFilters(QStringList filters);
    QCoro::Task<QStringList> encodeShareLinks(QList<Json> proxies);
    QCoro::Task<QList<QList<Json>>> decodeShareLinks(QStringList links);

    // Straight through to the handler.
    QCoro::Task<bool> getTunFailed();
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QString> updateExternalProvider(QString name);
    QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
    QCoro::Task<QString> validateConfig(QString path);
    QCoro::Task<Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
    QCoro::Task<QString> getCoreVersion();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<QList<TrackerInfo>> getConnections();
    QCoro::Task<qint64> getConnectionCount();
    QCoro::Task<bool> clearDnsCache();
    QCoro::Task<std::optional<RouteCheck>> checkRoutes(CheckRoutesParams params);
    QCoro::Task<std::optional<RouteSnapshot>> watchRoute(bool subscribe);
    QCoro::Task<std::optional<OutboundIpResult>> outboundIp(OutboundIpParams params);
    QCoro::Task<QList<ServiceCheckItem>> serviceCheck(ServiceCheckParams params);
    QCoro::Task<std::optional<CoreMemoryStats>> getMemoryStats();
    QCoro::Task<QString> dumpRuleSet(QString path);
    QCoro::Task<QString> updateGeoData(QString name);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<std::optional<Json>> getProxyDefinition(QString name);
    // Awaited; the core's boolean is dropped.
    QCoro::Task<void> resetConnections();
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> closeConnection(QString id);
    QCoro::Task<void> requestGc();
    // Started and not awaited; failures are only logged.
    void resetTraffic();
    void setHostActive(bool visible);
    void startLog();
    void stopLog();

private:
    CoreService &service() const;

    CoreHandlerInterface &handler_;
    CoreService *service_ = nullptr;
    AssetLoader loadAsset_;
};

// Copies every seed file missing from `homeDir` from the assets, each
// through a temporary file renamed into place. Existing files are kept.
QCoro::Task<void> seedGeodata(QString homeDir, CoreController::AssetLoader loadAsset);

// The application's one controller, over `coreService()`, made on first
// use.
CoreController &coreController();

} // namespace veltrin
