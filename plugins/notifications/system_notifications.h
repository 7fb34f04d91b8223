#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The platform's notification service.
class NotificationService {
public:
    using TapHandler = std::function<void(const QString &payload)>;
    virtual ~NotificationService() = default;
    // True when the service accepted the initialisation; may throw.
    virtual QCoro::Task<bool> initialize(QString appName, TapHandler onTap) = 0;
    // Hands one notification to the service; throws on failure.
    virtual QCoro::Task<void> show(int id, QString title, QString body, QString payload) = 0;
};

// org.freedesktop.Notifications over D-Bus: Notify with the "default"
// action (the click), ActionInvoked reports the click with the payload of
// that notification, NotificationClosed forgets it.
class FreedesktopNotifications : public QObject, public NotificationService {
    Q_OBJECT
public:
    // Payloads of at most this many open notifications are kept.
    static constexpr int kMaxPendingPayloads = 64;
    static constexpr int kCallTimeoutMs = 5000;

    explicit FreedesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus());

    QCoro::Task<bool> initialize(QString appName, TapHandler onTap) override;
    QCoro::Task<void> show(int id, QString title, QString body, QString payload) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    QDBusConnection connection_;
    QString appName_;
    TapHandler onTap_;
    QHash<uint, QString> payloads_;
    QList<uint> order_;
};

// Shows desktop notifications and opens a clicked notification's link.
// Callers fall back to an in-application dialog when show gives false.
class SystemNotifications {
public:
    using LinkOpener = std::function<void(const QUrl &)>;

    explicit SystemNotifications(std::shared_ptr<NotificationService> service = {}, LinkOpener opener = {});

    // True when handed to the service; false when unavailable or failing.
    QCoro::Task<bool> show(QString body, std::optional<QString> title = std::nullopt,
                           std::optional<QString> payload = std::nullopt);

    std::optional<bool> ready() const { return ready_; }
    int nextId() const { return nextId_; }

private:
    QCoro::Task<bool> prepare();
    void onTap(const QString &payload);

    std::shared_ptr<NotificationService> service_;
    LinkOpener opener_;
    std::optional<bool> ready_;
    int nextId_ = 0;
};

// The process-wide instance, created on first use.
SystemNotifications &systemNotifications();

// http and https links with a host; nothing else is opened from a
// notification.
bool isOpenableNotificationLink(const QUrl &url);

} // namespace veltrin
