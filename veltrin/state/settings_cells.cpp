/*
 * Carries the settings between three forms: the stored JSON, the `Config` record and one cell per
 * part. A start reads the record and turns it into seeds for the container; from then on the cells
 * hold the values, and the joined record is what gets serialised for saving. The join, the seeds
 * and the restore each list the parts by hand, so a new part has to be added to all three as well
 * as to the record.
 */
#include "veltrin/state/settings_cells.h"

#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"

namespace veltrin {

const NotifierCell<AppSetting> appSettingProvider = notifierCell<AppSetting>(QStringLiteral("appSetting"));
// Without the flag, a value set while nothing watches the cell would be lost with it, and the next
// read would begin again from the starting value.
const NotifierCell<WindowSetting> windowSettingProvider =
    notifierCell<WindowSetting>(QStringLiteral("windowSetting"), {.keepAlive = true});
const NotifierCell<VpnSetting> vpnSettingProvider = notifierCell<VpnSetting>(QStringLiteral("vpnSetting"));
const NotifierCell<NetworkSetting> networkSettingProvider =
    notifierCell<NetworkSetting>(QStringLiteral("networkSetting"));
const NotifierCell<ThemeSetting> themeSettingProvider = notifierCell<ThemeSetting>(QStringLiteral("themeSetting"));
const NotifierCell<CurrentProfileId> currentProfileIdProvider =
    notifierCell<CurrentProfileId>(QStringLiteral("currentProfileId"));
const NotifierCell<DavSetting> davSettingProvider = notifierCell<DavSetting>(QStringLiteral("davSetting"));
const NotifierCell<HotKeyActions> hotKeyActionsProvider = notifierCell<HotKeyActions>(QStringLiteral("hotKeyActions"));
const NotifierCell<ProxiesStyleSetting> proxiesStyleSettingProvider =
    notifierCell<ProxiesStyleSetting>(QStringLiteral("proxiesStyleSetting"));
const NotifierCell<detail::PatchClashConfigSetting> patchClashConfigProvider =
    notifierCell<detail::PatchClashConfigSetting>(QStringLiteral("patchClashConfig"));
const NotifierCell<ExcludeSSIDs> excludeSSIDsProvider = notifierCell<ExcludeSSIDs>(QStringLiteral("excludeSSIDs"));

const Cell<Config> configProvider = cell<Config>(QStringLiteral("config"), [](CellRef ref) {
    // Designated initialisers must follow the declaration order of `Config::Data`, so this order
    // differs from that of the two lists below. A part left out here would take the default of
    // `Data` instead of the cell's value.
    return Config(Config::Data{
        .currentProfileId = ref.watch(currentProfileIdProvider),
        .hotKeyActions = ref.watch(hotKeyActionsProvider),
        .appSettingProps = ref.watch(appSettingProvider),
        .davProps = ref.watch(davSettingProvider),
        .networkProps = ref.watch(networkSettingProvider),
        .vpnProps = ref.watch(vpnSettingProvider),
        .themeProps = ref.watch(themeSettingProvider),
        .proxiesStyleProps = ref.watch(proxiesStyleSettingProvider),
        .windowProps = ref.watch(windowSettingProvider),
        .patchClashConfig = ref.watch(patchClashConfigProvider),
        .excludeSSIDs = ref.watch(excludeSSIDsProvider),
    });
});

// Changes no cell by itself; the seeds count only once a container is given them. With a profile
// id of 7 in `config`, the id cell then starts at 7 instead of the nothing its build() returns.
std::vector<CellOverride> buildConfigOverrides(const Config &config) {
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps()),
        windowSettingProvider.overrideWithValue(config.windowProps()),
        vpnSettingProvider.overrideWithValue(config.vpnProps()),
        networkSettingProvider.overrideWithValue(config.networkProps()),
        themeSettingProvider.overrideWithValue(config.themeProps()),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId()),
        davSettingProvider.overrideWithValue(config.davProps()),
        hotKeyActionsProvider.overrideWithValue(config.hotKeyActions()),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps()),
        patchClashConfigProvider.overrideWithValue(config.patchClashConfig()),
        excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs()),
    };
}

// The parts are set one by one, so between two calls the container holds a mix: after the first,
// the new application settings stand beside the old window settings. The cells match `config` as a
// whole only on return. Nothing is written to the store here.
void writeConfig(StateContainer &container, const Config &config) {
    container.controller(appSettingProvider)->setValue(config.appSettingProps());
    container.controller(windowSettingProvider)->setValue(config.windowProps());
    container.controller(vpnSettingProvider)->setValue(config.vpnProps());
    container.controller(networkSettingProvider)->setValue(config.networkProps());
    container.controller(themeSettingProvider)->setValue(config.themeProps());
    container.controller(currentProfileIdProvider)->setValue(config.currentProfileId());
    container.controller(davSettingProvider)->setValue(config.davProps());
    container.controller(hotKeyActionsProvider)->setValue(config.hotKeyActions());
    container.controller(proxiesStyleSettingProvider)->setValue(config.proxiesStyleProps());
    container.controller(patchClashConfigProvider)->setValue(config.patchClashConfig());
    container.controller(excludeSSIDsProvider)->setValue(config.excludeSSIDs());
}

QCoro::Task<Config> readStoredConfig() {
    auto pendingGetConfigMap = preferences().getConfigMap();
    std::optional<Json> stored = co_await pendingGetConfigMap;
    // The record's defaults, not those of the cells, therefore decide a first start: the theme
    // gets the record's primary colour, where the theme cell's own build() would have none.
    if (!stored)
        co_return Config();
    // The salvaging reader: a damaged value takes its default and is logged.
    co_return Config::realFromJson(*stored);
}

// Takes the record by value so that the coroutine owns its copy and does not depend on the
// caller's object while suspended.
QCoro::Task<bool> storeConfig(Config config) {
    // Serialised before the first suspension, so what is saved is the record as passed, whatever
    // the cells do meanwhile.
    Json json = config.toJson();
    auto pendingSaveConfig = preferences().saveConfig(std::move(json));
    co_return co_await pendingSaveConfig;
}

} // namespace veltrin
