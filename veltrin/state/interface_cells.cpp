/*
 * Defines the interface's shared cells with their starting values and a short chain derived from
 * them: the window size gives the width, the width the view mode, and the mode the mobile flag.
 * Writing the size is therefore enough to move the whole chain. The families at the end make one
 * cell per key and, unlike the rest, do not ask to be kept alive.
 */
#include "veltrin/state/interface_cells.h"

#include "veltrin/state/runtime_cells.h"

namespace veltrin {

namespace {
// Keeps a cell's value while nothing watches it. It must stand above the cells, because objects at
// namespace scope in one source file are initialised in the order of their definition.
const CellOptions kKeptAlive{.keepAlive = true};
}

const NotifierCell<ValueNotifier<ViewSize>> viewSizeProvider =
    stateCell<ViewSize>(QStringLiteral("viewSize"), ViewSize(), kKeptAlive);
const NotifierCell<ValueNotifier<double>> sideWidthProvider =
    stateCell<double>(QStringLiteral("sideWidth"), 0, kKeptAlive);
// Starts true, so the window counts as visible until something reports otherwise.
const NotifierCell<ValueNotifier<bool>> appVisibleProvider =
    stateCell<bool>(QStringLiteral("appVisible"), true, kKeptAlive);
const NotifierCell<CurrentPageLabel> currentPageLabelProvider =
    notifierCell<CurrentPageLabel>(QStringLiteral("currentPageLabel"), kKeptAlive);
const NotifierCell<ValueNotifier<std::optional<QString>>> currentSSIDProvider =
    stateCell<std::optional<QString>>(QStringLiteral("currentSSID"), std::nullopt, kKeptAlive);
const NotifierCell<ValueNotifier<std::optional<QString>>> localIpProvider =
    stateCell<std::optional<QString>>(QStringLiteral("localIp"), std::nullopt, kKeptAlive);
const NotifierCell<ValueNotifier<std::optional<QLocale>>> loadedLocaleProvider =
    stateCell<std::optional<QLocale>>(QStringLiteral("loadedLocale"), std::nullopt, kKeptAlive);
const NotifierCell<ValueNotifier<bool>> initProvider = stateCell<bool>(QStringLiteral("init"), false, kKeptAlive);
const NotifierCell<ValueNotifier<bool>> hotKeyRecordingProvider =
    stateCell<bool>(QStringLiteral("hotKeyRecording"), false, kKeptAlive);
const NotifierCell<ValueNotifier<QMap<HotAction, QString>>> hotKeyFailuresProvider =
    stateCell<QMap<HotAction, QString>>(QStringLiteral("hotKeyFailures"), {}, kKeptAlive);
const NotifierCell<ValueNotifier<bool>> fullSettingsUnlockedProvider =
    stateCell<bool>(QStringLiteral("fullSettingsUnlocked"), false, kKeptAlive);
const NotifierCell<ValueNotifier<bool>> globalOverrideProvider =
    stateCell<bool>(QStringLiteral("globalOverride"), false, kKeptAlive);
const NotifierCell<ValueNotifier<TunAuthorizationState>> authorizedTunEnableProvider =
    stateCell<TunAuthorizationState>(QStringLiteral("authorizedTunEnable"), TunAuthorizationState::none, kKeptAlive);
const NotifierCell<ValueNotifier<std::optional<VpnOptions>>> runningVpnOptionsProvider =
    stateCell<std::optional<VpnOptions>>(QStringLiteral("runningVpnOptions"), std::nullopt, kKeptAlive);
// Dark applies until the system's own brightness is written here.
const NotifierCell<ValueNotifier<Brightness>> systemBrightnessProvider =
    stateCell<Brightness>(QStringLiteral("systemBrightness"), Brightness::dark, kKeptAlive);
const NotifierCell<ValueNotifier<bool>> backdropFrozenProvider =
    stateCell<bool>(QStringLiteral("backdropFrozen"), false, kKeptAlive);
const NotifierCell<ValueNotifier<qint64>> versionProvider = stateCell<qint64>(QStringLiteral("version"), 0, kKeptAlive);
const NotifierCell<ValueNotifier<QList<Package>>> packagesProvider =
    stateCell<QList<Package>>(QStringLiteral("packages"), {}, kKeptAlive);
const NotifierCell<ValueNotifier<SystemUiOverlayStyle>> systemUiOverlayStyleStateProvider =
    stateCell<SystemUiOverlayStyle>(QStringLiteral("systemUiOverlayStyleState"), SystemUiOverlayStyle::platformDefault,
                                    kKeptAlive);

ViewMode viewModeOf(double width) {
    // Tested from the narrowest bound up, so each later test can leave out its lower limit: 600
    // gives mobile, 601 and 840 give laptop, 841 gives desktop.
    if (width <= 600)
        return ViewMode::mobile;
    if (width <= 840)
        return ViewMode::laptop;
    return ViewMode::desktop;
}

// Narrows the size to its width, so the height plays no part in the view mode.
const Cell<double> viewWidthProvider = cell<double>(
    QStringLiteral("viewWidth"), [](CellRef ref) { return ref.watch(viewSizeProvider).width(); }, kKeptAlive);
const Cell<ViewMode> viewModeProvider = cell<ViewMode>(
    QStringLiteral("viewMode"), [](CellRef ref) { return viewModeOf(ref.watch(viewWidthProvider)); }, kKeptAlive);
// Derived from the mode instead of the width, so the bound of 600 is written in one place only.
const Cell<bool> isMobileViewProvider = cell<bool>(
    QStringLiteral("isMobileView"), [](CellRef ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; },
    kKeptAlive);
// Watches no other cell, so no change elsewhere can turn its computed value to true.
const Cell<bool> safeModeProvider = cell<bool>(
    QStringLiteral("safeMode"), [](CellRef) { return false; }, kKeptAlive);

// Without the keep-alive option a search text starts empty again after its screen stops watching
// it.
const CellFamily<QueryTag, NotifierCell<QueryText>> queryProvider =
    notifierFamily<QueryText, QueryTag>(QStringLiteral("query"));
// The key is a plain text, so two screens that pass the same key share one selection.
const CellFamily<QString, NotifierCell<SelectedItems>> itemsProvider =
    notifierFamily<SelectedItems, QString>(QStringLiteral("items"));
const CellFamily<QString, Cell<bool>> isUpdatingProvider =
    cellFamily<bool, QString>(QStringLiteral("isUpdating"), [](CellRef ref, const QString &key) {
        // Selects one key's membership instead of watching the whole set: with a and b updating,
        // the cell of a is true and remains so when b ends. The key is captured by value, so the
        // selector does not depend on the reference passed in. The set's cell is touched only when
        // this one is computed, not during static initialisation.
        return ref.watch(updatingKeysProvider.select([key](const QSet<QString> &keys) { return keys.contains(key); }));
    });

} // namespace veltrin
