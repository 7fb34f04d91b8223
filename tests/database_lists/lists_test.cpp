/*
 * Exercises the lists of profiles, scripts, icon sets, rule providers and rules, checking each
 * change in the cell and in the stored rows. Rows are written first; the profile list is then
 * seeded through `reorder`, while the other lists are loaded through a watch. Profiles, scripts
 * and providers are shared by several tests that rename, move or delete entries, with `failNext`
 * forcing a rollback. `settle()` separates the immediate state of a list from its final one, so
 * checks of running writes come before it. Profiles and scripts are ordered by whole numbers,
 * rules by text keys.
 */
#include "tests/database_lists/lists_test_support.h"
#include "veltrin/common/collection_ext.h"
#include "veltrin/common/indexing.h"

namespace veltrin::test {
namespace {

// The default type is not custom, so a test that needs references to follow a rename must ask for
// `ProfileType::custom`.
Profile profile(qint64 id, std::optional<qint64> order, ProfileType type = ProfileType::file) {
    return Profile::normal(QStringLiteral("p%1").arg(id)).copyWith({.id = id, .type = type, .order = order});
}

ClashProvider provider(qint64 id, const QString &label) {
    return ClashProvider({.id = id,
                          .label = label,
                          .url = QStringLiteral("https://example.com/%1").arg(id),
                          .behavior = RuleProviderBehavior::domain,
                          .format = RuleProviderFormat::text,
                          .order = 0});
}

// The rule names its provider by label, not by id, which is why renaming a provider has to touch
// rules.
Rule ruleSet(qint64 id, const QString &set) {
    return Rule({.id = id, .ruleAction = RuleAction::RULE_SET, .ruleProvider = set});
}

// Without an order the list has to make the key itself; the tests on stored keys pass one.
Rule domain(qint64 id, std::optional<QString> order = std::nullopt) {
    return Rule(
        {.id = id, .ruleAction = RuleAction::DOMAIN, .content = QStringLiteral("d%1.com").arg(id), .order = order});
}

void storeProfile(const Profile &p) {
    QCoro::Task<void> task = database().run([p](DbConnection &c) { TableInfoExt<RawProfile>::put(c, toCompanion(p)); });
    await(std::move(task));
}

class ProfileListTest : public ListsTest {
protected:
    // Only fetches the cell. Each test stores its profiles and then calls `reorder` with the
    // stored rows before relying on the state.
    std::shared_ptr<Profiles> profiles() { return container_->controller(profilesProvider); }
};

TEST_F(ProfileListTest, StartUpSeedsTheStoredOrderAndRenumbersIt) {
    storeProfile(profile(1, 5));
    storeProfile(profile(2, std::nullopt));
    storeProfile(profile(3, 2));
    const QList<Profile> stored = await(database().profilesDao().query().get());
    profiles()->reorder(stored);
    // The stored orders are 5, none and 2 for the ids 1, 2 and 3. Sorting gives 3, then 1, and the
    // profile without an order goes last.
    EXPECT_EQ(idsOf(profiles()->state()), QList<qint64>({3, 1, 2}));
    settle();
    // Positions replace the old values, so the gap between 2 and 5 and the missing order are gone
    // from the rows as well.
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM profiles ORDER BY \"order\"")),
              QStringList({"3|0", "1|1", "2|2"}));

    // Unknown ids and unchanged results write nothing.
    profiles()->updateProfile(99, [](const Profile &p) { return p.copyWith({.label = QStringLiteral("x")}); });
    profiles()->updateProfile(1, [](const Profile &p) { return p; });
    // Counted before `settle()`, since a needless write would be finished afterwards and no longer
    // show.
    EXPECT_EQ(runningDatabaseWrites(), 0);

    profiles()->updateProfile(1, [](const Profile &p) { return p.copyWith({.label = QStringLiteral("renamed")}); });
    // Profile 1 is at index 1, because the seeding put profile 3 before it.
    EXPECT_EQ(profiles()->state()[1].label(), QStringLiteral("renamed"));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM profiles WHERE id = 1")), QStringList({"renamed"}));
}

