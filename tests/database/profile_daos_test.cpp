/*
 * Checks how profiles, scripts, rule providers and icon sets are listed, written and replaced.
 * Tests start from the same fixture rows, change them through a DAO or a batch, and then read
 * either records, to check decoding, or raw rows, to check what was stored. The list order is
 * shared, but replacing is not: profiles get new positions from the list they are given, while
 * scripts keep the orders they carry.
 */
#include "tests/database/dao_test_support.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

using ProfileDaosTest = DaoTest;

TEST_F(ProfileDaosTest, ListsOrderByPositionNullsLastThenId) {
    // Orders 2, none, 1, none on ids 5, 3, 9, 1.
    const QList<qint64> expected{9, 5, 1, 3};
    // Id 9 has order 1 and id 5 has order 2, so they lead; 1 and 3 have none and follow by id.
    EXPECT_EQ(idsOf(got(db_->profilesDao().query())), expected);
    EXPECT_EQ(idsOf(got(db_->scriptsDao().query())), expected);
    EXPECT_EQ(idsOf(got(db_->clashProvidersDao().query())), expected) << "the proxy-kind row is not listed";
    EXPECT_EQ(idsOf(got(db_->iconSetsDao().query())), expected);

    // The same rule in memory.
    QList<Profile> profiles = got(db_->profilesDao().query());
    // Reversed first, so the sort has to restore the order and cannot pass by leaving the list
    // alone.
    std::reverse(profiles.begin(), profiles.end());
    std::sort(profiles.begin(), profiles.end(),
              [](const Profile &a, const Profile &b) { return ProfilesDao::compare(a, b) < 0; });
    EXPECT_EQ(idsOf(profiles), expected);
    // Equal elements must compare as 0; otherwise the less-than built on it would break what
    // std::sort requires.
    EXPECT_EQ(ProfilesDao::compare(profiles[0], profiles[0]), 0);

    QList<qint64> ids = got(db_->profilesDao().ids());
    // The expectation is about which ids come back, not their order, so both id lists are sorted
    // before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{1, 3, 5, 9}));
    QList<qint64> custom = got(db_->profilesDao().customIds());
    std::sort(custom.begin(), custom.end());
    EXPECT_EQ(custom, (QList<qint64>{3, 9}));
}

TEST_F(ProfileDaosTest, ProfileRoundTripsWithEmptyValuesStoredAsNull) {
    const Profile profile({.id = 40,
                           .type = ProfileType::url,
                           .label = QStringLiteral("sub"),
                           .url = QStringLiteral("https://sub.example/b"),
                           .ageSecretKey = QString(),
                           .lastUpdateDate = timeFromSeconds(1700000000),
                           .autoUpdateDuration = Duration(1500999),
                           .subscriptionInfo = SubscriptionInfo({.upload = 1, .total = 10}),
                           .selectedMap = OrderedMap<QString>{{QStringLiteral("G"), QStringLiteral("a")}},
                           .unfoldSet = OrderedSet<QString>{QStringLiteral("G")},
                           .extendType = ExtendType::script,
                           .scriptId = 9,
                           .order = 7});
    (void)await(
        db_->run([row = toCompanion(profile)](DbConnection &c) { return TableInfoExt<RawProfile>::put(c, row); }));
    // The empty key is stored as NULL, like the two fields that were not set. The duration is held
    // in microseconds but stored in whole milliseconds, cut and not rounded: 1500999 becomes 1500.
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT age_secret_key, provider_headers, overrides, "
                                        "auto_update_duration_millis FROM profiles WHERE id = 40")),
              QStringList{QStringLiteral("NULL|NULL|NULL|1500")});

    const std::optional<Profile> back = await(db_->profilesDao().get(40).getSingleOrNull());
    ASSERT_TRUE(back.has_value());
    // The 999 microseconds cut off on writing are the one difference; the stored 1500 reads back
    // as 1500000.
    EXPECT_EQ(*back, profile.copyWith({.autoUpdateDuration = Duration(1500000)}));
    EXPECT_FALSE(await(db_->profilesDao().get(41).getSingleOrNull()).has_value());

    // A row that cannot be read is left out of the list, and reads as none.
    LogCapture logs;
    // Written as SQL because the record type has no way to hold an unknown profile type.
    exec(*db_, QStringLiteral("UPDATE profiles SET type = 'remote' WHERE id = 5"));
    // Id 40 with order 7 stands behind 9 and before the rows without an order; id 5, order 2,
    // would have been second.
    EXPECT_EQ(idsOf(got(db_->profilesDao().query())), (QList<qint64>{9, 40, 1, 3}));
    EXPECT_FALSE(await(db_->profilesDao().get(5).getSingleOrNull()).has_value());
    // One message for the list and one for the single read, as both met the bad row.
    EXPECT_EQ(logs.matching(QStringLiteral("Skipped unreadable profiles row: ")).size(), 2);
}

