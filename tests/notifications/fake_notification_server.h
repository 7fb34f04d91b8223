/*
 * Plays the notification service on a D-Bus connection that the test supplies, and records what
 * clients send. After publish() has exported the slots and claimed the service name, incoming
 * Notify calls are appended to the received list and answered with an id derived from its length.
 * A test then passes such an id to click(), which sends the signal a desktop sends when the user
 * activates a notification. Setting refuseNotify makes later Notify calls fail instead.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace veltrin::test {

// What a desktop's notification daemon does, as far as the application
// uses it: numbered notifications and click (action) signals.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit FakeNotificationServer(QDBusConnection connection) : connection_(std::move(connection)) {}

    // The object is registered before the name, so a client that sees the name finds the object
    // already there. If the first step fails, the name is not claimed.
    bool publish() {
        return connection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                          QDBusConnection::ExportAllSlots) &&
               connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // The id is not checked against the received list, so a test can send a click for any number.
    void click(uint id, const QString &action = QStringLiteral("default")) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        connection_.send(signal);
    }

    QList<Received> received;
    bool refuseNotify = false;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout,
                const QDBusMessage &message) {
        Q_UNUSED(appIcon);
        Q_UNUSED(hints);
        Q_UNUSED(expireTimeout);
        // A refused call is not recorded, so it does not move the ids on.
        if (refuseNotify) {
            connection_.send(message.createErrorReply(QStringLiteral("org.freedesktop.Notifications.Error"),
                                                      QStringLiteral("refused")));
            return 0;
        }
        received.append({appName, replacesId, summary, body, actions});
        // The size is read after the append: the first notification gets 501, the second 502.
        return 500 + uint(received.size());
    }

private:
    QDBusConnection connection_;
};

} // namespace veltrin::test
