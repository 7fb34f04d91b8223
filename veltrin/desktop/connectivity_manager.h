#pragma once

// Follows the machine's connectivity and publishes the name of the Wi-Fi
// network it is on (the current-SSID cell), read only when it can matter:
// on Wi-Fi, outside safe mode, with excluded Wi-Fi names set.

#include "plugins/wifi_ssid/wifi_ssid.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ConnectivityManager {
public:
    struct Inputs {
        std::function<QStringList()> excludeSSIDs;
        std::function<bool()> safeMode;
        // The current-SSID cell.
        std::function<void(const std::optional<QString> &)> setCurrentSSID;
        // The root's connectivity callback.
        std::function<void(const QList<ConnectivityKind> &)> onConnectivity;
    };
    using ReadSsid = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit ConnectivityManager(Inputs inputs, ReadSsid readSsid = {});
    ~ConnectivityManager();

    // Every report of the monitor goes to handleResults until this manager
    // ends.
    void follow(ConnectivityMonitor &monitor);
    void handleResults(const QList<ConnectivityKind> &results);
    // Called also whenever "excluded names are not empty" or "the location
    // permission is granted" changes.
    QCoro::Task<void> updateSsid();

    bool onWifi() const { return onWifi_; }

    ConnectivityManager(const ConnectivityManager &) = delete;
    ConnectivityManager &operator=(const ConnectivityManager &) = delete;

private:
    bool publishSsid(quint64 serial, const std::optional<QString> &ssid);

    Inputs inputs_;
    ReadSsid readSsid_;
    quint64 serial_ = 0;
    bool onWifi_ = false;
    std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
    QMetaObject::Connection subscription_;
};

} // namespace veltrin
