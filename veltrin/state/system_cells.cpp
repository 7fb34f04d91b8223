/*
 * Derives read-only answers from the profile, settings and runtime cells. Plain flags come from
 * the current profile's headers or from a few state values, while two async cells prepare the
 * listener's options: vpnRouteAddressProvider works out the route list, and vpnOptionsProvider
 * waits for it before filling its record. Large settings records are narrowed with select() to the
 * fields used, grouped in small structs that compare by value, so that unrelated edits need not
 * cause a recomputation.
 */
#include "veltrin/state/system_cells.h"

#include "veltrin/config/tun_routes.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

namespace {
// Gives false when there is no current profile. Callers therefore phrase the flag with the
// restriction as the true case, and a missing profile restricts nothing.
template <typename F> bool headerFlag(CellRef ref, F flag) {
    return ref.watch(currentProfileProvider.select(
        [flag](const std::optional<Profile> &p) { return p.has_value() && flag(p->headers()); }));
}

struct RouteLists {
    QStringList routeAddress;
    QStringList routeExcludeAddress;
    bool operator==(const RouteLists &) const = default;
};

struct VpnNetworkInputs {
    bool hasCredentials = false;
    QStringList bypassDomain;
    bool bypassPrivateRoute = false;
    bool operator==(const VpnNetworkInputs &) const = default;
};

struct VpnPatchInputs {
    qint64 mixedPort = 0;
    Tun tun;
    bool operator==(const VpnPatchInputs &) const = default;
};
} // namespace

// Without a known SSID the answer is false. The match is exact and case-sensitive: "Home" on the
// list does not cover "home".
const Cell<bool> suspendProvider = cell<bool>(QStringLiteral("suspend"), [](CellRef ref) {
    const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
    const QStringList excluded = ref.watch(excludeSSIDsProvider);
    return ssid.has_value() && excluded.contains(*ssid);
});

const Cell<bool> isStartProvider = cell<bool>(QStringLiteral("isStart"), [](CellRef ref) {
    return ref.watch(runTimeProvider.select([](const std::optional<qint64> &t) { return t.has_value(); }));
});

const Cell<bool> simpleModeProvider = cell<bool>(QStringLiteral("simpleMode"), [](CellRef ref) {
    // Unlocking the full settings outranks the provider's header, and the profile is not watched
    // in that case.
    if (ref.watch(fullSettingsUnlockedProvider))
        return false;
    return headerFlag(ref, [](const ProviderHeaders &h) { return h.simpleMode(); });
});

const Cell<bool> widgetEditingDeniedProvider = cell<bool>(QStringLiteral("widgetEditingDenied"), [](CellRef ref) {
    return headerFlag(ref, [](const ProviderHeaders &h) { return h.widgetEditingDenied(); });
});

const Cell<bool> androidSecureProvider = cell<bool>(QStringLiteral("androidSecure"), [](CellRef) { return false; });

const Cell<bool> systemProxyAllowedProvider = cell<bool>(QStringLiteral("systemProxyAllowed"), [](CellRef ref) {
    return !headerFlag(ref, [](const ProviderHeaders &h) { return h.onlyTun(); });
});

const Cell<bool> globalModeAllowedProvider = cell<bool>(QStringLiteral("globalModeAllowed"), [](CellRef ref) {
    // The inner negation makes a missing profile allow global mode: headerFlag gives false, so the
    // result is true. A profile whose headers deny it gives true inside and false here.
    return !headerFlag(ref, [](const ProviderHeaders &h) { return !h.globalModeAllowed(); });
});

const Cell<TrayHotKeys> trayHotKeysProvider = cell<TrayHotKeys>(QStringLiteral("trayHotKeys"), [](CellRef ref) {
    const QMap<HotAction, QString> failures = ref.watch(hotKeyFailuresProvider);
    const QList<HotKeyAction> actions = ref.watch(hotKeyActionsProvider);
    return trayHotKeysOf(actions, failures.keys());
});

