/*
 * Shows desktop notifications over the D-Bus session bus and opens a web link when one is clicked.
 * The upper class prepares the service once, then passes each notification on and turns failures
 * into a logged warning and false. The D-Bus class remembers payloads under the ids the server
 * assigns, so that a later click signal can be matched to its link. A click travels back through
 * the tap handler, which checks the link before opening it.
 */
#include "plugins/notifications/system_notifications.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDesktopServices>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

namespace veltrin {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString dbusErrorText(const QDBusMessage &reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

bool isOpenableNotificationLink(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection connection) : connection_(std::move(connection)) {}

QCoro::Task<bool> FreedesktopNotifications::initialize(QString appName, TapHandler onTap) {
    appName_ = std::move(appName);
    onTap_ = std::move(onTap);
    if (!connection_.isConnected())
        throw std::runtime_error("no D-Bus session bus");
    // The capabilities themselves are not used; any normal reply shows that a notification server
    // answers. Signals are connected only after that, so a failed attempt leaves no subscriptions
    // behind.
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    QDBusPendingCall pending = connection_.asyncCall(ask, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(dbusErrorText(reply).toStdString());
    connection_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
    co_return true;
}

QCoro::Task<void> FreedesktopNotifications::show(int id, QString title, QString body, QString payload) {
    Q_UNUSED(id); // the server numbers its notifications itself
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The "default" action is what a click on the notification invokes.
    const QStringList actions{QStringLiteral("default"), QString()};
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the server.
    notify << appName_ << uint(0) << QString() << title << body << actions << QVariantMap() << int(-1);
    QDBusPendingCall pending = connection_.asyncCall(notify, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error(dbusErrorText(reply).toStdString());
    const uint serverId = reply.arguments().constFirst().toUInt();
    // Notifications without a payload are not recorded, so a click on one looks up an empty
    // string. For the others, order_ lists ids from oldest to newest and must hold the same ids as
    // payloads_. Removing the id before appending keeps it there once, as the newest, if the
    // server reuses a number. With a limit of 2, ids 5, 6 and 7 would leave 6 and 7.
    if (!payload.isEmpty()) {
        payloads_.insert(serverId, payload);
        order_.removeOne(serverId);
        order_.append(serverId);
        while (order_.size() > kMaxPendingPayloads)
            payloads_.remove(order_.takeFirst());
    }
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey) {
    if (actionKey != QStringLiteral("default"))
        return;
    // An id without a stored payload yields an empty string, which the tap handler of
    // SystemNotifications ignores. The entry stays until the close signal or the size limit
    // removes it.
    const QString payload = payloads_.value(serverId);
    if (onTap_)
        onTap_(payload);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint reason) {
    Q_UNUSED(reason);
    // Both containers are cleared together, or a stale id in order_ would count towards the limit.
    payloads_.remove(serverId);
    order_.removeOne(serverId);
}

SystemNotifications::SystemNotifications(std::shared_ptr<NotificationService> service, LinkOpener opener)
    : service_(std::move(service)), opener_(std::move(opener)) {
    if (!service_)
        service_ = std::make_shared<FreedesktopNotifications>();
    if (!opener_)
        opener_ = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

// The first outcome is kept in ready_, false included, so after a failed start later calls return
// false at once without asking the bus again.
QCoro::Task<bool> SystemNotifications::prepare() {
    if (ready_)
        co_return *ready_;
    try {
        // The handler captures this, so the object must stay in place for as long as the service
        // can report taps.
        QCoro::Task<bool> initialising = service_->initialize(appSystemName(), [this](const QString &p) { onTap(p); });
        ready_ = co_await initialising;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("system notifications unavailable: ") + compactError(error),
                          LogLevel::warning);
        ready_ = false;
    }
    co_return *ready_;
}

QCoro::Task<bool> SystemNotifications::show(QString body, std::optional<QString> title,
                                            std::optional<QString> payload) {
    QCoro::Task<bool> preparing = prepare();
    if (!(co_await preparing))
        co_return false;
    // A number is taken only once the service is ready, and it stays used even if showing then
    // fails.
    const int id = nextId_++;
    try {
        QCoro::Task<void> shown = service_->show(id, title.value_or(QString()), body, payload.value_or(QString()));
        co_await shown;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("system notification failed: ") + compactError(error), LogLevel::warning);
        co_return false;
    }
    co_return true;
}

void SystemNotifications::onTap(const QString &payload) {
    if (payload.isEmpty())
        return;
    const QUrl url(payload);
    if (!isOpenableNotificationLink(url)) {
        commonPrint().log(QStringLiteral("notification link not opened: only http and https links are"),
                          LogLevel::warning);
        return;
    }
    opener_(url);
}

SystemNotifications &systemNotifications() {
    static SystemNotifications notifications;
    return notifications;
}

} // namespace veltrin
