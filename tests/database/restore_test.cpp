/*
 * Checks restoring a backup into a filled store, either merged into what is there or replacing it,
 * and deleting a single profile. Small builders make records with few fields set, a test puts them
 * into a RestoreInput, and the result is read back as raw rows. A restore counts as one unit: it
 * reports its changes once, and when a step fails, the text dump taken before must match the one
 * taken after.
 */
#include "tests/database/dao_test_support.h"

#include <QFileInfo>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class RestoreTest : public DaoTest {
protected:
    // The order stays unset unless given, so tests can tell a position carried by the backup from
    // one assigned by its place in the list.
    static Profile profile(qint64 id, std::optional<qint64> order = std::nullopt) {
        return Profile({.id = id,
                        .type = ProfileType::custom,
                        .label = QStringLiteral("p%1").arg(id),
                        .autoUpdateDuration = Duration(0),
                        .order = order});
    }
    // Without a profile id the rule is global, and no missing profile can make it an orphan.
    static Rule rule(qint64 id, std::optional<qint64> profileId) {
        return Rule({.id = id, .profileId = profileId, .ruleAction = RuleAction::MATCH});
    }
    static ProxyGroup group(qint64 id, qint64 profileId) {
        return ProxyGroup(
            {.profileId = profileId, .id = id, .name = QStringLiteral("g%1").arg(id), .type = GroupType::Selector});
    }
    static CustomProxy proxy(qint64 id) {
        return CustomProxy::fromDefinition(Json::object({{"name", "cp"}, {"type", "socks5"}}), id);
    }
    QStringList column(const QString &sql) { return rows(*db_, sql); }
};

TEST_F(RestoreTest, MergeWithNothingTouchesNothingAndOverrideWithNothingEmptiesAll) {
    // A store never opened stays without a file.
    const QString path = root() + QStringLiteral("/untouched.sqlite");
    {
        // An empty merge has nothing to write, so it must not even open the store, as opening
        // would create the file. The block closes the store before the check.
        Database untouched(path);
        await(untouched.restore(RestoreInput{}));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    const QStringList before = dump();
    await(db_->restore(RestoreInput{}));
    EXPECT_EQ(dump(), before);

    // The same empty input now clears tables: with override, an empty list means the backup has no
    // such rows, not that they should be left alone.
    await(db_->restore(RestoreInput{.isOverride = true}));
    // Only the icon-address cache is no part of a backup.
    EXPECT_EQ(dump(), QStringList{QStringLiteral("icon_records|https://i.example/a.png|1000")});
}

TEST_F(RestoreTest, OverrideReplacesAndMergeKeeps) {
    // Profile 3 is missing from the backup; 9 comes first, then a new one.
    const RestoreInput backup{.profiles = {profile(9, 7), profile(70, 3), profile(5)},
                              .rules = {rule(701, 70), rule(702, std::nullopt)},
                              .proxyGroups = {group(71, 70)},
                              .customProxies = {proxy(21)},
                              .proxyDialers = {ProxyDialer({.profileId = 70, .proxyId = 21, .target = "g71"})}};

    RestoreInput merge = backup;
    // A merge writes records as they are. Profiles 9 and 70 keep the orders 7 and 3 from the
    // backup, and 5, which carries none, loses the order 2 it had in the store.
    await(db_->restore(merge));
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM profiles ORDER BY id")),
              (QStringList{"1|NULL", "3|NULL", "5|NULL", "9|7", "70|3"}));
    // Rules 101 to 301 were there before and stay next to the two new ones.
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY id")),
              (QStringList{"101", "102", "201", "202", "301", "701", "702"}));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM proxy_dialers")), QStringList{"4"});

    RestoreInput override = backup;
    override.isOverride = true;
    // An override ignores the carried orders 7, 3 and none, and numbers the profiles 0, 1, 2 by
    // their place in the list.
    await(db_->restore(override));
    // The backup's order gives the positions; 1 and 3 went with their rows.
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM profiles ORDER BY \"order\"")),
              (QStringList{"9|0", "70|1", "5|2"}));
    // Rules, too, follow the order of the backup's list, global or not.
    EXPECT_EQ(column(QStringLiteral("SELECT id, profile_id FROM rules ORDER BY \"order\"")),
              (QStringList{"701|70", "702|NULL"}));
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups")), QStringList{"71"});
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM proxy_dialers")), QStringList{"70|21|g71"});
    // Custom proxy 22 was not in the backup and goes, though no profile owns it.
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM custom_proxies")), QStringList{"21"});
    // The backup has no marks and no scripts, so an override empties these tables as well.
    EXPECT_TRUE(column(QStringLiteral("SELECT * FROM disabled_rules")).isEmpty());
    EXPECT_TRUE(column(QStringLiteral("SELECT * FROM scripts")).isEmpty());
}

