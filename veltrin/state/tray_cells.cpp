/*
 * Gathers what the tray shows into one value. The cell watches runtime, settings, group and
 * selection cells, plus the derived answers of the system cells, and copies them into a TrayState.
 * Two fields are worked out on the spot: suspended and onlyTun.
 */
#include "veltrin/state/tray_cells.h"

#include "veltrin/state/interface_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

namespace veltrin {

namespace {
// Compared by value, so an edit to another part of the core configuration, such as the MTU, leaves
// this selection equal.
struct TrayPatchInputs {
    qint64 mixedPort = 0;
    Mode mode = Mode::rule;
    bool tunEnable = false;
    bool operator==(const TrayPatchInputs &) const = default;
};

struct TrayAppInputs {
    bool autoLaunch = false;
    bool menuBarMode = false;
    bool monochromeTrayIcon = false;
    bool showTrayTitle = false;
    bool operator==(const TrayAppInputs &) const = default;
};
} // namespace

const Cell<TrayState> trayStateProvider = cell<TrayState>(QStringLiteral("trayState"), [](CellRef ref) {
    // Tests only that a run time is present: 0 already counts as started, and a growing number
    // does not change the tray state.
    const bool isStart =
        ref.watch(runTimeProvider.select([](const std::optional<qint64> &t) { return t.has_value(); }));
    const bool systemProxy =
        ref.watch(networkSettingProvider.select([](const NetworkProps &n) { return n.systemProxy(); }));
    const TrayPatchInputs patch = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) {
        return TrayPatchInputs{p.mixedPort(), p.mode(), p.tun().enable()};
    }));
    const TrayAppInputs app = ref.watch(appSettingProvider.select([](const AppSettingProps &a) {
        return TrayAppInputs{a.autoLaunch(), a.menuBarMode(), a.monochromeTrayIcon(), a.showTrayTitle()};
    }));
    const GroupsState groups = ref.watch(currentGroupsStateProvider);
    const OrderedMap<QString> selectedMap = ref.watch(selectedMapProvider);
    const bool safeMode = ref.watch(safeModeProvider);
    const bool suspend = ref.watch(suspendProvider);
    const TrayHotKeys hotKeys = ref.watch(trayHotKeysProvider);
    const bool globalModeAllowed = ref.watch(globalModeAllowedProvider);
    const bool systemProxyAllowed = ref.watch(systemProxyAllowedProvider);
    // An excluded network counts as suspended only during a run: with suspend true and isStart
    // false, the tray gets suspended false. onlyTun inverts systemProxyAllowed, so it is false
    // when there is no current profile.
    return TrayState({
        .mode = patch.mode,
        .port = patch.mixedPort,
        .autoLaunch = app.autoLaunch,
        .systemProxy = systemProxy,
        .tunEnable = patch.tunEnable,
        .isStart = isStart,
        .suspended = isStart && suspend,
        .groups = groups.value(),
        .selectedMap = selectedMap,
        .showTrayTitle = app.showTrayTitle,
        .monochromeTrayIcon = app.monochromeTrayIcon,
        .safeMode = safeMode,
        .menuBarMode = app.menuBarMode,
        .hotKeys = hotKeys,
        .globalModeAllowed = globalModeAllowed,
        .onlyTun = !systemProxyAllowed,
    });
});

} // namespace veltrin