TEST_F(ProfileDaosTest, ReplacingProfilesGivesPositionsAndCascades) {
    const QList<Profile> all = got(db_->profilesDao().query());
    const Profile a = *getProfile(all, 9);
    // The order of 99 is there to be ignored: the place in the list passed below decides.
    const Profile b = getProfile(all, 1)->copyWith({.order = 99});
    const Profile fresh({.id = 60, .label = QStringLiteral("new"), .autoUpdateDuration = Duration(0)});
    // The list gives b position 0, a position 1 and fresh position 2, whatever orders they held.
    // Profiles not in the list are deleted.
    runFilled([&](Batch &batch) { db_->profilesDao().setAllWithBatch(batch, {b, a, fresh}); });

    const QList<Profile> after = got(db_->profilesDao().query());
    EXPECT_EQ(idsOf(after), (QList<qint64>{1, 9, 60}));
    EXPECT_EQ(after[0].order(), 0);
    EXPECT_EQ(after[1].order(), 1);
    EXPECT_EQ(after[2].order(), 2);
    // Profile 3 went, with its own rules, disabled marks, groups and links;
    // global rules and custom proxies stay.
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT id FROM rules ORDER BY id")),
              (QStringList{QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("301")}));
    EXPECT_TRUE(rows(*db_, QStringLiteral("SELECT * FROM disabled_rules")).isEmpty());
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT id FROM proxy_groups")), QStringList{QStringLiteral("12")});
    // Profile 9 was in the new list and still has its links. Its row must therefore be updated in
    // place: deleting and inserting it again would cascade to them.
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT profile_id, proxy_id FROM proxy_dialers ORDER BY 1, 2")),
              (QStringList{QStringLiteral("9|21"), QStringLiteral("9|22")}));
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), QStringList{QStringLiteral("2")});
}

TEST_F(ProfileDaosTest, RuleProvidersReadDefaultsAndKeepToTheirKind) {
    const QList<ClashProvider> providers = got(db_->clashProvidersDao().query());
    // Asserted, because the lines below index up to 3; the provider without an order and with the
    // highest id among those comes last.
    ASSERT_EQ(providers.size(), 4);
    const ClashProvider &bare = providers[3]; // id 3: NULL behavior and format
    EXPECT_EQ(bare.id(), 3);
    // A NULL behavior reads as classical and a NULL format as yaml, so the row stays usable
    // instead of being skipped.
    EXPECT_EQ(bare.behavior(), RuleProviderBehavior::classical);
    EXPECT_EQ(bare.format(), RuleProviderFormat::yaml);
    EXPECT_EQ(providers[0].behavior(), RuleProviderBehavior::ipcidr);
    EXPECT_EQ(providers[0].format(), RuleProviderFormat::mrs);

    // The names from the query must match those the records compute for themselves; both lists are
    // sorted, as only the content matters.
    QStringList names = got(db_->clashProvidersDao().fileNames());
    QStringList expected;
    for (const ClashProvider &p : providers)
        expected.append(p.fileName());
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);

    // A write is always of kind rule and keeps its position unless given one.
    const ClashProvider added = ClashProvider({.id = 70,
                                               .label = QStringLiteral("r70"),
                                               .url = QString(),
                                               .behavior = RuleProviderBehavior::domain,
                                               .format = RuleProviderFormat::text,
                                               .order = 5});
    // The second argument wins over the record's own order, so 0 is stored and not 5.
    await(db_->clashProvidersDao().putAll({toCompanion(added, 0)}));
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT kind, \"order\" FROM clash_providers WHERE id = 70")),
              QStringList{QStringLiteral("rule|0")});

    // Replacing with nothing empties the whole table, other kinds included.
    runFilled([&](Batch &batch) { db_->clashProvidersDao().setAllWithBatch(batch, {}); });
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT COUNT(*) FROM clash_providers")), QStringList{QStringLiteral("0")});
}

TEST_F(ProfileDaosTest, ScriptsAndIconSetsWriteAndReplace) {
    const QList<IconSet> sets = got(db_->iconSetsDao().query());
    EXPECT_FALSE(sets[0].lastUpdateTime().has_value()) << "a set never downloaded";
    EXPECT_EQ(sets[3].icons().size(), 1);

    const Script script({.id = 80, .label = QStringLiteral("s80"), .lastUpdateTime = timeFromSeconds(5)});
    await(db_->scriptsDao().putAll({toCompanion(script, 4)}));
    // The position passed to toCompanion is the only difference from the script as written.
    EXPECT_EQ(await(db_->scriptsDao().get(80).getSingleOrNull()), script.copyWith({.order = 4}));

    // Scripts: upserted with their own orders, the others deleted afterwards.
    const QList<Script> scripts = got(db_->scriptsDao().query());
    // Passed as 5 then 9, yet the list below reads 9 then 5: each script keeps its own order, 2
    // and 1, and the place in the list has no effect. Scripts 80, 1 and 3 are not in it and go.
    runFilled([&](Batch &batch) { db_->scriptsDao().setAllWithBatch(batch, {scripts[1], scripts[0]}); });
    EXPECT_EQ(idsOf(got(db_->scriptsDao().query())), (QList<qint64>{9, 5}));

    const IconSet set({.id = 90, .name = QStringLiteral("i90"), .lastUpdateTime = timeFromSeconds(7)});
    runFilled([&](Batch &batch) { db_->iconSetsDao().setAllWithBatch(batch, {set}); });
    // The new set is the whole table now, and it reads back equal to what was written.
    EXPECT_EQ(got(db_->iconSetsDao().query()), QList<IconSet>{set});
}

} // namespace
