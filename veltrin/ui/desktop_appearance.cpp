#include "veltrin/ui/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace veltrin {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
QVariant unwrapPortalVariant(QVariant value) {
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}
} // namespace

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) {
            take(reply.value().variant());
        }
    });
}

std::optional<bool> DesktopAppearance::fromPortalValue(uint value) {
    if (value == 1) {
        return true;
    }
    if (value == 2) {
        return false;
    }
    return std::nullopt;
}

void DesktopAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group == kAppearanceGroup && key == kColorSchemeKey) {
        take(value.variant());
    }
}

void DesktopAppearance::take(const QVariant &value) {
    const QVariant plain = unwrapPortalVariant(value);
    bool ok = false;
    const uint number = plain.toUInt(&ok);
    const std::optional<bool> next = ok ? fromPortalValue(number) : std::nullopt;
    if (next != prefersDark_) {
        prefersDark_ = next;
        emit changed();
    }
}

} // namespace veltrin
