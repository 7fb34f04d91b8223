#pragma once

// Small records that derived cells build for one view or manager: each
// holds exactly the slice of state its watcher shows, so the watcher is
// told only of a change it can see. Collections compare by content (lists
// in order, sets and maps regardless of order). Built whole; no JSON form.

#include "veltrin/enum/enums.h"
#include "veltrin/enum/theme_enums.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/records/record.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/viewdata/navigation_item.h"

namespace veltrin {

// The system proxy is set on `port` with the bypass list while `isStart`
// and `systemProxy` both hold, and cleared otherwise.
#define VELTRIN_PROXY_STATE_FIELDS(F, R)                                                                               \
    R(bool, isStart)                                                                                                   \
    R(bool, systemProxy)                                                                                               \
    F(QStringList, bassDomain, {})                                                                                     \
    R(qint64, port)

class ProxyState {
    VELTRIN_RECORD(ProxyState, VELTRIN_PROXY_STATE_FIELDS)
};

// The part of the network settings the proxy state depends on.
#define VELTRIN_SYSTEM_PROXY_SELECTOR_STATE_FIELDS(F, R)                                                               \
    R(bool, systemProxy)                                                                                               \
    F(QStringList, bypassDomain, {})

class SystemProxySelectorState {
    VELTRIN_RECORD(SystemProxySelectorState, VELTRIN_SYSTEM_PROXY_SELECTOR_STATE_FIELDS)
};

#define VELTRIN_PROXIES_TAB_CONTROLLER_STATE_FIELDS(F, R)                                                              \
    F(QStringList, groupNames, {})                                                                                     \
    R(std::optional<QString>, currentGroupName)

class ProxiesTabControllerState {
    VELTRIN_RECORD(ProxiesTabControllerState, VELTRIN_PROXIES_TAB_CONTROLLER_STATE_FIELDS)
};

// One step of the walk from a group to the proxy finally in effect:
// `group` turns true once a non-empty name has been looked up among the
// groups; `testUrl` is that of the last group walked through.
#define VELTRIN_SELECTED_PROXY_STATE_FIELDS(F, R)                                                                      \
    R(QString, proxyName)                                                                                              \
    F(bool, group, false)                                                                                              \
    F(std::optional<QString>, testUrl, std::nullopt)

class SelectedProxyState {
    VELTRIN_RECORD(SelectedProxyState, VELTRIN_SELECTED_PROXY_STATE_FIELDS)
};

#define VELTRIN_NAVIGATION_ITEMS_STATE_FIELDS(F, R) F(QList<NavigationItem>, value, {})

class NavigationItemsState {
    VELTRIN_RECORD(NavigationItemsState, VELTRIN_NAVIGATION_ITEMS_STATE_FIELDS)
};

#define VELTRIN_NAVIGATION_STATE_FIELDS(F, R)                                                                          \
    R(PageLabel, pageLabel)                                                                                            \
    F(QList<NavigationItem>, navigationItems, {})                                                                      \
    R(ViewMode, viewMode)                                                                                              \
    R(std::optional<QString>, locale)                                                                                  \
    R(qint64, currentIndex)

class NavigationState {
    VELTRIN_RECORD(NavigationState, VELTRIN_NAVIGATION_STATE_FIELDS)
};

#define VELTRIN_DASHBOARD_STATE_FIELDS(F, R) F(QList<DashboardWidget>, dashboardWidgets, {})

class DashboardState {
    VELTRIN_RECORD(DashboardState, VELTRIN_DASHBOARD_STATE_FIELDS)
};

#define VELTRIN_MORE_TOOLS_SELECTOR_STATE_FIELDS(F, R) F(QList<NavigationItem>, navigationItems, {})

class MoreToolsSelectorState {
    VELTRIN_RECORD(MoreToolsSelectorState, VELTRIN_MORE_TOOLS_SELECTOR_STATE_FIELDS)
};

#define VELTRIN_THEME_COLORS_SELECTOR_STATE_FIELDS(F, R)                                                               \
    R(std::optional<qint64>, primaryColor)                                                                             \
    F(QList<qint64>, primaryColors, {})                                                                                \
    R(ColorStyle, colorStyle)                                                                                          \
    R(bool, isDefault)

class ThemeColorsSelectorState {
    VELTRIN_RECORD(ThemeColorsSelectorState, VELTRIN_THEME_COLORS_SELECTOR_STATE_FIELDS)
public:
    // `isDefault` only for the default colour, palette and vivid style.
    static ThemeColorsSelectorState of(const ThemeProps &theme);
};

#define VELTRIN_PROFILES_STATE_FIELDS(F, R)                                                                            \
    F(QList<Profile>, profiles, {})                                                                                    \
    R(std::optional<qint64>, currentProfileId)

class ProfilesState {
    VELTRIN_RECORD(ProfilesState, VELTRIN_PROFILES_STATE_FIELDS)
};

// A view wider than this (logical pixels) uses the desktop navigation.
inline constexpr double kMobileViewMaxWidth = 600;

// The items shown in the main navigation of a view this wide.
QList<NavigationItem> navigationItemsForWidth(const QList<NavigationItem> &items, double viewWidth);
// The index of the last item with that label, or 0 when none has it.
qint64 navigationIndexOf(const QList<NavigationItem> &items, PageLabel label);
// The items of the tools page's "more" list: those shown as further tools,
// without the ones the desktop navigation shows unless the view is mobile.
QList<NavigationItem> moreToolsItems(const QList<NavigationItem> &items, ViewMode viewMode);

} // namespace veltrin