TEST_F(RestoreTest, MergePurgesOrphansAndAcceptsForwardReferences) {
    const RestoreInput backup{.profiles = {profile(80)},
                              // 801 belongs to a profile that exists nowhere; 802 is global.
                              .rules = {rule(801, 999), rule(802, std::nullopt)},
                              // A mark whose rule exists nowhere, and a valid one.
                              .disabledRules = {DisabledRule({.profileId = 80, .ruleId = 12345}),
                                                DisabledRule({.profileId = 80, .ruleId = 802})},
                              .proxyGroups = {group(81, 999), group(82, 80)},
                              // The link is written before the custom proxy it names.
                              .customProxies = {proxy(83)},
                              .proxyDialers = {ProxyDialer({.profileId = 80, .proxyId = 83, .target = "g82"}),
                                               ProxyDialer({.profileId = 80, .proxyId = 12345, .target = "g82"})}};
    // Declared before the subscription, whose callback refers to it, so it is destroyed after it.
    QList<QSet<QString>> reports;
    const DatabaseSubscription listening =
        db_->onTablesChanged([&reports](const QSet<QString> &tables) { reports.append(tables); });
    // Orphans do not make the restore fail. The rows go in first and those without a parent are
    // deleted at the end, which is also why a link may come before its proxy.
    await(db_->restore(backup));
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules WHERE id > 800 ORDER BY id")), QStringList{"802"});
    // The mark for rule 12345 is gone, while the one for the global rule 802, written by the same
    // restore, stays.
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM disabled_rules WHERE profile_id = 80")), QStringList{"80|802"});
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups WHERE id > 80")), QStringList{"82"});
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM proxy_dialers WHERE profile_id = 80")), QStringList{"80|83|g82"});
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }));
    // The wait above ends with the first report; handling the remaining events gives a second one
    // the chance to show up before counting.
    drainEvents();
    EXPECT_EQ(reports.size(), 1) << "one report for the whole restore";
}

TEST_F(RestoreTest, AFailureMidwayLeavesTheStoreAsItWas) {
    const QStringList before = dump();
    // Holds rows for tables on both sides of the failing step, so that there is finished work to
    // undo.
    RestoreInput backup{.profiles = {profile(90)},
                        .rules = {rule(901, 90)},
                        .proxyGroups = {group(91, 90)},
                        .clashProviders = {ClashProvider::create(QStringLiteral("r"))},
                        .isOverride = true};
    // The groups come after profiles, scripts and rules were replaced.
    await(db_->failNextStatementContaining(QStringLiteral("INSERT INTO \"proxy_groups\"")));
    // By now the old profiles and rules have been replaced, so the equal dump below shows that
    // they came back.
    EXPECT_THROW(await(db_->restore(backup)), DatabaseException);
    EXPECT_EQ(dump(), before);

    // The same for a merge failing in its last step.
    backup.isOverride = false;
    // In a merge, removing orphaned links comes after the backup's rows are written, so here the
    // complete set of writes has to be undone.
    await(db_->failNextStatementContaining(QStringLiteral("DELETE FROM proxy_dialers")));
    EXPECT_THROW(await(db_->restore(backup)), DatabaseException);
    EXPECT_EQ(dump(), before);

    // A group without any profile cannot be written: the task fails.
    backup.proxyGroups = {ProxyGroup({.id = 92, .name = QStringLiteral("x"), .type = GroupType::Selector})};
    // Nothing is armed to fail this time: the error comes from the data, hence the other exception
    // type, and the store must still be unchanged.
    EXPECT_THROW(await(db_->restore(backup)), InvalidDataException);
    EXPECT_EQ(dump(), before);
}

TEST_F(RestoreTest, DeletingAProfileTakesItsRowsWithIt) {
    // The result is the number of profiles deleted, so repeating the call gives 0 and is no error.
    EXPECT_EQ(await(db_->deleteProfile(3)), 1);
    EXPECT_EQ(await(db_->deleteProfile(3)), 0);
    // Rules 101 and 102 go with profile 3; the global rules and those of other profiles stay.
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY id")), (QStringList{"201", "202", "301"}));
    EXPECT_TRUE(column(QStringLiteral("SELECT * FROM disabled_rules")).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups")), QStringList{"12"});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM proxy_dialers WHERE profile_id = 3")), QStringList{"0"});
    // Custom proxies belong to no profile, so both remain even though the links of profile 3 are
    // gone.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), QStringList{"2"});
}

} // namespace