TEST_F(ProfileListTest, AFailedDeleteBringsTheProfileBackAndReachesTheCaller) {
    for (qint64 id : {1, 2, 3})
        storeProfile(profile(id, id - 1));
    profiles()->reorder(await(database().profilesDao().query().get()));
    settle();
    failNext(QStringLiteral("DELETE FROM profiles"));
    QCoro::Task<void> deleting = profiles()->del(2);
    // The error travels through the returned task, so the caller has to await it to learn of the
    // failure.
    EXPECT_THROW(await(std::move(deleting)), DatabaseException);
    settle();
    // The profile returns to its old place in the middle, not to the end.
    EXPECT_EQ(idsOf(profiles()->state()), QList<qint64>({1, 2, 3}));
    // No notice appears, because the caller already received the error and would otherwise report
    // it a second time.
    EXPECT_TRUE(presenter_->notices.empty());

    // The same delete without a forced failure succeeds, so the failed one left the list usable.
    QCoro::Task<void> again = profiles()->del(2);
    await(std::move(again));
    EXPECT_EQ(idsOf(profiles()->state()), QList<qint64>({1, 3}));
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM profiles ORDER BY id")), QStringList({"1", "3"}));
}

// The callback given to `rewriteCustom` writes through the connection and returns edits by profile
// id. Its own statements and the writes of those edits commit or roll back as one.
TEST_F(ProfileListTest, ARewriteIsOneTransactionWithTheProfileChanges) {
    storeProfile(profile(1, 0, ProfileType::custom));
    storeProfile(profile(2, 1));
    profiles()->reorder(await(database().profilesDao().query().get()));
    settle();
    const QList<Profile> before = profiles()->state();

    // The caller's change fails: nothing is applied, the error reaches it.
    QCoro::Task<void> failing = profiles()->rewriteCustom([](DbConnection &c) -> ProfileEdits {
        // This update runs before the throw, so `p2` still being stored afterwards proves a
        // rollback and not merely a skipped write.
        c.execute(QStringLiteral("UPDATE profiles SET label = 'half' WHERE id = 2"));
        throw DatabaseException(QStringLiteral("disk full"));
    });
    EXPECT_THROW(await(std::move(failing)), DatabaseException);
    EXPECT_EQ(profiles()->state(), before);
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM profiles ORDER BY id")), QStringList({"p1", "p2"}));

    // A profile write that fails rolls back the caller's change too.
    failNext(QStringLiteral("INSERT INTO \"profiles\""));
    QCoro::Task<void> rolledBack = profiles()->rewriteCustom([](DbConnection &c) -> ProfileEdits {
        c.execute(QStringLiteral("UPDATE profiles SET label = 'half' WHERE id = 2"));
        return {{1, [](const Profile &p) { return p.copyWith({.label = QStringLiteral("edited")}); }}};
    });
    EXPECT_THROW(await(std::move(rolledBack)), std::exception);
    EXPECT_EQ(profiles()->state(), before);
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM profiles ORDER BY id")), QStringList({"p1", "p2"}));

    // Success: both land, and the list takes the profile change.
    QCoro::Task<void> done = profiles()->rewriteCustom([](DbConnection &c) -> ProfileEdits {
        // The direct statement changes the url of profile 2 and the edit changes the label of
        // profile 1, so the final rows `edited|` and `p2|u` show each part on its own.
        c.execute(QStringLiteral("UPDATE profiles SET url = 'u' WHERE id = 2"));
        return {{1, [](const Profile &p) { return p.copyWith({.label = QStringLiteral("edited")}); }}};
    });
    await(std::move(done));
    EXPECT_EQ(profiles()->state()[0].label(), QStringLiteral("edited"));
    EXPECT_EQ(column(QStringLiteral("SELECT label, url FROM profiles ORDER BY id")), QStringList({"edited|", "p2|u"}));
}

