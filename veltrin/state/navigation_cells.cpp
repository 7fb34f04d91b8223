/*
 * Works out what the shell shows from settings, profile, groups and window size. The item list is
 * built in full first, then narrowed to the current width; the shown page is picked from the
 * narrowed list, and navigationStateProvider bundles both with the view mode, the locale and the
 * index. The cells are derived by watching one another, so a change in an input flows down this
 * chain. The last part turns links announced by a provider into local image files, logging a
 * failure before passing it on.
 */
#include "veltrin/state/navigation_cells.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/worker.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/image_cache.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <QImageReader>
#include <cmath>

namespace veltrin {

// Starts empty, so items built before the pages are installed have a default glyph and builder;
// installing the pages rebuilds the items.
const NotifierCell<ValueNotifier<QMap<PageLabel, NavigationPage>>> navigationPagesProvider =
    stateCell<QMap<PageLabel, NavigationPage>>("navigationPages", {}, {.keepAlive = true});

QList<NavigationItem> navigationItemsOf(bool hasProxies, bool openLogs, bool simpleMode,
                                        const QMap<PageLabel, NavigationPage> &pages) {
    using M = NavigationItemMode;
    // An item that is not to be shown gets an empty mode set instead of being dropped, so the list
    // keeps its length and order whatever the flags are.
    const NavigationItemModes none;
    auto item = [&](PageLabel label, NavigationItemModes modes) {
        // value() gives a default page for a label missing from the map, and does not insert one.
        const NavigationPage page = pages.value(label);
        return NavigationItem({.glyph = page.glyph, .label = label, .builder = page.builder, .modes = modes});
    };
    return {
        item(PageLabel::dashboard, {M::mobile, M::desktop}),
        item(PageLabel::proxies, hasProxies ? NavigationItemModes{M::mobile, M::desktop} : none),
        item(PageLabel::profiles, {M::mobile, M::desktop}),
        item(PageLabel::connections, simpleMode ? none : NavigationItemModes{M::desktop, M::moreFull}),
        item(PageLabel::dns, simpleMode ? none : NavigationItemModes{M::moreFull}),
        item(PageLabel::resources, simpleMode ? none : NavigationItemModes{M::more}),
        item(PageLabel::logs, openLogs ? NavigationItemModes{M::desktop, M::more} : none),
        item(PageLabel::tools, {M::desktop, M::mobile}),
    };
}

// With dashboard, proxies and profiles as the items, a wanted logs page falls back to dashboard,
// while a wanted profiles page stays.
PageLabel shownPageLabelOf(PageLabel wanted, const QList<NavigationItem> &items) {
    // first() must not be called on an empty list, so this case has to leave before the fallback.
    if (items.isEmpty())
        return wanted;
    for (const NavigationItem &item : items)
        if (item.label() == wanted)
            return wanted;
    return items.first().label();
}

const Cell<NavigationItemsState> navigationItemsStateProvider =
    cell<NavigationItemsState>("navigationItemsState", [](CellRef ref) {
        const bool openLogs =
            ref.watch(appSettingProvider.select([](const AppSettingProps &p) { return p.openLogs(); }));
        // Only the branch chosen by this flag is watched below. When the flag turns true, the cell
        // is rebuilt and depends on the groups instead of the stored profiles.
        const bool init = ref.watch(initProvider);
        // Before start-up has finished the groups are not known yet: a
        // stored profile stands for them.
        const bool hasProxies =
            init ? ref.watch(
                       currentGroupsStateProvider.select([](const GroupsState &s) { return !s.value().isEmpty(); }))
                 : ref.watch(profilesProvider.select([](const QList<Profile> &list) { return !list.isEmpty(); }));
        const bool simple = ref.watch(simpleModeProvider);
        const QMap<PageLabel, NavigationPage> pages = ref.watch(navigationPagesProvider);
        return NavigationItemsState({.value = navigationItemsOf(hasProxies, openLogs, simple, pages)});
    });

const Cell<NavigationItemsState> currentNavigationItemsStateProvider =
    cell<NavigationItemsState>("currentNavigationItemsState", [](CellRef ref) {
        const double width = ref.watch(viewWidthProvider);
        const NavigationItemsState all = ref.watch(navigationItemsStateProvider);
        // A width that is not a number (no window yet) counts as wide.
        return NavigationItemsState(
            {.value = navigationItemsForWidth(all.value(), std::isnan(width) ? INFINITY : width)});
    });

const Cell<PageLabel> shownPageLabelProvider = cell<PageLabel>("shownPageLabel", [](CellRef ref) {
    // The wanted label is only read, not replaced by the fallback. When a wider window brings the
    // wanted page back into the items, that page is shown again without a new choice.
    const PageLabel wanted = ref.watch(currentPageLabelProvider);
    return shownPageLabelOf(wanted, ref.watch(currentNavigationItemsStateProvider).value());
});

const Cell<NavigationState> navigationStateProvider = cell<NavigationState>("navigationState", [](CellRef ref) {
    // The label was picked from the same narrowed list that is read next, so the index is looked
    // up in the list that holds it. Only with an empty list can the label be absent from the
    // items.
    const PageLabel label = ref.watch(shownPageLabelProvider);
    const QList<NavigationItem> items = ref.watch(currentNavigationItemsStateProvider).value();
    return NavigationState(
        {.pageLabel = label,
         .navigationItems = items,
         .viewMode = ref.watch(viewModeProvider),
         .locale = ref.watch(appSettingProvider.select([](const AppSettingProps &p) { return p.locale(); })),
         .currentIndex = navigationIndexOf(items, label)});
});

const Cell<MoreToolsSelectorState> moreToolsSelectorStateProvider =
    cell<MoreToolsSelectorState>("moreToolsSelectorState", [](CellRef ref) {
        const ViewMode mode = ref.watch(viewModeProvider);
        // Chooses from the full list, not the one narrowed to the width. The selector holds the
        // mode by value, and a new mode rebuilds the cell with a new selector.
        const QList<NavigationItem> chosen = ref.watch(navigationItemsStateProvider.select(
            [mode](const NavigationItemsState &s) { return moreToolsItems(s.value(), mode); }));
        return MoreToolsSelectorState({.navigationItems = chosen});
    });

const Cell<DashboardState> dashboardStateProvider = cell<DashboardState>("dashboardState", [](CellRef ref) {
    return DashboardState({.dashboardWidgets = ref.watch(appSettingProvider.select(
                               [](const AppSettingProps &p) { return p.dashboardWidgets(); }))});
});

const Cell<double> overlayTopOffsetProvider = cell<double>("overlayTopOffset", [](CellRef ref) {
    // Recomputed when the layout inputs change, though the offset is fixed.
    (void)ref.watch(isMobileViewProvider);
    (void)ref.watch(versionProvider);
    (void)ref.watch(viewSizeProvider);
    return 104.0;
});

const Cell<std::optional<PanelBackground>> panelBackgroundProvider =
    cell<std::optional<PanelBackground>>("panelBackground", [](CellRef ref) {
        // Empty both without a profile and when its headers announce no background;
        // panelBackdropImageProvider then finishes without fetching anything.
        return ref.watch(currentProfileProvider.select([](const std::optional<Profile> &profile) {
            return profile ? ProviderHeaders(profile->providerHeaders()).background() : std::nullopt;
        }));
    });

const NotifierCell<ValueNotifier<std::optional<qint64>>> screenSideProvider =
    stateCell<std::optional<qint64>>("screenSide", std::nullopt, {.keepAlive = true});

bool isAnimatedImage(const QString &path) {
    try {
        QImageReader reader(path);
        // A count of 0 or 1 is treated as a still picture.
        return reader.canRead() && reader.imageCount() > 1;
    } catch (...) {
        return false;
    }
}

const AsyncCell<std::optional<BackdropImage>> panelBackdropImageProvider = asyncCell<std::optional<BackdropImage>>(
    "panelBackdropImage", [](CellRef ref) -> QCoro::Task<std::optional<BackdropImage>> {
        const std::optional<PanelBackground> background = ref.watch(panelBackgroundProvider);
        if (!background)
            co_return std::nullopt;
        const QString url = background->url();
        // Read, not watched: a change of the screen side alone does not start the fetch and the
        // probe again. The new side is used at the next run.
        const std::optional<qint64> side = ref.read(screenSideProvider);
        try {
            auto pendingCachedImageFile = cachedImageFile(url);
            const QString path = co_await pendingCachedImageFile;
            // Probing opens and reads the file, so it is handed to a worker. The lambda owns a
            // copy of the path and does not depend on this coroutine's locals.
            auto probe = [path] { return isAnimatedImage(path); };
            QCoro::Task<bool> decoding = runInWorker(probe);
            const bool animated = co_await decoding;
            // A side of 2560 is passed on as it is; 0, a negative number or no side at all becomes
            // no limit.
            co_return BackdropImage{
                .animated = animated, .path = path, .maxSide = side && *side >= 1 ? side : std::nullopt};
        } catch (...) {
            commonPrint().log(QStringLiteral("backdrop ") + url + QStringLiteral(" unavailable: ") +
                                  compactError(std::current_exception()),
                              LogLevel::warning);
            // Rethrown so that the cell ends in an error. Returning an empty value would look the
            // same as a profile without a background.
            throw;
        }
    });

const CellFamily<QString, AsyncCell<QString>> panelLogoPathProvider =
    asyncCellFamily<QString, QString>("panelLogoPath", [](CellRef, const QString &logoUrl) -> QCoro::Task<QString> {
        // A coroutine keeps only the reference for a reference parameter, and the string behind it
        // may be gone after the first wait. The copy lives in the coroutine's frame, where the
        // handler below can still use it.
        const QString url = logoUrl;
        try {
            auto pendingCachedImageFile = cachedImageFile(url);
            const QString path = co_await pendingCachedImageFile;
            co_return path;
        } catch (...) {
            commonPrint().log(QStringLiteral("logo ") + url + QStringLiteral(" unavailable: ") +
                                  compactError(std::current_exception()),
                              LogLevel::warning);
            throw;
        }
    });

} // namespace veltrin
