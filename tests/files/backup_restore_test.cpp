// A restore of real backups with the default steps: the snapshot's nine
// tables read through the database's access objects, and a settings file of
// the oldest layout converted by the migration, both written back into a
// store with Database::restore.
#include "backup_fixture.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/restore.h"
#include "veltrin/files/backup_archive.h"
#include "zip_crafter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Keeps the order of the list, so comparing the result with a literal list checks both which rows
// came back and in which order. An empty list gives an empty result.
template <typename R> QList<qint64> idsOfRecords(const QList<R> &records) {
    QList<qint64> ids;
    for (const R &record : records)
        ids.append(record.id());
    return ids;
}

// everyTable() supplies one input with linked rows, and expectSameTables() compares two readings
// of a database. The first test needs both. The second builds its own old-style archive and uses
// the fixture only for the directories.
class BackupRestoreTest : public BackupDirectoriesTest {
protected:
    // Rows in all nine tables; rules and groups listed out of id order, so
    // that the order read back is the stored one.
    static RestoreInput everyTable() {
        // Only the id varies, and the label follows from it: profile(10) is labelled "p10".
        const auto profile = [](qint64 id) {
            return Profile({.id = id,
                            .type = ProfileType::custom,
                            .label = QStringLiteral("p%1").arg(id),
                            .autoUpdateDuration = Duration(0)});
        };
        // Without a profile id the rule is a global one; with an id it belongs to that profile.
        const auto rule = [](qint64 id, std::optional<qint64> profileId, const char *content) {
            return Rule({.id = id,
                         .profileId = profileId,
                         .ruleAction = RuleAction::DOMAIN,
                         .content = QString::fromLatin1(content)});
        };
        // The name is derived from the id, so group(40, 10) is called "g40", the name the proxy
        // dialer below uses as its target.
        const auto group = [](qint64 id, qint64 profileId) {
            return ProxyGroup(
                {.profileId = profileId, .id = id, .name = QStringLiteral("g%1").arg(id), .type = GroupType::Selector});
        };
        // The rows refer to each other: rules and groups to profiles 10 and 11, the disabled rule
        // to global rule 30, the dialer to profile 10, proxy 50 and group "g40". An id changed
        // here has to change in those references and in the expected lists of the test. Rule 32
        // stands before 31 and group 41 before 40, so a reading sorted by id would show up as a
        // difference.
        return RestoreInput{
            .profiles = {profile(10), profile(11)},
            .scripts = {Script({.id = 20, .label = QStringLiteral("s"), .lastUpdateTime = DateTime()})},
            .rules = {rule(30, std::nullopt, "global.example"), rule(32, 10, "b.example"), rule(31, 10, "a.example"),
                      rule(33, 11, "c.example")},
            .disabledRules = {DisabledRule({.profileId = 11, .ruleId = 30})},
            .proxyGroups = {group(41, 10), group(40, 10), group(42, 11)},
            .clashProviders = {ClashProvider::create(QStringLiteral("local rules"))},
            .customProxies = {CustomProxy::fromDefinition(Json::object({{"name", "cp"}, {"type", "socks5"}}), 50)},
            .iconSets = {IconSet({.id = 60, .name = QStringLiteral("icons")})},
            .isOverride = true,
            .proxyDialers = {ProxyDialer({.profileId = 10, .proxyId = 50, .target = QStringLiteral("g40")})}};
    }

    // Compares whole records in list order. The checks are EXPECT and not ASSERT, so one run
    // reports each table that differs and not just the first.
    static void expectSameTables(const MigrationData &a, const MigrationData &b) {
        EXPECT_EQ(a.profiles(), b.profiles());
        EXPECT_EQ(a.scripts(), b.scripts());
        EXPECT_EQ(a.rules(), b.rules());
        EXPECT_EQ(a.disabledRules(), b.disabledRules());
        EXPECT_EQ(a.proxyGroups(), b.proxyGroups());
        EXPECT_EQ(a.clashProviders(), b.clashProviders());
        EXPECT_EQ(a.customProxies(), b.customProxies());
        EXPECT_EQ(a.proxyDialers(), b.proxyDialers());
        EXPECT_EQ(a.iconSets(), b.iconSets());
    }
};

