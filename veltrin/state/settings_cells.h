#pragma once

// The persisted settings: one cell per part of the settings record `Config`,
// and `configProvider`, which joins the eleven into the record that is saved
// (preferences key "config") and backed up.
//
// At start the container is seeded from the restored record
// (buildConfigOverrides); the initial values below apply only to a container
// built without seeds. A restore replaces every cell (writeConfig). Saving
// is the store action's business: the application-state manager listens to
// configProvider for the whole run, which also keeps the ten cells that are
// disposed when unwatched alive; WindowSetting is kept alive in any case.

#include "veltrin/cells/cells.h"
#include "veltrin/settings/config.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace veltrin {

class AppSetting : public Notifier<AppSettingProps> {
public:
    AppSettingProps build() override { return AppSettingProps(); }
};

// width and height 0, no position, no scale.
class WindowSetting : public Notifier<WindowProps> {
public:
    WindowProps build() override { return WindowProps(); }
};

class VpnSetting : public Notifier<VpnProps> {
public:
    VpnProps build() override { return VpnProps(); }
};

class NetworkSetting : public Notifier<NetworkProps> {
public:
    NetworkProps build() override { return NetworkProps(); }
};

// Unlike a new settings record, the cell's own default follows the system's
// accent colour (no primaryColor).
class ThemeSetting : public Notifier<ThemeProps> {
public:
    ThemeProps build() override { return ThemeProps().copyWith({.primaryColor = std::nullopt}); }
};

class CurrentProfileId : public Notifier<std::optional<qint64>> {
public:
    std::optional<qint64> build() override { return std::nullopt; }
};

class DavSetting : public Notifier<std::optional<DAVProps>> {
public:
    std::optional<DAVProps> build() override { return std::nullopt; }
};

// A change replaces the whole list.
class HotKeyActions : public Notifier<QList<HotKeyAction>> {
public:
    QList<HotKeyAction> build() override { return {}; }
};

class ProxiesStyleSetting : public Notifier<ProxiesStyleProps> {
public:
    ProxiesStyleProps build() override { return ProxiesStyleProps(); }
};

namespace detail {
// The cell of the user's core patch; only the handle is public (the record
// owns the name PatchClashConfig).
class PatchClashConfigSetting : public Notifier<PatchClashConfig> {
public:
    PatchClashConfig build() override { return PatchClashConfig(); }
};
} // namespace detail

// Wi-Fi network names on which the application's own requests go direct.
// A change replaces the whole list.
class ExcludeSSIDs : public Notifier<QStringList> {
public:
    QStringList build() override { return {}; }
};

extern const NotifierCell<AppSetting> appSettingProvider;
extern const NotifierCell<WindowSetting> windowSettingProvider;
extern const NotifierCell<VpnSetting> vpnSettingProvider;
extern const NotifierCell<NetworkSetting> networkSettingProvider;
extern const NotifierCell<ThemeSetting> themeSettingProvider;
extern const NotifierCell<CurrentProfileId> currentProfileIdProvider;
extern const NotifierCell<DavSetting> davSettingProvider;
extern const NotifierCell<HotKeyActions> hotKeyActionsProvider;
extern const NotifierCell<ProxiesStyleSetting> proxiesStyleSettingProvider;
extern const NotifierCell<detail::PatchClashConfigSetting> patchClashConfigProvider;
extern const NotifierCell<ExcludeSSIDs> excludeSSIDsProvider;

// The eleven settings cells joined into one record; a new value on any
// change, equal (and so silent) when every part is equal. Disposed when
// unwatched.
extern const Cell<Config> configProvider;

// The eleven seeds that make each settings cell start from its part of
// `config`, in the order AppSetting, WindowSetting, VpnSetting,
// NetworkSetting, ThemeSetting, CurrentProfileId, DavSetting, HotKeyActions,
// ProxiesStyleSetting, PatchClashConfig, ExcludeSSIDs.
std::vector<CellOverride> buildConfigOverrides(const Config &config);

// Sets every settings cell from `config`, in the order above (a restore).
// Watchers hear only of the parts that differ.
void writeConfig(StateContainer &container, const Config &config);

// The record saved under the preferences key "config"; the first-start
// record (the record defaults, primaryColor FF03A9F4) when nothing is saved
// or the store cannot be read. A damaged value costs only itself.
QCoro::Task<Config> readStoredConfig();

// Saves `config` under "config"; the store's result (false when the file
// could not be written or read).
QCoro::Task<bool> storeConfig(Config config);

} // namespace veltrin
