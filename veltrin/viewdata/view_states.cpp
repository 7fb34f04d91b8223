/*
 * Expands the small view records and holds the rules that choose navigation items. The item
 * functions are pure filters or searches that keep the input order. An index from
 * navigationIndexOf refers to the exact list passed in, so a label should be looked up in the
 * already filtered list if the index is to select from that one.
 */
#include "veltrin/viewdata/view_states.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProxyState, VELTRIN_PROXY_STATE_FIELDS)
VELTRIN_RECORD_IMPL(SystemProxySelectorState, VELTRIN_SYSTEM_PROXY_SELECTOR_STATE_FIELDS)
VELTRIN_RECORD_IMPL(ProxiesTabControllerState, VELTRIN_PROXIES_TAB_CONTROLLER_STATE_FIELDS)
VELTRIN_RECORD_IMPL(SelectedProxyState, VELTRIN_SELECTED_PROXY_STATE_FIELDS)
VELTRIN_RECORD_IMPL(NavigationItemsState, VELTRIN_NAVIGATION_ITEMS_STATE_FIELDS)
VELTRIN_RECORD_IMPL(NavigationState, VELTRIN_NAVIGATION_STATE_FIELDS)
VELTRIN_RECORD_IMPL(DashboardState, VELTRIN_DASHBOARD_STATE_FIELDS)
VELTRIN_RECORD_IMPL(MoreToolsSelectorState, VELTRIN_MORE_TOOLS_SELECTOR_STATE_FIELDS)
VELTRIN_RECORD_IMPL(ThemeColorsSelectorState, VELTRIN_THEME_COLORS_SELECTOR_STATE_FIELDS)
VELTRIN_RECORD_IMPL(ProfilesState, VELTRIN_PROFILES_STATE_FIELDS)

ThemeColorsSelectorState ThemeColorsSelectorState::of(const ThemeProps &theme) {
    // All three must match: another style alone makes this false, even with the default colour and
    // palette.
    const bool isDefault = theme.primaryColor() == kDefaultPrimaryColor &&
                           theme.primaryColors() == defaultPrimaryColors() && theme.colorStyle() == ColorStyle::vivid;
    return ThemeColorsSelectorState({.primaryColor = theme.primaryColor(),
                                     .primaryColors = theme.primaryColors(),
                                     .colorStyle = theme.colorStyle(),
                                     .isDefault = isDefault});
}

QList<NavigationItem> navigationItemsForWidth(const QList<NavigationItem> &items, double viewWidth) {
    // The limit itself still counts as mobile: 600 gives mobile, 601 desktop.
    const NavigationItemMode mode =
        viewWidth > kMobileViewMaxWidth ? NavigationItemMode::desktop : NavigationItemMode::mobile;
    QList<NavigationItem> out;
    for (const NavigationItem &item : items) {
        if (item.modes().contains(mode))
            out.append(item);
    }
    return out;
}

qint64 navigationIndexOf(const QList<NavigationItem> &items, PageLabel label) {
    // Searching from the end makes the last duplicate win: labels A, B, A give 2 for A.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].label() == label)
            return i;
    }
    // An empty list also gives 0, so the caller must check the list before indexing with it.
    return 0;
}

QList<NavigationItem> moreToolsItems(const QList<NavigationItem> &items, ViewMode viewMode) {
    QList<NavigationItem> out;
    for (const NavigationItem &item : items) {
        const auto &modes = item.modes();
        if (!modes.contains(NavigationItemMode::more) && !modes.contains(NavigationItemMode::moreFull))
            continue;
        // An item with both desktop and more is dropped here unless the view is mobile, where it
        // stays listed.
        if (modes.contains(NavigationItemMode::desktop) && viewMode != ViewMode::mobile)
            continue;
        out.append(item);
    }
    return out;
}

} // namespace veltrin