const CellFamily<HotAction, Cell<HotKeyAction>> getHotKeyActionProvider =
    cellFamily<HotKeyAction, HotAction>(QStringLiteral("getHotKeyAction"), [](CellRef ref, const HotAction &action) {
        return ref.watch(hotKeyActionsProvider.select([action](const QList<HotKeyAction> &actions) {
            for (const HotKeyAction &entry : actions) {
                if (entry.action() == action)
                    return entry;
            }
            // An action without an entry still gets a record that carries the action, so callers
            // have no absent case to handle.
            return HotKeyAction({.action = action});
        }));
    });

const AsyncCell<QStringList> vpnRouteAddressProvider = asyncCell<QStringList>(
    QStringLiteral("vpnRouteAddress"),
    [](CellRef ref) -> QCoro::Task<QStringList> {
        // Just the two lists are selected, so a new MTU reaches vpnOptionsProvider without
        // repeating the route computation.
        const RouteLists routes = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) {
            return RouteLists{p.tun().routeAddress(), p.tun().routeExcludeAddress()};
        }));
        const bool bypassPrivateRoute =
            ref.watch(networkSettingProvider.select([](const NetworkProps &n) { return n.bypassPrivateRoute(); }));
        // The lists go into a default Tun because the other TUN settings are not watched here.
        const Tun tun =
            Tun().copyWith({.routeAddress = routes.routeAddress, .routeExcludeAddress = routes.routeExcludeAddress});
        auto pendingVpnRouteAddress = vpnRouteAddress(tun, bypassPrivateRoute);
        co_return co_await pendingVpnRouteAddress;
    },
    {.keepAlive = true, .retry = noRetry()});

const AsyncCell<VpnOptions> vpnOptionsProvider = asyncCell<VpnOptions>(
    QStringLiteral("vpnOptions"),
    [](CellRef ref) -> QCoro::Task<VpnOptions> {
        // Credentials are reduced to whether there are any: a changed password leaves this input
        // equal, while adding the first entry turns the system proxy off.
        const VpnNetworkInputs network = ref.watch(networkSettingProvider.select([](const NetworkProps &n) {
            return VpnNetworkInputs{!n.authentication().credentials().isEmpty(), n.bypassDomain(),
                                    n.bypassPrivateRoute()};
        }));
        const VpnPatchInputs patch = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) {
            return VpnPatchInputs{p.mixedPort(), p.tun()};
        }));
        const VpnProps vpn = ref.watch(vpnSettingProvider);
        const bool safeMode = ref.watch(safeModeProvider);
        const bool androidSecure = ref.watch(androidSecureProvider);
        // Only consulted when everything else allows the system proxy.
        const bool systemProxy = vpn.systemProxy() && !network.hasCredentials && !safeMode && !androidSecure &&
                                 ref.watch(systemProxyAllowedProvider);
        // The other inputs are read before this wait, so the record joins values from before the
        // suspension with routes that arrive after it.
        auto pendingWatchFuture = ref.watchFuture(vpnRouteAddressProvider);
        const QStringList routes = co_await pendingWatchFuture;
        // Safe mode clears enable as well as systemProxy. The package lists come from the TUN
        // settings and join the access control here, and excludesAllRoutes is judged on the
        // computed routes, not the configured ones.
        co_return VpnOptions({
            .enable = vpn.enable() && !safeMode,
            .port = patch.mixedPort,
            .ipv6 = vpn.ipv6(),
            .dnsHijacking = vpn.dnsHijacking(),
            .accessControlProps =
                vpn.accessControlProps().withPackages(patch.tun.excludePackage(), patch.tun.includePackage()),
            .allowBypass = vpn.allowBypass(),
            .systemProxy = systemProxy,
            .bypassDomain = network.bypassDomain,
            .stack = enumName(patch.tun.stack()),
            .routeAddress = routes,
            .excludesAllRoutes = patch.tun.excludesEveryRoute(routes, network.bypassPrivateRoute),
            .mtu = patch.tun.mtu(),
            .congestionController = patch.tun.congestionController(),
        });
    },
    {.keepAlive = true, .retry = noRetry()});

} // namespace veltrin