TEST_F(BackupRestoreTest, SnapshotWithEveryTableRestoresIntoAStore) {
    const QString snapshot = work_ + QStringLiteral("/snapshot.sqlite");
    {
        // The inner block closes and destroys the database before the archive is written, so the
        // snapshot is packed with no connection of this test still open on it.
        Database db(snapshot);
        await(db.restore(everyTable()));
        await(db.close());
    }
    // The file lies under the same home directory that writeBackupArchive gets as its last
    // argument; the entry for profile 10 is looked up there and comes out again as
    // profiles/10.yaml in the staging directory.
    writeFile(QStringLiteral("home/profiles/10.yaml"), "mixed-port: 7890\n");
    const QString archive = work_ + QStringLiteral("/backup.zip");
    const Json settings = {{"version", 1}, {"appSetting", {{"locale", "fr"}}}};
    writeBackupArchive(archive, settings, snapshot, {BackupEntries::profile(10)}, root() + QStringLiteral("/home"));

    const MigrationData data = await(readBackupArchive(archive, staging_));
    EXPECT_EQ(data.configMap(), settings);
    EXPECT_TRUE(data.includesTables());
    EXPECT_EQ(idsOfRecords(data.profiles()), (QList<qint64>{10, 11}));
    EXPECT_EQ(idsOfRecords(data.scripts()), QList<qint64>{20});
    // Global rules first, then each profile's in stored order.
    EXPECT_EQ(idsOfRecords(data.rules()), (QList<qint64>{30, 32, 31, 33}));
    // Index 1 is rule 32, the first stored rule of profile 10, so this also shows that a rule kept
    // its own profile and content and not just its id.
    EXPECT_EQ(data.rules()[1].profileId(), 10);
    EXPECT_EQ(data.rules()[1].content(), "b.example");
    EXPECT_EQ(data.disabledRules(), QList<DisabledRule>{DisabledRule({.profileId = 11, .ruleId = 30})});
    EXPECT_EQ(idsOfRecords(data.proxyGroups()), (QList<qint64>{41, 40, 42}));
    // The provider is created from a label alone, so there is no fixed id to expect; its count and
    // label are checked instead. ASSERT stops the test before the index below could run past an
    // empty list.
    ASSERT_EQ(data.clashProviders().size(), 1);
    EXPECT_EQ(data.clashProviders()[0].label(), "local rules");
    EXPECT_EQ(idsOfRecords(data.customProxies()), QList<qint64>{50});
    EXPECT_EQ(data.proxyDialers(),
              QList<ProxyDialer>{ProxyDialer({.profileId = 10, .proxyId = 50, .target = QStringLiteral("g40")})});
    EXPECT_EQ(idsOfRecords(data.iconSets()), QList<qint64>{60});
    EXPECT_EQ(readFile(staging_ + QStringLiteral("/profiles/10.yaml")), "mixed-port: 7890\n");

    // Into the application's store: read back, the same nine lists.
    Database store(work_ + QStringLiteral("/store.sqlite"));
    await(store.restore(restoreInputOf(data, true)));
    // The default reading step is applied directly to the open store, without an archive in
    // between. It needs the live connection, which is why the store is closed only after the
    // comparison.
    const MigrationData restored = await(defaultBackupRestoreSteps().readTables(store));
    expectSameTables(restored, data);
    await(store.close());
}

TEST_F(BackupRestoreTest, SettingsWithoutVersionAreConvertedInTheStagingDirectory) {
    // Ids in this layout are strings, and three places refer to them: "currentProfileId" to "p1",
    // "disabledRuleIds" to "g1", and the nesting of "r1" inside the profile. The conversion has to
    // carry all three over to the new numeric ids.
    const QByteArray oldest = R"json({
      "proxiesStyle": {"layout": "tight"},
      "scripts": [{"id": "s1", "label": "Script", "content": "main = c => c"}],
      "rules": [{"id": "g1", "value": "DOMAIN,example.com,DIRECT"}],
      "profiles": [{"id": "p1", "label": "Sub", "url": "https://sub.example", "autoUpdateDuration": 86400000000,
        "overwrite": {"type": "standard", "standardOverwrite": {
          "addedRules": [{"id": "r1", "value": "MATCH,Proxy"}], "disabledRuleIds": ["g1"]}}}],
      "currentProfileId": "p1"
    })json";
    QFile file(work_ + QStringLiteral("/old.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The archive is put together by hand because it holds no database snapshot, only the settings
    // and one profile file named after the old id. The script has no file of its own; its text
    // sits in the settings.
    file.write(
        craftZip({CraftedEntry::file("config.json", oldest), CraftedEntry::file("profiles/p1.yaml", "proxies: []\n")}));
    // Closing flushes the buffered bytes, so the reader finds a complete archive under the same
    // path.
    file.close();

    const MigrationData data = await(readBackupArchive(file.fileName(), staging_));
    ASSERT_EQ(data.profiles().size(), 1);
    // The numeric id is assigned by the conversion, so the test takes it from the result and
    // measures the other places against it.
    const qint64 profileId = data.profiles()[0].id();
    EXPECT_EQ(data.profiles()[0].label(), "Sub");
    EXPECT_EQ((*data.configMap())["currentProfileId"], profileId);
    ASSERT_EQ(data.scripts().size(), 1);
    // One is the global rule "g1", the other is "r1" from the profile's added rules.
    EXPECT_EQ(data.rules().size(), 2);
    ASSERT_EQ(data.disabledRules().size(), 1);
    EXPECT_EQ(data.disabledRules()[0].profileId(), profileId);
    // The conversion wrote its files into the staging directory only.
    EXPECT_EQ(readFile(staging_ + QStringLiteral("/profiles/") + QString::number(profileId) + QStringLiteral(".yaml")),
              "proxies: []\n");
    // The script's text moved out of the settings into a file named after its new id.
    EXPECT_EQ(readFile(staging_ + QStringLiteral("/scripts/") + QString::number(data.scripts()[0].id()) +
                       QStringLiteral(".js")),
              "main = c => c");
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/profiles")));

    Database store(work_ + QStringLiteral("/store.sqlite"));
    await(store.restore(restoreInputOf(data, true)));
    const MigrationData restored = await(defaultBackupRestoreSteps().readTables(store));
    // The restore must keep the converted ids and not number the rows afresh, since the files in
    // the staging directory are named after them.
    EXPECT_EQ(idsOfRecords(restored.profiles()), QList<qint64>{profileId});
    EXPECT_EQ(idsOfRecords(restored.scripts()), idsOfRecords(data.scripts()));
    EXPECT_EQ(restored.disabledRules(), data.disabledRules());
    EXPECT_EQ(idsOfRecords(restored.rules()), idsOfRecords(data.rules()));
    await(store.close());
}

} // namespace
