/*
 * Brings the stored settings to the current data version and upgrade level and hands back the
 * Config to use. run() finds the settings or asks the importer for them, migrate() settles the
 * data version, and upgrade() then applies the numbered theme steps. Storage is reached only
 * through the MigrationStore, which AppMigrationStore implements over the preferences and the
 * database. The order of writes is what makes a repeat possible: data is saved first and the
 * version or level is marked last, so an interrupted run leaves the old mark and the work is done
 * again.
 */
#include "veltrin/migration/migration.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"
#include "veltrin/database/restore.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/migration/legacy_config.h"

#include <QHash>

namespace veltrin {

namespace {

// ---- settings upgrade steps (each changes the theme settings only)

Config resetThemeColors(const Config &config) {
    // Replaces these three values whatever the user had chosen; the step does not look at the old
    // ones.
    return config.copyWith({.themeProps = config.themeProps().copyWith({.primaryColor = kDefaultPrimaryColor,
                                                                        .primaryColors = defaultPrimaryColors(),
                                                                        .colorStyle = ColorStyle::vivid})});
}

Config keepGlassLook(const Config &config) {
    // Only the standard mode is changed, to ultra; a setting with any other mode passes through as
    // it is.
    if (config.themeProps().liquidGlass() != LiquidGlassMode::standard)
        return config;
    return config.copyWith({.themeProps = config.themeProps().copyWith({.liquidGlass = LiquidGlassMode::ultra})});
}

// The palette colours that moved to the platform's system colours.
qint64 followSystemColor(qint64 color) {
    static const QHash<qint64, qint64> moved{
        {0xFFAF52DELL, 0xFFCB30E0LL}, {0xFFFF3B30LL, 0xFFFF383CLL}, {0xFFFF9500LL, 0xFFFF8D28LL}};
    // A colour outside the table comes back unchanged: 0xFFFF3B30 becomes 0xFFFF383C, while
    // 0xFF000000 stays.
    return moved.value(color, color);
}

Config followSystemColors(const Config &config) {
    const ThemeProps &theme = config.themeProps();
    std::optional<qint64> primary = theme.primaryColor();
    if (primary)
        primary = followSystemColor(*primary);
    QList<qint64> palette;
    for (const qint64 color : theme.primaryColors()) {
        const qint64 mapped = followSystemColor(color);
        // Mapping can make two entries equal. A palette holding both 0xFFFF3B30 and 0xFFFF383C
        // keeps a single 0xFFFF383C, at the place of the first.
        if (!palette.contains(mapped))
            palette.append(mapped);
    }
    return config.copyWith({.themeProps = theme.copyWith({.primaryColor = primary, .primaryColors = palette})});
}

// Takes up a slot in the step table for a level that needs no change, because the table is indexed
// by level.
Config unchangedSettings(const Config &config) { return config; }

// The stored WebDAV password text of a settings object: "davProps" (or, when
// that is absent or null, "dav"), when it is an object with a non-empty text.
std::optional<QString> storedDavPassword(const Json &configMap) {
    if (!configMap.is_object())
        return std::nullopt;
    // The fallback covers only an absent or null "davProps". One of another wrong kind gives no
    // password, even if "dav" holds one.
    auto dav = configMap.find("davProps");
    if (dav == configMap.end() || dav->is_null())
        dav = configMap.find("dav");
    if (dav == configMap.end() || !dav->is_object())
        return std::nullopt;
    const auto password = dav->find("password");
    if (password == dav->end() || !password->is_string() || password->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(password->get<std::string>());
}

} // namespace

// A non-null "proxiesStyle" is the mark of the old layout; an explicit null counts as absent.
bool isOldLayoutConfig(const Json &configMap) {
    if (!configMap.is_object())
        return false;
    const auto it = configMap.find("proxiesStyle");
    return it != configMap.end() && !it->is_null();
}

Config applySettingsUpgrades(const Config &config, qint64 fromVersion) {
    using Step = Config (*)(const Config &);
    // The position is the level: entry i takes the settings from level i to i + 1. Existing
    // entries must keep their places, and the table needs one for each level up to
    // kCurrentUpgradeVersion, or the loop would read past its end.
    static constexpr Step steps[] = {resetThemeColors, keepGlassLook, followSystemColors, unchangedSettings};
    Config result = config;
    // Starts with the first step not yet taken: from level 2 that is step 3, stored at steps[2],
    // so the colour reset and the glass step are not repeated. A negative level counts as 0.
    for (qint64 step = std::max<qint64>(fromVersion, 0) + 1; step <= Migration::kCurrentUpgradeVersion; ++step)
        result = steps[step - 1](result);
    return result;
}

// ---- AppMigrationStore

AppMigrationStore::AppMigrationStore(Database &db) : db_(&db) {}

QCoro::Task<std::optional<Json>> AppMigrationStore::getConfigMap() { return preferences().getConfigMap(); }

QCoro::Task<std::optional<Json>> AppMigrationStore::getClashConfigMap() { return preferences().getClashConfigMap(); }

// The success flag of the preferences ends here, as it does in the three setters below: the caller
// only learns that the call has finished.
QCoro::Task<void> AppMigrationStore::clearClashConfig() {
    QCoro::Task<bool> done = preferences().clearClashConfig();
    co_await done;
}

QCoro::Task<qint64> AppMigrationStore::getVersion() { return preferences().getVersion(); }

QCoro::Task<void> AppMigrationStore::setVersion() {
    QCoro::Task<bool> done = preferences().setVersion();
    co_await done;
}

QCoro::Task<qint64> AppMigrationStore::getUpgradeVersion() { return preferences().getUpgradeVersion(); }

QCoro::Task<void> AppMigrationStore::setUpgradeVersion() {
    QCoro::Task<bool> done = preferences().setUpgradeVersion();
    co_await done;
}

QCoro::Task<bool> AppMigrationStore::getLegacyImported() { return preferences().getLegacyImported(); }

QCoro::Task<void> AppMigrationStore::setLegacyImported() {
    QCoro::Task<bool> done = preferences().setLegacyImported();
    co_await done;
}

// Unlike the setters, this passes the success flag on, because the migration decides by it whether
// the version may be marked.
QCoro::Task<bool> AppMigrationStore::saveConfig(Config config) {
    Json json = config.toJson();
    auto pendingSaveConfig = preferences().saveConfig(std::move(json));
    co_return co_await pendingSaveConfig;
}

QCoro::Task<bool> AppMigrationStore::isAvailable() { return preferences().isInit(); }

QCoro::Task<bool> AppMigrationStore::hasProfiles() {
    QCoro::Task<std::optional<qint64>> counting =
        db_->run([](DbConnection &c) { return TableInfoExt<RawProfile>::count(c); });
    const std::optional<qint64> count = co_await counting;
    // A count that yields no value is taken as no profiles.
    co_return count.value_or(0) > 0;
}

QCoro::Task<void> AppMigrationStore::restore(MigrationData data) {
    // A conversion yields profiles, scripts, rules and disabled rules only,
    // and those are all undoRestore takes back; the other tables come only
    // with a backup.
    if (!data.proxyGroups().isEmpty() || !data.clashProviders().isEmpty() || !data.customProxies().isEmpty() ||
        !data.proxyDialers().isEmpty() || !data.iconSets().isEmpty())
        throw MigrationStateError(QStringLiteral("Migration data with proxy groups, rule providers, custom proxies, "
                                                 "dialer links or icon sets is not migrated"));
    // A merge: one transaction, references checked at the commit, orphaned
    // rows purged; nothing runs when every list is empty.
    QCoro::Task<void> writing = db_->restore(restoreInputOf(data, false));
    co_await writing;
}

// Removes by id the rows that restore() wrote, so it must be given the same data object.
// Converting again would produce other ids and match nothing.
QCoro::Task<void> AppMigrationStore::undoRestore(MigrationData data) {
    QList<qint64> profileIds;
    for (const Profile &p : data.profiles())
        profileIds.append(p.id());
    QList<qint64> scriptIds;
    for (const Script &s : data.scripts())
        scriptIds.append(s.id());
    QList<qint64> ruleIds;
    for (const Rule &r : data.rules())
        ruleIds.append(r.id());
    // With no ids there is nothing to take back, as when the settings needed no conversion, and no
    // batch is started.
    if (profileIds.isEmpty() && scriptIds.isEmpty() && ruleIds.isEmpty())
        co_return;
    // Disabled rules go with their profile or rule (cascade).
    QCoro::Task<void> removing = runBatch(*db_, [profileIds, scriptIds, ruleIds](Batch &batch) {
        const auto byId = [](const TableInfo &, const QList<qint64> &ids) { return idIn(QStringLiteral("id"), ids); };
        TableInfoExt<RawRule>::deleteInChunks(batch, ruleIds, byId);
        TableInfoExt<RawScript>::deleteInChunks(batch, scriptIds, byId);
        TableInfoExt<RawProfile>::deleteInChunks(batch, profileIds, byId);
    });
    co_await removing;
}

// ---- Migration

Migration::Migration(std::shared_ptr<MigrationStore> store, LegacyConverter oldToNow, LegacyImporter importLegacy)
    : store_(std::move(store)), oldToNow_(std::move(oldToNow)), importLegacy_(std::move(importLegacy)) {
    // Both functions are replaced when empty, so the rest of the class can call them without a
    // check. The default importer finds nothing, which makes a first run start from the default
    // settings.
    if (!oldToNow_)
        oldToNow_ = [](Json configMap) { return oldToNowTask(std::move(configMap)); };
    if (!importLegacy_)
        importLegacy_ = []() -> QCoro::Task<std::optional<LegacyImport>> { co_return std::nullopt; };
}

QCoro::Task<Config> Migration::run() {
    auto pendingGetConfigMap = store_->getConfigMap();
    std::optional<Json> configMap = co_await pendingGetConfigMap;
    bool firstRun = false;
    // The version is asked only when no settings were found. Missing settings under a non-zero
    // version are not a first run: they lead to defaults and the profile recovery below.
    if (!configMap) {
        auto pendingGetVersion = store_->getVersion();
        const qint64 version = co_await pendingGetVersion;
        firstRun = version == 0;
    }
    if (firstRun) {
        QCoro::Task<std::optional<LegacyImport>> importing = importLegacy_();
        const std::optional<LegacyImport> legacy = co_await importing;
        if (legacy && !configMap)
            configMap = legacy->config;
    }
    // Taken after the import, so imported settings count as stored ones and go through the upgrade
    // steps, and before configMap is moved from.
    const bool hadStoredSettings = configMap.has_value();
    startedWithoutSettings_ = !hadStoredSettings;
    auto pendingMigrate = migrate(std::move(configMap));
    Config config = co_await pendingMigrate;
    // A first run has already called the importer, so only the mark is set. The other branch
    // decides by the mark whether to call it, which keeps it to one call per run. Either way the
    // mark follows migrate(), so a migration that throws leaves it untouched.
    if (firstRun) {
        auto pendingSetLegacyImported = store_->setLegacyImported();
        co_await pendingSetLegacyImported;
    } else {
        auto pendingRecoverLegacyProfiles = recoverLegacyProfiles(config);
        config = co_await pendingRecoverLegacyProfiles;
    }
    auto pendingUpgrade = upgrade(config, hadStoredSettings);
    Config upgraded = co_await pendingUpgrade;
    co_return upgraded;
}

// Returns settings that fit the current data version. Under that version they are read as they
// stand or defaulted; otherwise, or when an old-layout object cannot be read, they go through
// migrateFromOldest().
QCoro::Task<Config> Migration::migrate(std::optional<Json> configMap) {
    auto pendingGetVersion = store_->getVersion();
    const qint64 version = co_await pendingGetVersion;
    // Refuses before anything is written, so data left by a newer version stays as it is.
    if (version > kCurrentVersion)
        throw MigrationStateError(
            QStringLiteral("Local data version %1 is newer than %2.").arg(version).arg(kCurrentVersion));
    if (version == kCurrentVersion) {
        // Staying empty is the signal for a new conversion: only the failed strict read below
        // leaves it so.
        std::optional<Config> config;
        if (!configMap) {
            config = Config();
        } else if (isOldLayoutConfig(*configMap)) {
            // An old-layout object under version 1 was stored by an
            // interrupted or foreign writer: convert it again from scratch
            // when it does not read as it stands.
            try {
                config = Config::strictFromJson(*configMap);
            } catch (...) {
            }
        } else {
            config = Config::fromJson(*configMap);
        }
        if (config) {
            // A WebDAV password the decoder passed through unchanged was
            // stored in clear: save once so that it is stored scrambled.
            const std::optional<QString> stored = configMap ? storedDavPassword(*configMap) : std::nullopt;
            if (stored && config->davProps() && config->davProps()->password() == *stored) {
                auto pendingSaveConfig = store_->saveConfig(*config);
                const bool saved = co_await pendingSaveConfig;
                // A refused save ends the run with an error here, whereas upgrade() carries on
                // with the settings it was given.
                if (!saved)
                    throw MigrationStateError(QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
            }
            Config result = *config;
            co_return result;
        }
    }
    // The oldest layout, or an old-layout object that version 1 could not
    // read, which is converted as if nothing had been migrated yet.
    auto pendingMigrateFromOldest = migrateFromOldest(std::move(configMap), version == kCurrentVersion ? 0 : version);
    Config converted = co_await pendingMigrateFromOldest;
    co_return converted;
}

// Converts, stores the rows, saves the settings and only then marks the version. Under version 0
// an old-layout object goes through the converter, other settings merely take in the separately
// stored clash settings, and with neither present the defaults are saved.
QCoro::Task<Config> Migration::migrateFromOldest(std::optional<Json> configMap, qint64 version) {
    MigrationData data({.configMap = configMap, .includesTables = true});
    bool foldedPatch = false;
    if (version == 0) {
        auto pendingGetClashConfigMap = store_->getClashConfigMap();
        const std::optional<Json> clashConfig = co_await pendingGetClashConfigMap;
        if (configMap && isOldLayoutConfig(*configMap)) {
            Json copy = *configMap;
            if (clashConfig) {
                // The separate entry replaces a patchClashConfig already in the object, while the
                // branch below keeps an existing one. In both cases foldedPatch notes that the
                // separate entry may go once the settings are saved.
                copy["patchClashConfig"] = *clashConfig;
                foldedPatch = true;
            }
            QCoro::Task<MigrationData> converting = oldToNow_(std::move(copy));
            data = co_await converting;
        } else if (clashConfig) {
            Json copy = configMap ? *configMap : Json::object();
            if (!copy.contains("patchClashConfig"))
                copy["patchClashConfig"] = *clashConfig;
            data = MigrationData({.configMap = copy, .includesTables = true});
            foldedPatch = true;
        }
    }
    // Decoded before the rows are written, so settings that cannot be read fail the run while the
    // database is still untouched.
    const Config config = data.configMap() ? Config::fromJson(*data.configMap()) : Config();
    auto pendingRestore = store_->restore(data);
    co_await pendingRestore;
    auto pendingSaveConfig = store_->saveConfig(config);
    const bool saved = co_await pendingSaveConfig;
    // The separate clash entry is cleared only after the save, which until then would be the sole
    // copy of those values. When the save fails because the preferences are unavailable, neither
    // branch runs: the converted settings serve this run and the version stays unmarked.
    if (saved) {
        if (foldedPatch) {
            auto pendingClearClashConfig = store_->clearClashConfig();
            co_await pendingClearClashConfig;
        }
        auto pendingSetVersion = store_->setVersion();
        co_await pendingSetVersion;
    } else if (QCoro::Task<bool> available = store_->isAvailable(); co_await available) {
        // The converted rows carry fresh ids: left in place, the next
        // attempt would add every profile, script and rule a second time.
        try {
            auto pendingUndoRestore = store_->undoRestore(data);
            co_await pendingUndoRestore;
        } catch (...) {
            // A failure to remove the rows is only logged, so that the caller still gets the error
            // below about the settings that were not saved.
            commonPrint().log(QStringLiteral("migrated rows not removed: ") + compactError(std::current_exception()),
                              LogLevel::warning);
        }
        throw MigrationStateError(QStringLiteral("Failed to save migrated preferences"));
    }
    Config result = config;
    co_return result;
}

// Runs its check once per installation, guarded by the stored mark, and returns the settings
// unchanged.
QCoro::Task<Config> Migration::recoverLegacyProfiles(Config config) {
    auto pendingGetLegacyImported = store_->getLegacyImported();
    const bool imported = co_await pendingGetLegacyImported;
    if (!imported) {
        auto pendingHasProfiles = store_->hasProfiles();
        const bool hasProfiles = co_await pendingHasProfiles;
        // Existing profiles make the import unnecessary, yet the mark is still set afterwards. If
        // the importer throws, the mark stays unset and the next start tries again.
        if (!hasProfiles) {
            // An importer of an older application's storage would bring its
            // profiles here; what it yields beyond the settings is not used.
            QCoro::Task<std::optional<LegacyImport>> importing = importLegacy_();
            co_await importing;
        }
        auto pendingSetLegacyImported = store_->setLegacyImported();
        co_await pendingSetLegacyImported;
    }
    Config result = config;
    co_return result;
}

QCoro::Task<Config> Migration::upgrade(Config config, bool hadStoredSettings) {
    auto pendingGetUpgradeVersion = store_->getUpgradeVersion();
    const qint64 upgradeVersion = co_await pendingGetUpgradeVersion;
    // A level above the current one is accepted too: the settings pass through and the stored
    // level is not lowered.
    if (upgradeVersion >= kCurrentUpgradeVersion) {
        Config unchanged = config;
        co_return unchanged;
    }
    // A fresh installation starts at the current level without any step.
    Config result = hadStoredSettings ? applySettingsUpgrades(config, upgradeVersion) : config;
    // Saves only when a step really changed something. A fresh installation, or steps without
    // effect, goes straight on to marking the level.
    if (!(result == config)) {
        auto pendingSaveConfig = store_->saveConfig(result);
        const bool saved = co_await pendingSaveConfig;
        if (!saved) {
            // The steps run again at the next start.
            Config input = config;
            co_return input;
        }
    }
    // Marked after the save. The other way round, an interruption between the two would record
    // steps whose result was never stored.
    auto pendingSetUpgradeVersion = store_->setUpgradeVersion();
    co_await pendingSetUpgradeVersion;
    co_return result;
}

Migration &migration() {
    // Built on the first call and shared from then on. The store keeps a pointer to the database
    // without owning it, so the database has to outlive every use of this instance.
    static Migration instance(std::make_shared<AppMigrationStore>(database()));
    return instance;
}

} // namespace veltrin
