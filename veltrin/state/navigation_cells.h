#pragma once

// What the shell and the screens lay themselves out by: the navigation
// items and the ones the current width shows, the shown page and its index,
// the more-tools selector, the chosen dashboard cards, the status-message
// offset, and the panel backdrop and service logo a subscription provider
// announces.
#include "veltrin/cells/cells.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/viewdata/navigation_item.h"
#include "veltrin/viewdata/view_states.h"

#include <QMap>
#include <optional>

namespace veltrin {

// A page's glyph and builder, which the screens supply (the shell installs
// them in `navigationPagesProvider`); items of pages not installed carry
// none.
struct NavigationPage {
    SharedRef<Glyph> glyph;
    PageBuilder builder;
    bool operator==(const NavigationPage &) const = default;
};
extern const NotifierCell<ValueNotifier<QMap<PageLabel, NavigationPage>>> navigationPagesProvider;

// The eight items in navigation order with the modes they show in: proxies
// only with proxies, logs only when enabled, connections, DNS and resources
// nowhere in simple mode.
QList<NavigationItem> navigationItemsOf(bool hasProxies, bool openLogs, bool simpleMode,
                                        const QMap<PageLabel, NavigationPage> &pages = {});

// `wanted` when the items are empty or one carries it; else the first item's.
PageLabel shownPageLabelOf(PageLabel wanted, const QList<NavigationItem> &items);

extern const Cell<NavigationItemsState> navigationItemsStateProvider;
extern const Cell<NavigationItemsState> currentNavigationItemsStateProvider;
extern const Cell<PageLabel> shownPageLabelProvider;
extern const Cell<NavigationState> navigationStateProvider;
extern const Cell<MoreToolsSelectorState> moreToolsSelectorStateProvider;
extern const Cell<DashboardState> dashboardStateProvider;
// Where the status-message layer starts (logical pixels, before the
// window's top inset and 8 more).
extern const Cell<double> overlayTopOffsetProvider;

extern const Cell<std::optional<PanelBackground>> panelBackgroundProvider;

// The backdrop as the panel shows it: the local file, the side of the
// square it is decoded within (the screen's longest side; none at scale
// 1), and whether it has more than one frame.
struct BackdropImage {
    bool animated = false;
    QString path;
    std::optional<qint64> maxSide;
    bool operator==(const BackdropImage &) const = default;
};

// The longest side of the screen holding the window, rounded up; set by the
// window manager (none without a window).
extern const NotifierCell<ValueNotifier<std::optional<qint64>>> screenSideProvider;

extern const AsyncCell<std::optional<BackdropImage>> panelBackdropImageProvider;
// The local path of the cached logo of that link.
extern const CellFamily<QString, AsyncCell<QString>> panelLogoPathProvider;

// Whether the picture file has more than one frame; false when it cannot
// be decoded.
bool isAnimatedImage(const QString &path);

} // namespace veltrin
