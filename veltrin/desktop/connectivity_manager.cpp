/*
 * Turns connectivity reports into a published Wi-Fi name. A report from the followed monitor sets
 * the Wi-Fi flag, starts updateSsid() and is then passed on to the connectivity callback without
 * waiting for the name. Reads may overlap, so a serial number decides which one may publish, and a
 * shared flag tells a resumed read whether the manager still exists.
 */
#include "veltrin/desktop/connectivity_manager.h"

#include "veltrin/common/logger.h"

namespace veltrin {

ConnectivityManager::ConnectivityManager(Inputs inputs, ReadSsid readSsid)
    : inputs_(std::move(inputs)), readSsid_(std::move(readSsid)) {
    if (!readSsid_)
        readSsid_ = [] { return wifiSsidManager().getSsid(); };
}

ConnectivityManager::~ConnectivityManager() {
    *mounted_ = false;
    QObject::disconnect(subscription_);
}

void ConnectivityManager::follow(ConnectivityMonitor &monitor) {
    // Following another monitor replaces the former one, so reports come from one source at a
    // time.
    QObject::disconnect(subscription_);
    subscription_ = QObject::connect(&monitor, &ConnectivityMonitor::changed,
                                     [this](const QList<ConnectivityKind> &kinds) { handleResults(kinds); });
}

void ConnectivityManager::handleResults(const QList<ConnectivityKind> &results) {
    // Set before updateSsid(), which decides by this flag whether to read at all.
    onWifi_ = results.contains(ConnectivityKind::wifi);
    QCoro::Task<void> updating = updateSsid();
    Q_UNUSED(updating);
    if (inputs_.onConnectivity)
        inputs_.onConnectivity(results);
}

QCoro::Task<void> ConnectivityManager::updateSsid() {
    // Each call takes a new number, also when it just clears the name. If read 4 is still pending
    // when Wi-Fi drops, call 5 publishes nothing as the name, and the late answer of 4 no longer
    // equals serial_ and is discarded.
    const quint64 serial = ++serial_;
    const bool safeMode = inputs_.safeMode && inputs_.safeMode();
    const bool excluding = inputs_.excludeSSIDs && !inputs_.excludeSSIDs().isEmpty();
    if (!onWifi_ || safeMode || !excluding) {
        publishSsid(serial, std::nullopt);
        co_return;
    }
    // The manager may be destroyed while the read is suspended. This copy keeps the flag alive,
    // and it must be checked before any member is used again.
    const std::shared_ptr<bool> mounted = mounted_;
    std::optional<QString> ssid;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QString>> reading = readSsid_();
        ssid = co_await reading;
    } catch (const std::exception &error) {
        if (!*mounted)
            co_return;
        commonPrint().log(QStringLiteral("Unable to read the Wi-Fi SSID: ") + compactError(error), LogLevel::warning);
        failed = true;
    }
    if (!*mounted)
        co_return;
    if (failed) {
        publishSsid(serial, std::nullopt);
        co_return;
    }
    if (publishSsid(serial, ssid))
        commonPrint().log(QStringLiteral("Wi-fi SSID: ") + ssid.value_or(QString()));
}

bool ConnectivityManager::publishSsid(quint64 serial, const std::optional<QString> &ssid) {
    if (serial != serial_ || !*mounted_)
        return false;
    if (inputs_.setCurrentSSID)
        inputs_.setCurrentSSID(ssid);
    return true;
}

} // namespace veltrin
