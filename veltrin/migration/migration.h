#pragma once

// The start-up data migration: brings the stored data to the current data
// version and the stored settings to the current upgrade level, writes back
// what changed, and gives the settings record the settings cells start from.
//
// Two counters live in the settings file:
//   "version"         the layout of the stored data. 0 (or none): the oldest
//                     layout, everything inside the settings object; 1: the
//                     settings object holds settings only, the rest lives in
//                     the database.
//   "upgradeVersion"  how many settings upgrade steps a stored record has had
//                     (four: reset theme colours, keep the glass look, follow
//                     the system colours, none).
//
// A data version newer than this build's is refused before anything is
// written. Everything that makes a migration final is written last: the old
// core patch ("clash_config") is removed and version 1 stored only after the
// settings that now hold it were saved, so an interrupted migration runs
// again in full at the next start.

#include "veltrin/common/json.h"
#include "veltrin/database/database.h"
#include "veltrin/profiles/migration_data.h"
#include "veltrin/settings/config.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin {

// A migration that cannot go on; start-up shows its error screen with it.
class MigrationStateError : public std::runtime_error {
public:
    explicit MigrationStateError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// How the migration reaches storage.
class MigrationStore {
public:
    virtual ~MigrationStore() = default;

    virtual QCoro::Task<std::optional<Json>> getConfigMap() = 0;
    virtual QCoro::Task<std::optional<Json>> getClashConfigMap() = 0;
    virtual QCoro::Task<void> clearClashConfig() = 0;
    virtual QCoro::Task<qint64> getVersion() = 0;
    virtual QCoro::Task<void> setVersion() = 0; // stores 1
    virtual QCoro::Task<qint64> getUpgradeVersion() = 0;
    virtual QCoro::Task<void> setUpgradeVersion() = 0; // stores 4
    virtual QCoro::Task<bool> getLegacyImported() = 0;
    virtual QCoro::Task<void> setLegacyImported() = 0; // stores true
    virtual QCoro::Task<bool> saveConfig(Config config) = 0;
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<bool> hasProfiles() = 0;
    // Merges the profiles, scripts, rules and disabled rules into their
    // tables in one transaction; nothing happens when all are empty. Data
    // holding rows of other tables is refused (MigrationStateError).
    virtual QCoro::Task<void> restore(MigrationData data) = 0;
    // Removes the rows a restore of `data` added (by their ids), so that a
    // conversion whose settings could not be saved leaves no rows behind:
    // the next start converts again under fresh ids.
    virtual QCoro::Task<void> undoRestore(MigrationData data) = 0;
};

// The store over the preferences file and the application database.
class AppMigrationStore : public MigrationStore {
public:
    explicit AppMigrationStore(Database &db);

    QCoro::Task<std::optional<Json>> getConfigMap() override;
    QCoro::Task<std::optional<Json>> getClashConfigMap() override;
    QCoro::Task<void> clearClashConfig() override;
    QCoro::Task<qint64> getVersion() override;
    QCoro::Task<void> setVersion() override;
    QCoro::Task<qint64> getUpgradeVersion() override;
    QCoro::Task<void> setUpgradeVersion() override;
    QCoro::Task<bool> getLegacyImported() override;
    QCoro::Task<void> setLegacyImported() override;
    QCoro::Task<bool> saveConfig(Config config) override;
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<bool> hasProfiles() override;
    QCoro::Task<void> restore(MigrationData data) override;
    QCoro::Task<void> undoRestore(MigrationData data) override;

private:
    Database *db_;
};

// What an importer of an older application's storage yields: its settings
// object and, optionally, its core patch.
struct LegacyImport {
    Json config;
    std::optional<Json> clashConfig;
};

class Migration {
public:
    static constexpr qint64 kCurrentVersion = 1;
    static constexpr qint64 kCurrentUpgradeVersion = 4;

    using LegacyConverter = std::function<QCoro::Task<MigrationData>(Json)>;
    using LegacyImporter = std::function<QCoro::Task<std::optional<LegacyImport>>()>;

    // Defaults: the conversion in a worker over the home directory, and an
    // importer that yields nothing (no older application on this platform).
    explicit Migration(std::shared_ptr<MigrationStore> store, LegacyConverter oldToNow = {},
                       LegacyImporter importLegacy = {});

    // Once per start, before the state container exists.
    QCoro::Task<Config> run();
    // Whether the last run found no stored settings (nor older ones to
    // import): the settings it gave are the defaults of a first start.
    bool startedWithoutSettings() const { return startedWithoutSettings_; }

private:
    QCoro::Task<Config> migrate(std::optional<Json> configMap);
    QCoro::Task<Config> migrateFromOldest(std::optional<Json> configMap, qint64 version);
    QCoro::Task<Config> recoverLegacyProfiles(Config config);
    QCoro::Task<Config> upgrade(Config config, bool hadStoredSettings);

    std::shared_ptr<MigrationStore> store_;
    LegacyConverter oldToNow_;
    LegacyImporter importLegacy_;
    bool startedWithoutSettings_ = false;
};

// The process's migration over the preferences and the application database.
Migration &migration();

// Whether a settings object is of the old layout ("proxiesStyle" present and
// not null).
bool isOldLayoutConfig(const Json &configMap);

// The settings upgrade steps 1..4 applied from `fromVersion` + 1 up to 4.
Config applySettingsUpgrades(const Config &config, qint64 fromVersion);

} // namespace veltrin