// Group 11 of the custom profile 1 names profile 2 by its label in `use`. Changing that label must
// rewrite the reference in the same transaction.
TEST_F(ProfileListTest, ALabelChangeReachesTheCustomProfilesThatUseIt) {
    storeProfile(profile(1, 0, ProfileType::custom));
    storeProfile(profile(2, 1).copyWith({.label = QStringLiteral("A")}));
    exec([](DbConnection &c) {
        // Written as plain SQL, so `use` holds exactly the JSON text that the later checks
        // compare.
        c.execute(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type, proxies, use, definition, "
                                 "\"order\") VALUES (11, 1, 'G', 'select', NULL, '[\"A\"]', '{}', 'a0')"));
    });
    profiles()->reorder(await(database().profilesDao().query().get()));
    settle();

    Profile renamed = profiles()->state()[1].copyWith({.label = QStringLiteral("B")});
    profiles()->put(renamed);
    EXPECT_EQ(profiles()->state()[1].label(), QStringLiteral("B"));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM profiles WHERE id = 2")), QStringList({"B"}));
    EXPECT_EQ(column(QStringLiteral("SELECT use FROM proxy_groups WHERE id = 11")), QStringList({"[\"B\"]"}));

    // A failure in the rename leaves the groups and the label as they were.
    failNext(QStringLiteral("UPDATE \"proxy_groups\""));
    profiles()->put(profiles()->state()[1].copyWith({.label = QStringLiteral("C")}));
    settle();
    EXPECT_EQ(profiles()->state()[1].label(), QStringLiteral("B"));
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM profiles WHERE id = 2")), QStringList({"B"}));
    EXPECT_EQ(column(QStringLiteral("SELECT use FROM proxy_groups WHERE id = 11")), QStringList({"[\"B\"]"}));
    // Nothing awaits this `put`, so its failure shows up as a notice, unlike that of `del`.
    EXPECT_EQ(presenter_->notices.size(), 1u);
}

class ItemListTest : public ListsTest {};

TEST_F(ItemListTest, MovingRenumbersOnlyWhatChanged) {
    for (qint64 id : {1, 2, 3, 4})
        exec([id](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(id, id - 1))); });
    CellSubscription watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    scripts->order(3, 0);
    // Moving index 3 to index 0 shifts the other three down by one: 1, 2, 3, 4 becomes 4, 1, 2, 3.
    EXPECT_EQ(idsOf(scripts->list()), QList<qint64>({4, 1, 2, 3}));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM scripts ORDER BY \"order\"")), QStringList({"4", "1", "2", "3"}));
    // The numbers remain 0 to 3 without gaps or duplicates after the move.
    EXPECT_EQ(column(QStringLiteral("SELECT \"order\" FROM scripts ORDER BY \"order\"")),
              QStringList({"0", "1", "2", "3"}));

    // A script unknown to the list is not deleted; an icon set always is
    // (the delete is seen failing).
    failNext(QStringLiteral("DELETE FROM \"scripts\""));
    scripts->del(77);
    settle();
    // The forced failure was ready, so an attempted delete would have produced a notice; none
    // means that no DELETE on scripts was sent.
    EXPECT_TRUE(presenter_->notices.empty());
    failNext(QStringLiteral("DELETE FROM \"icon_sets\""));
    CellSubscription icons = watchLoaded(iconSetsProvider);
    container_->controller(iconSetsProvider)->del(77);
    settle();
    EXPECT_EQ(presenter_->notices.size(), 1u);
    failNext(QString()); // no marker left behind
}

