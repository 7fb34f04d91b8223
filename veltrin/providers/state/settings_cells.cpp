/*
 * Joins the separate setting cells into one Config and splits a Config back into them. A stored
 * Config is read with readStoredConfig, and its parts can enter the cells as overrides for a
 * container or by assignment to a container that already exists. In the other direction
 * configProvider gathers the cells and storeConfig saves the result. A new setting has to be added
 * to the gathering, the overrides and the assignments alike, or it is lost on one of these ways.
 */
#include "veltrin/providers/state/settings_cells.h"

#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"

namespace veltrin {

// Watches every cell it gathers, so a change to one setting, such as the theme, produces a whole
// new Config with the other members taken from their current cells.
const Cell<Config> configProvider = cell<Config>(QStringLiteral("config"), [](CellRef ref) {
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

// Changes only the cells; saving is left to storeConfig. The assignments run one after another,
// not as a single step.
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

// With nothing stored the result is a default Config, so the caller needs no separate case for a
// first start.
QCoro::Task<Config> readStoredConfig() {
    std::optional<Json> stored = co_await preferences().getConfigMap();
    if (!stored)
        co_return Config();
    // The salvaging reader: a damaged value takes its default and is logged.
    co_return Config::realFromJson(*stored);
}

// Takes the Config by value and turns it into JSON before the wait, so later changes to the
// settings do not affect this save. A false result from the preferences is passed on to the
// caller, not thrown.
QCoro::Task<bool> storeConfig(Config config) {
    Json json = config.toJson();
    co_return co_await preferences().saveConfig(std::move(json));
}

} // namespace veltrin
