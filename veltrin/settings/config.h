#pragma once

// The one record of all persisted settings, and the settings file format:
// the JSON object under the preferences key "config" (and inside backup
// archives). Three readers: a strict one that also takes the layouts of
// earlier versions, a salvaging one that never loses a whole settings file
// to one damaged value, and the entry point for settings that may be absent.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/records/record.h"
#include "veltrin/settings/app_settings.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/settings/hotkey_action.h"
#include "veltrin/settings/network_settings.h"
#include "veltrin/settings/webdav_settings.h"

namespace veltrin {

#define VELTRIN_CONFIG_FIELDS(F, R)                                                                                    \
    F(std::optional<qint64>, currentProfileId, std::nullopt)                                                           \
    F(QList<HotKeyAction>, hotKeyActions, defaultHotKeyActions())                                                      \
    F(AppSettingProps, appSettingProps, {})                                                                            \
    F(std::optional<DAVProps>, davProps, std::nullopt)                                                                 \
    F(NetworkProps, networkProps, {})                                                                                  \
    F(VpnProps, vpnProps, {})                                                                                          \
    F(ThemeProps, themeProps, {})                                                                                      \
    F(ProxiesStyleProps, proxiesStyleProps, {})                                                                        \
    F(WindowProps, windowProps, {}, field::key("windowGeometry"))                                                      \
    F(PatchClashConfig, patchClashConfig, {})                                                                          \
    F(QStringList, excludeSSIDs, {})

class Config {
    VELTRIN_RECORD(Config, VELTRIN_CONFIG_FIELDS)
public:
    // Stored settings that may be absent: null gives a fresh record.
    static Config realFromJson(const Json &json);
    // The salvaging reader (label "config"): any object reads; damaged
    // values take their defaults and are named in one warning.
    static Config fromJson(const Json &json);
    // The strict reader with the conversions of earlier layouts; fails on
    // the first damaged value.
    static Config strictFromJson(const Json &json);
    // The eleven keys in order; absent values as null.
    Json toJson() const;
};

} // namespace veltrin