// A drag that began on four items ends after a database watch shrank the
// list to two: the move is refused before the list or a row changes.
TEST_F(ItemListTest, AMoveWithStaleIndicesIsRefusedBeforeAnythingChanges) {
    for (qint64 id : {1, 2, 3, 4})
        exec([id](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(id, id - 1))); });
    exec([](DbConnection &c) {
        TableInfoExt<RawRule>::put(c, toCompanion(domain(1, QStringLiteral("a0"))));
        TableInfoExt<RawRule>::put(c, toCompanion(domain(2, QStringLiteral("a1"))));
    });
    CellSubscription scriptsWatched = watchLoaded(scriptsProvider);
    CellSubscription rulesWatched = watchLoaded(globalRulesProvider);
    auto scripts = container_->controller(scriptsProvider);
    auto rules = container_->controller(globalRulesProvider);
    // Deletes behind the list's back, so the list learns of it only through its watch.
    exec([](DbConnection &c) { c.execute(QStringLiteral("DELETE FROM scripts WHERE id > 2")); });
    // Wait for the shrink first: while the list still holds four items, index 3 is valid and the
    // move would be accepted.
    ASSERT_TRUE(spinUntil([&] { return scripts->list().size() == 2; }));

    const QList<Script> scriptsBefore = scripts->list();
    const QList<Rule> rulesBefore = rules->list();
    // With two items only 0 and 1 are valid. The pairs cover a source past the end, a target past
    // the end, a negative source, and 2 to 2, which would move nothing but is refused as well.
    const std::pair<qsizetype, qsizetype> stale[] = {{3, 0}, {0, 3}, {-1, 0}, {2, 2}};
    for (const auto &[from, to] : stale) {
        EXPECT_THROW(scripts->order(from, to), ReorderIndexError) << from << " -> " << to;
        // Rules compute a text key from their neighbours instead of a number, so the same index
        // check has to come before that step too.
        EXPECT_THROW(rules->order(from, to), ReorderIndexError) << from << " -> " << to;
    }
    EXPECT_EQ(scripts->list(), scriptsBefore);
    EXPECT_EQ(rules->list(), rulesBefore);
    // Must precede `settle()`: a refused move may not even start a write.
    EXPECT_EQ(runningDatabaseWrites(), 0);
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM scripts ORDER BY id")), QStringList({"1|0", "2|1"}));
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM rules ORDER BY id")), QStringList({"1|a0", "2|a1"}));
}

// Rules 100 and 101 both name provider R, but only 100 belongs to a custom profile. The rename to
// S must reach that one and leave the rule of the file profile alone.
TEST_F(ItemListTest, RenamingARuleProviderReachesCustomProfilesInOneTransaction) {
    storeProfile(profile(1, 0, ProfileType::custom));
    storeProfile(profile(2, 1));
    exec([](DbConnection &c) {
        TableInfoExt<RawClashProvider>::put(c, toCompanion(provider(10, QStringLiteral("R"))));
        TableInfoExt<RawRule>::put(c, toCompanion(ruleSet(100, QStringLiteral("R")), 1));
        TableInfoExt<RawRule>::put(c, toCompanion(ruleSet(101, QStringLiteral("R")), 2));
    });
    container_->controller(profilesProvider)->reorder(await(database().profilesDao().query().get()));
    CellSubscription watching = watchLoaded(clashProvidersProvider);
    auto providers = container_->controller(clashProvidersProvider);

    // A failure inside the rename rolls back the rules and the list.
    failNext(QStringLiteral("INSERT INTO \"clash_providers\""));
    providers->put(provider(10, QStringLiteral("S")));
    settle();
    EXPECT_EQ(providers->list()[0].label(), QStringLiteral("R"));
    EXPECT_EQ(column(QStringLiteral("SELECT rule_provider FROM rules ORDER BY id")), QStringList({"R", "R"}));
    EXPECT_EQ(presenter_->notices.size(), 1u);

    providers->put(provider(10, QStringLiteral("S")));
    EXPECT_EQ(providers->list()[0].label(), QStringLiteral("S"));
    settle();
    // Only the custom profile's rule follows.
    EXPECT_EQ(column(QStringLiteral("SELECT rule_provider FROM rules ORDER BY id")), QStringList({"S", "R"}));
    EXPECT_EQ(column(QStringLiteral("SELECT label FROM clash_providers")), QStringList({"S"}));
}

