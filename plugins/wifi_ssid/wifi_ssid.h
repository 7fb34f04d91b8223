#pragma once

#include "plugins/channel/method_channel.h"
#include "veltrin/common/enum_support.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

VELTRIN_ENUM(WifiSsidPermission, granted, denied, permanentlyDenied)

// The connectivity kinds of one report.
VELTRIN_ENUM(ConnectivityKind, wifi, ethernet, mobile, vpn, bluetooth, other, none)

// 0 granted, 1 or absent denied, 2 permanently denied; anything else fails
// with code "INVALID_PERMISSION_STATE".
WifiSsidPermission decodeWifiSsidPermission(const QVariant &answer);

// The facade of the "wifi_ssid" channel.
class WifiSsidManager {
public:
    static WifiSsidManager &instance();

    // The name of the Wi-Fi network the machine is on, or nothing.
    QCoro::Task<std::optional<QString>> getSsid();
    QCoro::Task<WifiSsidPermission> checkPermission();
    QCoro::Task<WifiSsidPermission> requestPermission();
};

inline WifiSsidManager &wifiSsidManager() { return WifiSsidManager::instance(); }

// What the native side reads from NetworkManager.
class NetworkManagerClient {
public:
    static constexpr int kCallTimeoutMs = 3000;
    static constexpr int kMaxDevices = 64;
    static constexpr int kMaxActiveConnections = 64;

    explicit NetworkManagerClient(QDBusConnection bus = QDBusConnection::systemBus()) : bus_(std::move(bus)) {}

    // The SSID of the active access point of the first Wi-Fi device that
    // has one; nothing when there is none or NetworkManager is absent.
    QCoro::Task<std::optional<QString>> activeSsid();
    // The kinds of the active connections ({none} without any); throws
    // when NetworkManager cannot be asked.
    QCoro::Task<QList<ConnectivityKind>> connectivity();

    QDBusConnection &bus() { return bus_; }

private:
    QCoro::Task<QVariant> property(QString path, QString interface, QString name);

    QDBusConnection bus_;
};

// The native half of "wifi_ssid" on Linux: the name from NetworkManager;
// reading it needs no permission (answers 0).
class WifiSsidHost {
public:
    explicit WifiSsidHost(std::shared_ptr<NetworkManagerClient> client = {});
    ~WifiSsidHost();

private:
    std::shared_ptr<NetworkManagerClient> client_;
};

// Reports of the machine's connectivity kinds: one at start and one
// whenever NetworkManager's active connections change. Without
// NetworkManager a single report {other}.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityMonitor(std::shared_ptr<NetworkManagerClient> client = {}, QObject *parent = nullptr);
    ~ConnectivityMonitor() override;

    void start();

Q_SIGNALS:
    void changed(const QList<veltrin::ConnectivityKind> &kinds);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QCoro::Task<void> report();

    std::shared_ptr<NetworkManagerClient> client_;
    std::shared_ptr<quint64> serial_ = std::make_shared<quint64>(0);
};

} // namespace veltrin
