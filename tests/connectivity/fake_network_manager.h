/*
 * Answers D-Bus calls from two tables in memory, the device list and a hash of properties. A test
 * fills them, then calls publish(); each Get is looked up when it arrives, so a later set() shows
 * in the next answer. set() sends no signal, so a listener hears of a change only through
 * announceActiveConnections().
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>

namespace veltrin::test {

// NetworkManager as far as the application asks it: GetDevices, and the
// properties of devices, access points and active connections.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    explicit FakeNetworkManager(QDBusConnection connection) : connection_(std::move(connection)) {}

    bool publish() {
        // SubPath sends calls for any path below /org/freedesktop to handleMessage(), so devices
        // need no objects of their own. The service name comes last, when the paths already
        // answer.
        return connection_.registerVirtualObject(QStringLiteral("/org/freedesktop"), this, QDBusConnection::SubPath) &&
               connection_.registerService(QStringLiteral("org.freedesktop.NetworkManager"));
    }

    void set(const QString &path, const QString &interface, const QString &name, const QVariant &value) {
        // handleMessage() builds the same path|interface|name key, so both must change together.
        properties.insert(path + QLatin1Char('|') + interface + QLatin1Char('|') + name, value);
    }

    void announceActiveConnections() {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The value sent is an empty list, not the table's; a listener gets the real one by asking
        // with Get.
        signal << QStringLiteral("org.freedesktop.NetworkManager")
               << QVariantMap{{QStringLiteral("ActiveConnections"), QVariant::fromValue(QStringList())}}
               << QStringList();
        connection_.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == QStringLiteral("GetDevices")) {
            connection.send(message.createReply(QVariant::fromValue(devices)));
            return true;
        }
        if (message.member() == QStringLiteral("Get") && message.arguments().size() == 2) {
            const QString key = message.path() + QLatin1Char('|') + message.arguments()[0].toString() +
                                QLatin1Char('|') + message.arguments()[1].toString();
            if (!properties.contains(key)) {
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), key));
                return true;
            }
            // Get must reply with a D-Bus variant, hence the QDBusVariant wrapper.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(key)))));
            return true;
        }
        // Returning false lets QtDBus send the error reply itself.
        return false;
    }

    QList<QDBusObjectPath> devices;
    QHash<QString, QVariant> properties;

private:
    QDBusConnection connection_;
};

} // namespace veltrin::test
