// The start-up migration's inputs: a stored settings object of any layout
// and version (objects only, as the preferences reader gives them), the core patch stored beside it, the data and
// upgrade versions; the oldest layout's conversion over its profile files; the settings upgrade steps. Properties: the
// migration gives settings or refuses with its own errors (MigrationStateError, the record readers' JsonReadError, file
// errors); what it stored, migrated again, gives the same settings (a second start changes nothing); an upgraded
// configuration upgrades no further.
#include "fuzz_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/migration/legacy_config.h"
#include "veltrin/migration/migration.h"
#include "veltrin/records/record.h"

#include <QCoreApplication>
#include <QFile>
#include <qcoro/qcorotask.h>

using namespace veltrin;

namespace {

// The stored state of one start, in memory.
class MemoryMigrationStore : public MigrationStore {
public:
    std::optional<Json> configMap;
    std::optional<Json> clashConfig;
    qint64 version = 0;
    qint64 upgradeVersion = 0;
    bool legacyImported = false;
    bool hasProfileRows = false;

    // Copies: QCoro's promise moves from a non-const lvalue named in
    // co_return, so a member given back directly would be emptied.
    QCoro::Task<std::optional<Json>> getConfigMap() override {
        std::optional<Json> copy = configMap;
        co_return copy;
    }
    QCoro::Task<std::optional<Json>> getClashConfigMap() override {
        std::optional<Json> copy = clashConfig;
        co_return copy;
    }
    QCoro::Task<void> clearClashConfig() override {
        clashConfig.reset();
        co_return;
    }
    QCoro::Task<qint64> getVersion() override { co_return version; }
    QCoro::Task<void> setVersion() override {
        version = 1;
        co_return;
    }
    QCoro::Task<qint64> getUpgradeVersion() override { co_return upgradeVersion; }
    QCoro::Task<void> setUpgradeVersion() override {
        upgradeVersion = 4;
        co_return;
    }
    QCoro::Task<bool> getLegacyImported() override { co_return legacyImported; }
    QCoro::Task<void> setLegacyImported() override {
        legacyImported = true;
        co_return;
    }
    QCoro::Task<bool> saveConfig(Config config) override {
        configMap = config.toJson();
        co_return true;
    }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<bool> hasProfiles() override { co_return hasProfileRows; }
    QCoro::Task<void> restore(MigrationData data) override {
        hasProfileRows = hasProfileRows || !data.profiles().isEmpty();
        co_return;
    }
    QCoro::Task<void> undoRestore(MigrationData) override { co_return; }
};

// What the preferences reader gives: objects only, anything else none.
std::optional<Json> storedObject(std::string_view text) {
    Json value = parseBoundedJson(text, false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::string lastFailure;

std::optional<Config> migrate(const std::shared_ptr<MemoryMigrationStore> &store, const QString &home) {
    Migration migration(store, [home](Json configMap) -> QCoro::Task<MigrationData> {
        co_return migrateLegacyConfig(configMap, home, home);
    });
    try {
        QCoro::Task<Config> running = migration.run();
        return fuzz::wait(running);
    } catch (const MigrationStateError &error) {
        lastFailure = error.what();
    } catch (const JsonReadError &error) {
        lastFailure = error.what();
    } catch (const FileSystemException &error) {
        lastFailure = error.what();
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz::quietProcess();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Input: a flags byte (versions, whether a core patch and a profile file
// come), then up to three parts split at NUL bytes: the settings object, the
// core patch, a profile file's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    const std::string_view rest = input.rest();
    const std::size_t cut1 = rest.find('\0');
    const std::string_view settingsText = rest.substr(0, cut1);
    const std::string_view tail = cut1 == std::string_view::npos ? std::string_view() : rest.substr(cut1 + 1);
    const std::size_t cut2 = tail.find('\0');
    const std::string_view patchText = tail.substr(0, cut2);
    const std::string_view profileText = cut2 == std::string_view::npos ? std::string_view() : tail.substr(cut2 + 1);

    QTemporaryDir home;
    if (flags & 8) {
        // A profile file for every id the old layout may name: "profiles/<id>.yaml".
        QDir(home.path()).mkpath(QStringLiteral("profiles"));
        QFile file(home.filePath(QStringLiteral("profiles/1.yaml")));
        if (file.open(QIODevice::WriteOnly))
            file.write(profileText.data(), qint64(profileText.size()));
    }
    auto store = std::make_shared<MemoryMigrationStore>();
    store->configMap = storedObject(settingsText);
    if (flags & 4)
        store->clashConfig = storedObject(patchText);
    store->version = (flags & 1) ? 1 : 0;
    store->upgradeVersion = (flags >> 4) % 6;
    store->legacyImported = flags & 2;

    const std::optional<Config> first = migrate(store, home.path());
    if (!first)
        return 0;
    fuzz::check(store->version == 1, "a migration that gives settings records the current data version");
    const std::optional<Config> second = migrate(store, home.path());
    fuzz::check(second.has_value(), "a second start reads what the first stored", lastFailure);
    fuzz::check(*second == *first, "a second start changes nothing", fuzz::text(first->toString()));
    fuzz::check(applySettingsUpgrades(*first, 4) == *first, "upgraded settings upgrade no further");
    for (qint64 from = 0; from <= 4; ++from)
        (void)applySettingsUpgrades(*first, from);
    return 0;
}
