/*
 * Reads the Wi-Fi name and the kinds of active network from NetworkManager over D-Bus.
 * WifiSsidManager asks through the "wifi_ssid" channel, and WifiSsidHost answers there with the
 * help of a NetworkManagerClient. ConnectivityMonitor uses such a client directly: it reads once
 * at start() and again when NetworkManager announces a change, then emits the result. The client's
 * calls are asynchronous and bounded by a timeout, and objects may vanish between two of them, so
 * its loops skip an entry that fails instead of giving up.
 */
#include "plugins/wifi_ssid/wifi_ssid.h"

#include "veltrin/common/logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(WifiSsidPermission)
VELTRIN_ENUM_TABLE(ConnectivityKind)

namespace {

const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint kWifiDeviceType = 2;
// The longest network name that the 802.11 standard allows, in bytes and not in characters.
constexpr int kMaxSsidBytes = 32;

MethodChannel &ssidChannel() { return MethodChannel::named(QStringLiteral("wifi_ssid")); }

// QtDBus hands over an array of object paths undecoded, as a QDBusArgument that has to be streamed
// out. A value already decoded is taken directly, and one of another type gives an empty list.
QList<QDBusObjectPath> objectPaths(const QVariant &value) {
    if (value.canConvert<QDBusArgument>()) {
        QList<QDBusObjectPath> paths;
        value.value<QDBusArgument>() >> paths;
        return paths;
    }
    return value.value<QList<QDBusObjectPath>>();
}

// Compares with NetworkManager's own connection type names, exactly and with regard to case. A
// type not listed, such as "bridge", counts as other.
ConnectivityKind kindOfConnectionType(const QString &type) {
    if (type == QStringLiteral("802-11-wireless"))
        return ConnectivityKind::wifi;
    if (type == QStringLiteral("802-3-ethernet"))
        return ConnectivityKind::ethernet;
    if (type == QStringLiteral("gsm") || type == QStringLiteral("cdma"))
        return ConnectivityKind::mobile;
    if (type == QStringLiteral("vpn") || type == QStringLiteral("wireguard"))
        return ConnectivityKind::vpn;
    if (type == QStringLiteral("bluetooth"))
        return ConnectivityKind::bluetooth;
    return ConnectivityKind::other;
}

QString replyError(const QDBusMessage &reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

WifiSsidPermission decodeWifiSsidPermission(const QVariant &answer) {
    if (!answer.isValid() || answer.isNull())
        return WifiSsidPermission::denied;
    bool ok = false;
    const qlonglong code = answer.toLongLong(&ok);
    // toLongLong() also converts booleans and text: false would become 0 and so read as granted.
    // Only true integer types may reach the switch; the rest, and codes such as 3, end in the
    // exception.
    const bool integral = answer.typeId() == QMetaType::Int || answer.typeId() == QMetaType::LongLong ||
                          answer.typeId() == QMetaType::UInt || answer.typeId() == QMetaType::ULongLong;
    if (integral && ok) {
        switch (code) {
        case 0:
            return WifiSsidPermission::granted;
        case 1:
            return WifiSsidPermission::denied;
        case 2:
            return WifiSsidPermission::permanentlyDenied;
        default:
            break;
        }
    }
    throw PlatformException(QStringLiteral("INVALID_PERMISSION_STATE"),
                            QStringLiteral("Native wifi_ssid returned an invalid permission state."), answer);
}

WifiSsidManager &WifiSsidManager::instance() {
    static WifiSsidManager manager;
    return manager;
}

QCoro::Task<std::optional<QString>> WifiSsidManager::getSsid() {
    QCoro::Task<QVariant> asked = ssidChannel().invokeMethod(QStringLiteral("getSsid"));
    const QVariant answer = co_await asked;
    // A null answer means that the name is unknown, which is kept apart from an empty text.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() {
    QCoro::Task<QVariant> asked = ssidChannel().invokeMethod(QStringLiteral("checkPermission"));
    const QVariant answer = co_await asked;
    co_return decodeWifiSsidPermission(answer);
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() {
    QCoro::Task<QVariant> asked = ssidChannel().invokeMethod(QStringLiteral("requestPermission"));
    const QVariant answer = co_await asked;
    co_return decodeWifiSsidPermission(answer);
}

// ---- NetworkManager

QCoro::Task<QVariant> NetworkManagerClient::property(QString path, QString interface, QString name) {
    // Calls the standard Get of the Properties interface. The parameters are taken by value so
    // that they live in the coroutine while it waits for the reply.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kNmService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    QDBusPendingCall pending = bus_.asyncCall(get, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // An error reply, which is also what a timeout produces, becomes an exception; callers decide
    // whether it ends the whole read or just skips one object.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error(replyError(reply).toStdString());
    // Get wraps its result in a D-Bus variant, so the value is unwrapped twice: from the argument
    // and from the QDBusVariant.
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QCoro::Task<std::optional<QString>> NetworkManagerClient::activeSsid() {
    if (!bus_.isConnected())
        co_return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(kNmService, kNmPath, kNmInterface, QStringLiteral("GetDevices"));
    QDBusPendingCall pending = bus_.asyncCall(ask, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt; // no NetworkManager: the name is unknown
    // Bounds the number of round trips, as each device costs up to three calls in a row.
    const QList<QDBusObjectPath> devices = objectPaths(reply.arguments().constFirst()).mid(0, kMaxDevices);
    for (const QDBusObjectPath &device : devices) {
        try {
            QCoro::Task<QVariant> typeAsked = property(
                device.path(), QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("DeviceType"));
            // Asked first because only Wi-Fi devices have the Wireless interface; on others the
            // next call would fail.
            if ((co_await typeAsked).toUInt() != kWifiDeviceType)
                continue;
            QCoro::Task<QVariant> apAsked =
                property(device.path(), QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                         QStringLiteral("ActiveAccessPoint"));
            const QString accessPoint = (co_await apAsked).value<QDBusObjectPath>().path();
            // D-Bus has no null object path, so NetworkManager gives "/" when the device is not
            // connected to an access point.
            if (accessPoint.isEmpty() || accessPoint == QStringLiteral("/"))
                continue;
            QCoro::Task<QVariant> ssidAsked = property(
                accessPoint, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid"));
            const QByteArray ssid = (co_await ssidAsked).toByteArray();
            // A hidden network may report an empty name. The limit is checked on the raw bytes,
            // before decoding: 20 two-byte letters are 40 bytes and are refused.
            if (ssid.isEmpty() || ssid.size() > kMaxSsidBytes)
                continue;
            // The first device with a usable name wins. The bytes need not be UTF-8; invalid
            // sequences turn into replacement characters.
            co_return QString::fromUtf8(ssid);
        } catch (const std::exception &) {
            // A device that vanished between the calls: try the next one.
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QList<ConnectivityKind>> NetworkManagerClient::connectivity() {
    // Throws where activeSsid() would return nothing, because an empty result has a meaning of its
    // own here: no active connection. report() turns the exception into other.
    if (!bus_.isConnected())
        throw std::runtime_error("no D-Bus system bus");
    QCoro::Task<QVariant> asked = property(kNmPath, kNmInterface, QStringLiteral("ActiveConnections"));
    const QList<QDBusObjectPath> active = objectPaths(co_await asked).mid(0, kMaxActiveConnections);
    QList<ConnectivityKind> kinds;
    for (const QDBusObjectPath &connection : active) {
        try {
            QCoro::Task<QVariant> typeAsked =
                property(connection.path(), QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"),
                         QStringLiteral("Type"));
            const ConnectivityKind kind = kindOfConnectionType((co_await typeAsked).toString());
            // Each kind is kept once, at its first place: ethernet, vpn and ethernet give ethernet
            // and vpn.
            if (!kinds.contains(kind))
                kinds.append(kind);
        } catch (const std::exception &) {
            // A connection that went away meanwhile.
        }
    }
    // The list is never returned empty; none stands alone in it, also when each connection went
    // away before its type was read.
    if (kinds.isEmpty())
        kinds.append(ConnectivityKind::none);
    co_return kinds;
}

WifiSsidHost::WifiSsidHost(std::shared_ptr<NetworkManagerClient> client) : client_(std::move(client)) {
    if (!client_)
        client_ = std::make_shared<NetworkManagerClient>();
    std::shared_ptr<NetworkManagerClient> held = client_;
    // The handler shares ownership of the client and does not capture the host. It is itself a
    // coroutine whose captures live in the closure and not in the coroutine's frame, so held is
    // used only before the co_await.
    ssidChannel().setNativeHandler([held](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QStringLiteral("getSsid")) {
            QCoro::Task<std::optional<QString>> reading = held->activeSsid();
            const std::optional<QString> ssid = co_await reading;
            co_return ssid ? QVariant(*ssid) : QVariant();
        }
        // decodeWifiSsidPermission() reads this 0 as granted.
        if (call.method == QStringLiteral("checkPermission") || call.method == QStringLiteral("requestPermission"))
            co_return QVariant(0); // NetworkManager tells the name without a permission
        throw MethodNotImplemented(call.method);
    });
}

WifiSsidHost::~WifiSsidHost() { ssidChannel().setNativeHandler({}); }

ConnectivityMonitor::ConnectivityMonitor(std::shared_ptr<NetworkManagerClient> client, QObject *parent)
    : QObject(parent), client_(std::move(client)) {
    if (!client_)
        client_ = std::make_shared<NetworkManagerClient>();
}

void ConnectivityMonitor::start() {
    // Subscribed before the first read, so a change that falls between the two still triggers a
    // report. The text-based SLOT() has to match the declared slot's signature, as a mismatch
    // shows only at run time.
    client_->bus().connect(kNmService, kNmPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // The task is dropped because the result arrives through the changed signal.
    QCoro::Task<void> first = report();
    Q_UNUSED(first);
}

// The signal covers each interface of the object, so others are filtered out. The new values in it
// are not used: either property merely triggers a full read, which also looks up the connection
// types.
void ConnectivityMonitor::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &invalidated) {
    Q_UNUSED(invalidated);
    if (interface == kNmInterface && (changed.contains(QStringLiteral("ActiveConnections")) ||
                                      changed.contains(QStringLiteral("PrimaryConnection")))) {
        QCoro::Task<void> again = report();
        Q_UNUSED(again);
    }
}

// report() keeps its own share of the counter, so it can still compare after the monitor is gone;
// the reset makes the number it holds differ.
ConnectivityMonitor::~ConnectivityMonitor() {
    // A read still running publishes nothing.
    *serial_ = 0;
}

// Reads may overlap, and only the latest may publish. If reports 4 and 5 are both waiting and 4
// finishes last, it finds the counter at 5 and emits nothing, so an old state cannot replace a
// newer one.
QCoro::Task<void> ConnectivityMonitor::report() {
    const std::shared_ptr<quint64> current = serial_;
    const quint64 serial = ++*current;
    QList<ConnectivityKind> kinds;
    try {
        QCoro::Task<QList<ConnectivityKind>> reading = client_->connectivity();
        kinds = co_await reading;
    } catch (const std::exception &) {
        // Without NetworkManager the kind of network is unknown.
        kinds = {ConnectivityKind::other};
    }
    // Up to this check, the code after the await touches locals only, since the monitor may have
    // been destroyed meanwhile; a match shows that it still exists.
    if (serial == *current)
        Q_EMIT changed(kinds);
}

} // namespace veltrin
