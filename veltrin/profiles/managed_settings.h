#pragma once

// Settings a profile may set for the user ("managed"): core options from
// the profile's own configuration file ("clash." keys), appearance options
// from its "orbelith-view" header ("view." keys) and application switches
// from its "orbelith-settings" and "orbelith-special" headers ("app." keys).
// A managed key the user has not taken over (AppSettingProps.ownedSettings)
// is locked to the profile's value; an owned one keeps the user's value.
// Keys compare exactly (case-sensitive).

#include "veltrin/config/patch_clash_config.h"
#include "veltrin/records/record.h"

#include <utility>

namespace veltrin {

class ViewRequest;

using SettingKeys = OrderedSet<QString>;

// "clash." + option key: the core keys, in the order the profile-settings
// synchronisation walks them.
inline constexpr QLatin1StringView kClashKeyPrefix{"clash."};
// The 32 option keys of the profile's configuration that stand for a
// setting ("tun." sub-keys for the TUN section).
const QStringList &managedClashOptionKeys();

// The appearance keys, in the order managedViewKeysOf adds them.
namespace viewkeys {
inline constexpr QLatin1StringView proxiesType{"view.proxies.type"};
inline constexpr QLatin1StringView proxiesSort{"view.proxies.sort"};
inline constexpr QLatin1StringView proxiesLayout{"view.proxies.layout"};
inline constexpr QLatin1StringView proxiesIcon{"view.proxies.icon"};
inline constexpr QLatin1StringView proxiesCard{"view.proxies.card"};
inline constexpr QLatin1StringView proxiesHideTimeout{"view.proxies.hidetimeout"};
inline constexpr QLatin1StringView appTheme{"view.app.theme"};
inline constexpr QLatin1StringView appNavbar{"view.app.navbar"};
inline constexpr QLatin1StringView appTabs{"view.app.tabs"};
inline constexpr QLatin1StringView appGlass{"view.app.glass"};
inline constexpr QLatin1StringView appColor{"view.app.color"};
inline constexpr QLatin1StringView appBlack{"view.app.black"};
} // namespace viewkeys

// The application keys.
namespace appkeys {
inline constexpr QLatin1StringView minimizeOnExit{"app.minimizeOnExit"};
inline constexpr QLatin1StringView autoLaunch{"app.autoLaunch"};
inline constexpr QLatin1StringView silentLaunch{"app.silentLaunch"};
inline constexpr QLatin1StringView autoRun{"app.autoRun"};
inline constexpr QLatin1StringView autoCheckUpdate{"app.autoCheckUpdate"};
inline constexpr QLatin1StringView openLogs{"app.openLogs"};
inline constexpr QLatin1StringView closeConnections{"app.closeConnections"};
// Set true by the special word "hideip".
inline constexpr QLatin1StringView hideIp{"app.hideIp"};
// Set false by the special word "novibrate".
inline constexpr QLatin1StringView vibration{"app.vibration"};
// Never managed; owned once the user saves a dashboard layout of their own.
inline constexpr QLatin1StringView dashboardWidgets{"app.dashboardWidgets"};
} // namespace appkeys

// The words of the "orbelith-settings" header and the switch each stands
// for, "minimize" first, "closeconnections" last. All seven are managed
// while the header is present: a listed word switches its setting on, an
// unlisted one off.
const QList<std::pair<QString, QString>> &appSwitchWordKeys();

// The core keys a profile manages: "clash." + each item of `present` that
// is one of the 32 option keys, in first-occurrence order.
SettingKeys managedClashKeysOf(const QStringList &present);

// The appearance keys a view request manages; "view.app.color" once for a
// primary colour, a colour style or both. No request: the empty set.
SettingKeys managedViewKeysOf(const std::optional<ViewRequest> &request);

// The managed keys a write of one field touches: `cell` a settings cell as
// views name it ("patchClashConfig", "appSetting", "themeSetting", …) and
// `path` a dotted field path of its value ("tun.enable"). A key counts when
// it stands for that field or a field above it ("geoXUrl.mmdb" is
// "clash.geox-url"), or for a field below it (writing the whole "tun"
// touches every TUN key). Empty where no key stands for the field.
QStringList managedKeysOfField(const QString &cell, const QString &path);

// `synced` with the setting behind each given core key taken from `current`
// ("clash.interface-name" takes the name and its mode, "clash.geox-url" the
// whole map, each "clash.tun." key one TUN field, so several accumulate).
// Other keys change nothing; the DNS and TUN override sections, the hosts
// and the TUN package lists always stay those of `synced`.
PatchClashConfig keepOwnedSettings(const PatchClashConfig &current, const PatchClashConfig &synced,
                                   const SettingKeys &keys);

} // namespace veltrin