class RuleListTest : public ListsTest {};

TEST_F(RuleListTest, KeysPlaceNewRulesFirstAndReplacementsStayWithTheirProfile) {
    CellSubscription watching = watchLoaded(globalRulesProvider);
    auto rules = container_->controller(globalRulesProvider);
    // None of the three has a key, so the list makes them, and sorting by key must give the order
    // in which they were passed.
    rules->putAll({domain(1), domain(2), domain(3)});
    settle();
    const QStringList keys = column(QStringLiteral("SELECT \"order\" FROM rules ORDER BY \"order\""));
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY \"order\"")), QStringList({"1", "2", "3"}));

    // A new rule without a key goes before every other one.
    rules->put(domain(4));
    // Checked before the write settles, so the new rule takes the first place in the list at once.
    EXPECT_EQ(idsOf(rules->list()).first(), 4);
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY \"order\"")).first(), QStringLiteral("4"));

    // Deleting ids the list does not hold leaves the list as it is.
    const QList<Rule> current = rules->list();
    rules->delAll({999});
    EXPECT_EQ(rules->list(), current);
    settle();

    // Replacing a profile's rules touches no other rule.
    storeProfile(profile(7, 0, ProfileType::custom));
    CellSubscription own = watchLoaded(profileRulesProvider(7));
    auto profileRules = container_->controller(profileRulesProvider(7));
    profileRules->setAll({domain(20), domain(21)});
    settle();
    // Rule 22 replaces both 20 and 21, which must disappear from the table as well as from the
    // list.
    profileRules->setAll({domain(22)});
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules WHERE profile_id = 7")), QStringList({"22"}));
    // The four global rules are 1 to 4. Rows without a profile are outside what this list may
    // replace.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM rules WHERE profile_id IS NULL")), QStringList({"4"}));
    EXPECT_EQ(idsOf(profileRules->list()), QList<qint64>({22}));

    // Switching a global rule off twice keeps one entry and one row.
    CellSubscription off = watchLoaded(profileDisabledRuleIdsProvider(7));
    auto disabled = container_->controller(profileDisabledRuleIdsProvider(7));
    // Called twice without a wait, so the second call meets the entry of the first while its write
    // may still be running.
    disabled->put(1);
    disabled->put(1);
    EXPECT_EQ(disabled->list(), QList<qint64>({1}));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT rule_id FROM disabled_rules WHERE profile_id = 7")), QStringList({"1"}));
    disabled->del(1);
    settle();
    // The query has no profile filter, so it shows that the table is empty and not just that
    // profile 7 has no entry.
    EXPECT_TRUE(column(QStringLiteral("SELECT rule_id FROM disabled_rules")).isEmpty());
}

TEST_F(RuleListTest, AKeyThatCannotBeMadeFailsBeforeAnythingChanges) {
    exec([](DbConnection &c) {
        TableInfoExt<RawRule>::put(c, toCompanion(domain(1, QStringLiteral("b0"))));
        TableInfoExt<RawRule>::put(c, toCompanion(domain(2, QStringLiteral("a0"))));
        TableInfoExt<RawRule>::put(c, toCompanion(domain(3, QStringLiteral("a1"))));
    });
    CellSubscription watching = watchLoaded(globalRulesProvider);
    auto rules = container_->controller(globalRulesProvider);
    // Sets the list in an order its keys contradict: `b0` stands before `a0` and `a1`, although it
    // sorts after both.
    rules->setList({domain(1, QStringLiteral("b0")), domain(2, QStringLiteral("a0")), domain(3, QStringLiteral("a1"))});
    const QList<Rule> before = rules->list();
    // Moving rule 3 between two keys out of order cannot make a key.
    EXPECT_THROW(rules->order(2, 1), OrderKeyError);
    EXPECT_EQ(rules->list(), before);
    EXPECT_EQ(runningDatabaseWrites(), 0);
}

} // namespace
} // namespace veltrin::test
