#pragma once

#include "veltrin/common/preferences_store.h"
#include "veltrin/common/resolve_once.h"

#include <QLatin1String>
#include <optional>

namespace veltrin {

// Keys of the settings file as the application passes them to the facade
// (the store adds its prefix).
namespace PreferenceKeys {
inline constexpr QLatin1String config{"config"};            // the settings record's JSON text
inline constexpr QLatin1String clashConfig{"clash_config"}; // older core patch; only read and removed
inline constexpr QLatin1String version{"version"};
inline constexpr QLatin1String upgradeVersion{"upgradeVersion"};
inline constexpr QLatin1String legacyImported{"legacyImported"};
inline constexpr QLatin1String systemProxyApplied{"system_proxy_applied"}; // present only as true
inline constexpr QLatin1String appliedConfigMd5{"applied_config_md5"};
inline constexpr QLatin1String preChannelTipShown{"preChannelTipShown"};
inline constexpr QLatin1String proxyChainsPrefix{"proxy_chains_"};
} // namespace PreferenceKeys

// "proxy_chains_" + the profile id in decimal.
QString proxyChainsKey(qint64 profileId);

// The typed view of the application's own keys. It owns no data: every
// operation goes to the facade. When the settings file cannot be read the
// store counts as unavailable for the rest of the run: getters give their
// defaults and setters do nothing and yield false, so start-up can go on
// and report the damaged file itself.
//
// The setters yield the store's result (false when the write failed or the
// store is unavailable) so that a failed write is never silent to the
// caller; the store has already logged it.
//
// The settings record `Config` belongs to the data model above this layer:
// its owner converts it with its JSON form and calls saveConfig/getConfigMap
// here with that JSON.
class Preferences {
public:
    Preferences();

    QCoro::Task<qint64> getVersion();
    QCoro::Task<bool> setVersion(); // stores 1
    QCoro::Task<qint64> getUpgradeVersion();
    QCoro::Task<bool> setUpgradeVersion(); // stores 4
    QCoro::Task<bool> getLegacyImported();
    QCoro::Task<bool> setLegacyImported(); // stores true

    // The JSON object stored as text under "config" / "clash_config";
    // nothing when absent, unavailable, or not a JSON object (logged as
    // "getConfigMap error ..." / "getClashConfigMap error ...", without the
    // stored text).
    QCoro::Task<std::optional<Json>> getConfigMap();
    QCoro::Task<std::optional<Json>> getClashConfigMap();
    // Removes "clash_config"; a failure is logged ("clearClashConfig error
    // ...") and yields false.
    QCoro::Task<bool> clearClashConfig();

    // Stores the settings record's JSON form, compact, under "config".
    QCoro::Task<bool> saveConfig(Json configJson);

    QCoro::Task<bool> getSystemProxyApplied();
    // true stores true; false removes the key.
    QCoro::Task<bool> saveSystemProxyApplied(bool applied);
    QCoro::Task<std::optional<QString>> getAppliedConfigMd5();
    QCoro::Task<bool> getPreChannelTipShown();

    // Free-form text values under a key of the caller's (the proxy chains
    // keep one per profile). Reading gives nothing when the key is absent,
    // holds another kind of value, or the store is unavailable.
    QCoro::Task<std::optional<QString>> getText(QString key);
    QCoro::Task<bool> setText(QString key, QString text);
    QCoro::Task<bool> removeKey(QString key);

    // Whether the facade could be opened.
    QCoro::Task<bool> isInit();
    // Clears every prefixed key.
    QCoro::Task<bool> clearPreferences();

private:
    // Typed reads and writes of one key; reads give 0 / false and writes
    // false when the store is unavailable.
    QCoro::Task<qint64> readInt(QLatin1String name);
    QCoro::Task<bool> readBool(QLatin1String name);
    QCoro::Task<bool> storeInt(QLatin1String name, qint64 value);
    QCoro::Task<bool> storeBool(QLatin1String name, bool value);
    QCoro::Task<std::optional<Json>> readJsonObject(QLatin1String key, QLatin1String logName);

    ResolveOnce<SharedPreferences *> handle_;
};

// The one instance, created on first use.
Preferences &preferences();
// Tests: a fresh instance (and facade) for the next test.
void resetPreferencesForTesting();

} // namespace veltrin
