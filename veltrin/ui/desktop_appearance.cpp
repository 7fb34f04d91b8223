/*
 * Keeps the latest answers for three desktop settings and emits changed() when one of them takes a
 * different value. The constructor subscribes to the portal's change signal and then starts one
 * asynchronous read per setting. Replies and later signals both end in take(), which unwraps,
 * checks and stores the value. Until a usable answer arrives the stored optionals are empty, and
 * textScale() returns 1.
 */
#include "veltrin/ui/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace veltrin {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kTextScaleKey = QStringLiteral("text-scaling-factor");
const QString kAnimationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants.
QVariant unwrapPortalVariant(QVariant value) {
    // The bound ends the loop however deeply the value is nested. A value that is not a
    // QDBusVariant comes back untouched.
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
    // Subscribing before the reads means a change made while they are in flight is still
    // delivered. The SLOT() text must match the declared slot's signature, because it is looked up
    // at run time.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(kAppearanceGroup, kColorSchemeKey);
    read(kInterfaceGroup, kTextScaleKey);
    read(kInterfaceGroup, kAnimationsKey);
}

void DesktopAppearance::read(const QString &group, const QString &key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    message << group << key;
    // The call does not block; it fails after 2000 ms without a reply. Parenting the watcher to
    // this object ties its lifetime to ours.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
    // The group and key are captured by value because the caller's references may be gone when the
    // reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error or timeout leaves the stored value as it was.
        if (!reply.isError()) {
            take(group, key, reply.value().variant());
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

double DesktopAppearance::textScaleFor(std::optional<double> portalFactor, const QString &platformName) {
    // Writing the test as !(x > 0) also rejects NaN. A factor of 1.25 gives 1 on "xcb" and 1.25 on
    // "wayland".
    if (platformName == QLatin1String("xcb") || !portalFactor || !(*portalFactor > 0)) {
        return 1;
    }
    return *portalFactor;
}

double DesktopAppearance::textScale() const { return textScaleFor(portalTextScale_, QGuiApplication::platformName()); }

void DesktopAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    take(group, key, value.variant());
}

// A value that cannot be used clears its setting instead of keeping the old one. Members are
// assigned before changed() is emitted, so a directly connected listener reads the new state.
void DesktopAppearance::take(const QString &group, const QString &key, const QVariant &value) {
    const QVariant plain = unwrapPortalVariant(value);
    bool ok = false;
    if (group == kInterfaceGroup && key == kTextScaleKey) {
        const double factor = plain.toDouble(&ok);
        const std::optional<double> next = ok && factor > 0 ? std::optional(factor) : std::nullopt;
        if (next != portalTextScale_) {
            portalTextScale_ = next;
            emit changed();
        }
        return;
    }
    if (group == kInterfaceGroup && key == kAnimationsKey) {
        // The exact type is required because toBool() would also make an answer out of numbers and
        // strings.
        const std::optional<bool> next =
            plain.typeId() == QMetaType::Bool ? std::optional(plain.toBool()) : std::nullopt;
        if (next != animationsEnabled_) {
            animationsEnabled_ = next;
            emit changed();
        }
        return;
    }
    // The signal subscription is not filtered by group or key, so unrelated settings arrive here
    // and are dropped.
    if (group != kAppearanceGroup || key != kColorSchemeKey) {
        return;
    }
    const uint number = plain.toUInt(&ok);
    const std::optional<bool> next = ok ? fromPortalValue(number) : std::nullopt;
    if (next != prefersDark_) {
        prefersDark_ = next;
        emit changed();
    }
}

} // namespace veltrin
