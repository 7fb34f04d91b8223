#pragma once

// The panel headers of a subscription condensed for the settings: which
// settings the provider presets (view, dashboard cards, start-up switches,
// forced flags, taken-away features), the marker that tells whether a
// profile's headers changed since they were last applied, and the header
// backup, where the user's own value of an overridden setting waits: its
// keys, which of them belong to a setting the user takes over, and the
// codecs of the values kept there.

#include "veltrin/common/enum_support.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/settings/app_settings.h"

#include <QSet>
#include <functional>

namespace veltrin {

// Not persisted: worked out from the profile whenever it is needed.
struct ProfileHeaderSettings {
    bool globalModeAllowed = true;
    bool hideIp = false;
    bool noVibration = false;
    std::optional<QSet<QString>> switches;
    bool systemProxyAllowed = true;
    std::optional<ViewRequest> view;
    std::optional<QList<DashboardWidget>> widgets;
    bool widgetsDenied = false;
    bool operator==(const ProfileHeaderSettings &) const = default;
};

// The defaults for no profile or a profile without kept headers.
ProfileHeaderSettings profileHeaderSettingsOf(const std::optional<Profile> &profile);

// "<id>@<last update in whole seconds since the epoch, or null>#<digest of
// the kept headers>"; nothing for no profile.
std::optional<QString> profileHeadersUpdateOf(const std::optional<Profile> &profile);

// Lower-case hexadecimal MD5 of the compact JSON array of [name, value]
// pairs sorted by name: independent of the order the headers arrived in.
QString headersDigest(const OrderedMap<QString> &headers);

// The backup keys of the settings.
namespace backupkeys {
inline constexpr QLatin1StringView proxiesType{"proxies.type"};
inline constexpr QLatin1StringView proxiesSort{"proxies.sort"};
inline constexpr QLatin1StringView proxiesLayout{"proxies.layout"};
inline constexpr QLatin1StringView proxiesIcon{"proxies.icon"};
inline constexpr QLatin1StringView proxiesCard{"proxies.card"};
inline constexpr QLatin1StringView proxiesHideTimeout{"proxies.hidetimeout"};
inline constexpr QLatin1StringView themeMode{"theme.mode"};
inline constexpr QLatin1StringView themeGlass{"theme.glass"};
inline constexpr QLatin1StringView themeColor{"theme.color"};
inline constexpr QLatin1StringView themeSwatches{"theme.swatches"};
inline constexpr QLatin1StringView themeStyle{"theme.style"};
inline constexpr QLatin1StringView themeBlack{"theme.black"};
inline constexpr QLatin1StringView appNavbar{"app.navbar"};
inline constexpr QLatin1StringView appTabs{"app.tabs"};
inline constexpr QLatin1StringView appWidgets{"app.widgets"};
inline constexpr QLatin1StringView appWidgetsForced{"app.widgets.forced"};
inline constexpr QLatin1StringView noGlobal{"special.noglobal"};
inline constexpr QLatin1StringView onlyTunSystem{"special.onlytun.system"};
inline constexpr QLatin1StringView onlyTunVpn{"special.onlytun.vpn"};
// "switch." + switch word; "special." + owned key for the forced flags.
inline constexpr QLatin1StringView switchPrefix{"switch."};
inline constexpr QLatin1StringView specialPrefix{"special."};
} // namespace backupkeys

// The backup keys that belong to an owned key (see managed_settings.h);
// empty for a key outside the tables.
QSet<QString> backupFieldsOf(const QString &ownedKey);
// `backup` without the entries of `ownedKey`: once the user saves their own
// value, a later change of the headers cannot put an older one back.
OrderedMap<Json> headerBackupWithout(const OrderedMap<Json> &backup, const QString &ownedKey);

// How a setting's value is kept in the backup. decode gives nothing for a
// stored value that is not a valid T (the entry is then dropped).
template <typename T> struct BackupCodec {
    std::function<Json(const T &)> encode;
    std::function<std::optional<T>(const Json &)> decode;
};

// An enumeration by value name.
template <Enumeration E> BackupCodec<E> enumBackupCodec() {
    return {[](const E &value) { return Json(enumName(value).toStdString()); },
            [](const Json &stored) -> std::optional<E> {
                if (!stored.is_string())
                    return std::nullopt;
                return enumFromName<E>(QString::fromStdString(stored.get<std::string>()));
            }};
}
BackupCodec<bool> boolBackupCodec();
// A primary colour (ARGB) or none, which is stored as null.
BackupCodec<std::optional<qint64>> colorBackupCodec();

// The dashboard's card list with whether it was chosen, stored as
// {"cards": [names], "chosen": boolean}; unknown card names are dropped.
struct DashboardCards {
    QList<DashboardWidget> cards;
    bool chosen = false;
    bool operator==(const DashboardCards &) const = default;
};
BackupCodec<DashboardCards> cardsBackupCodec();

} // namespace veltrin
