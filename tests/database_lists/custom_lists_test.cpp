/*
 * Runs the list cells behind custom profiles (proxy groups, proxies, dialer links and rules)
 * against a test database. The tests that use stored rows write them directly, hold a watch
 * through `watchLoaded`, change the list through its controller and call `settle()` before
 * comparing the list with SQL read through `column`. Checks placed before `settle()` look at the
 * list or at the number of running writes while a write may still be pending. `failNext` makes a
 * matching statement fail, which shows that the list and the rows go back together. The last test
 * replaces the database watch with streams that deliver inside the watch call.
 */
#include "tests/database_lists/lists_test_support.h"
#include "veltrin/common/indexing.h"

namespace veltrin::test {
namespace {

// The group carries no order key: `storeGroup` passes one beside it, and groups handed to a list
// get theirs from the list.
ProxyGroup group(qint64 id, const QString &name, QStringList proxies = {}) {
    return ProxyGroup({.id = id, .name = name, .type = GroupType::Selector, .proxies = proxies});
}

CustomProxy customProxy(qint64 id, const QString &name) {
    return CustomProxy::fromDefinition(Json{{"name", name.toStdString()}, {"type", "socks5"}}, id);
}

// The id goes into the content, so id 100 gives `d100.com` and no two rules with different ids
// match the same domain.
Rule targeting(qint64 id, const QString &target, std::optional<QString> order = std::nullopt) {
    return Rule({.id = id,
                 .ruleAction = RuleAction::DOMAIN,
                 .content = QStringLiteral("d%1.com").arg(id),
                 .ruleTarget = target,
                 .order = order});
}

// The id also serves as the label suffix and the order: id 2 is stored as `c2` with order 2.
void storeCustomProfile(qint64 id, const QString &pickedGroup = {}, const QString &pick = {}) {
    OrderedMap<QString> picks;
    // Without a picked group the map stays empty, so no entry with an empty key is stored.
    if (!pickedGroup.isEmpty())
        picks.set(pickedGroup, pick);
    const Profile p = Profile::normal(QStringLiteral("c%1").arg(id))
                          .copyWith({.id = id, .type = ProfileType::custom, .order = id})
                          .copyWith({.selectedMap = picks});
    // The profile is captured by value, so the job has its own copy while it runs.
    QCoro::Task<void> task = database().run([p](DbConnection &c) { TableInfoExt<RawProfile>::put(c, toCompanion(p)); });
    await(std::move(task));
}

void storeGroup(qint64 profileId, const ProxyGroup &g, const QString &order) {
    QCoro::Task<void> task =
        database().run([=](DbConnection &c) { TableInfoExt<RawProxyGroup>::put(c, toCompanion(g, profileId, order)); });
    await(std::move(task));
}

class CustomListsTest : public ListsTest {
protected:
    // Seeds the profile list from the stored rows, so profiles must be stored before this call.
    // `reorder` may renumber them, and `settle()` lets those writes end so that they don't count
    // in a later check of `runningDatabaseWrites()`.
    std::shared_ptr<Profiles> profiles() {
        auto cell = container_->controller(profilesProvider);
        cell->reorder(await(database().profilesDao().query().get()));
        settle();
        return cell;
    }
};

// Both profiles have a group A and a rule that targets A, but only the one in profile 1 is
// renamed. Rows 21 and 200 are the controls that must keep the old name.
TEST_F(CustomListsTest, RenamingAGroupReachesItsProfileOnlyAndRollsBackWhole) {
    storeCustomProfile(1, QStringLiteral("A"), QStringLiteral("x"));
    storeCustomProfile(2);
    storeGroup(1, group(11, QStringLiteral("A"), {QStringLiteral("x")}), QStringLiteral("a0"));
    // This group lists A as a member, so the rename has to rewrite its proxies and leave `DIRECT`
    // alone.
    storeGroup(1, group(12, QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("DIRECT")}),
               QStringLiteral("a1"));
    storeGroup(2, group(21, QStringLiteral("A")), QStringLiteral("a0"));
    exec([](DbConnection &c) {
        TableInfoExt<RawCustomProxy>::put(c, toCompanion(customProxy(5, QStringLiteral("x"))));
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(100, QStringLiteral("A")), 1));
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(200, QStringLiteral("A")), 2));
        // Links proxy 5 to group A in profile 1, a reference held outside both the groups and the
        // rules.
        TableInfoExt<RawProxyDialer>::put(c, proxyDialersInsert(1, 5, QStringLiteral("A")));
    });
    auto list = profiles();
    CellSubscription watching = watchLoaded(proxyGroupsProvider(1));
    auto groups = container_->controller(proxyGroupsProvider(1));
    const QList<ProxyGroup> before = groups->list();

    // A name another group bears is refused; its own name is fine.
    EXPECT_FALSE(groups->put(before[1].copyWith({.name = QStringLiteral("A")})));
    // Checked before `settle()`, which would let a wrongly started write finish unseen.
    EXPECT_EQ(runningDatabaseWrites(), 0);
    EXPECT_TRUE(groups->put(before[1]));
    settle();

    // Joins the groups, rules and dialer targets into one list of `|`-separated rows, so a single
    // comparison covers each table that refers to a group by name.
    const auto stored = [this] {
        return column(QStringLiteral("SELECT id, name, proxies FROM proxy_groups ORDER BY id")) +
               column(QStringLiteral("SELECT id, rule_target FROM rules ORDER BY id")) +
               column(QStringLiteral("SELECT target FROM proxy_dialers"));
    };
    const QStringList storedBefore = stored();

    // The group's own row fails last: the rename of the references is undone
    // with it, and both lists come back. (A write that fails at once may roll
    // back before the call returns, so only the end state is checked.)
    failNext(QStringLiteral("INSERT INTO \"proxy_groups\""));
    // The result is true although the write fails: it tells that the name was accepted, not that
    // the row was stored.
    EXPECT_TRUE(groups->put(before[0].copyWith({.name = QStringLiteral("B")})));
    settle();
    EXPECT_EQ(groups->list(), before);
    EXPECT_EQ(stored(), storedBefore);
    // The pick lives in the profile list, a different cell from the groups, so its return to A has
    // to be checked separately.
    EXPECT_EQ(list->state()[0].selectedMap().value(QStringLiteral("A")), QStringLiteral("x"));
    // One failed rename gives one notice, even though two lists are restored.
    EXPECT_EQ(presenter_->notices.size(), 1u);

    EXPECT_TRUE(groups->put(before[0].copyWith({.name = QStringLiteral("B")})));
    settle();
    // Group 11, the member in group 12, rule 100 and the dialer target (the last entry) now say B,
    // while 21 and 200 of profile 2 still say A.
    EXPECT_EQ(stored(), QStringList({"11|B|[\"x\"]", "12|G|[\"B\",\"DIRECT\"]", "21|A|[]", "100|B", "200|A", "B"}));
    EXPECT_EQ(list->state()[0].selectedMap().value(QStringLiteral("B")), QStringLiteral("x"));
    EXPECT_FALSE(list->state()[0].selectedMap().contains(QStringLiteral("A")));
    // Reads the stored pick as text. The quotes in the pattern make it match the whole name B and
    // not a longer name containing that letter.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM profiles WHERE id = 1 AND selected_map LIKE '%\"B\"%'")),
              QStringList({"1"}));
}

// Proxy P becomes Q. In profile 2 a group is already called Q, so rewriting its references would
// point them at that group; they keep P. Profile 1 has no such group and follows the rename.
TEST_F(CustomListsTest, RenamingAProxySkipsProfilesWhereTheNameMeansAGroup) {
    storeCustomProfile(1);
    storeCustomProfile(2);
    storeGroup(1, group(11, QStringLiteral("G"), {QStringLiteral("P")}), QStringLiteral("a0"));
    storeGroup(2, group(21, QStringLiteral("Q"), {QStringLiteral("P")}), QStringLiteral("a0"));
    exec([](DbConnection &c) {
        TableInfoExt<RawCustomProxy>::put(c, toCompanion(customProxy(5, QStringLiteral("P")), QStringLiteral("a0")));
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(100, QStringLiteral("P")), 1));
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(200, QStringLiteral("P")), 2));
    });
    profiles();
    CellSubscription watching = watchLoaded(customProxiesProvider);
    auto proxies = container_->controller(customProxiesProvider);
    proxies->put(customProxy(5, QStringLiteral("Q")).copyWith({.order = QStringLiteral("a0")}));
    // The new name shows at once, before the write has settled.
    EXPECT_EQ(proxies->list()[0].name(), QStringLiteral("Q"));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id, proxies FROM proxy_groups ORDER BY id")),
              QStringList({"11|[\"Q\"]", "21|[\"P\"]"}));
    EXPECT_EQ(column(QStringLiteral("SELECT id, rule_target FROM rules ORDER BY id")), QStringList({"100|Q", "200|P"}));

    // A new proxy goes to the end whatever key it carries; setAll keeps,
    // updates and deletes by id.
    proxies->put(customProxy(6, QStringLiteral("R")).copyWith({.order = QStringLiteral("Zz")}));
    // An assertion that stops the test, because the next lines read index 1.
    ASSERT_EQ(proxies->list().size(), 2);
    EXPECT_GT(*proxies->list()[1].order(), QStringLiteral("a0"));
    EXPECT_NE(*proxies->list()[1].order(), QStringLiteral("Zz"));
    settle();
    // Proxy 5 is missing here and gets deleted, 6 is updated and 7 is added. Neither proxy carries
    // a key, and the stored keys are those generated for a list of two.
    proxies->setAll({customProxy(6, QStringLiteral("R2")), customProxy(7, QStringLiteral("S"))});
    settle();
    const QStringList keys = indexing().generateNKeys(2);
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM custom_proxies ORDER BY id")),
              QStringList({"6|" + keys[0], "7|" + keys[1]}));
    EXPECT_EQ(proxies->list()[0].name(), QStringLiteral("R2"));
}

TEST_F(CustomListsTest, GroupKeysMovesAndCopies) {
    storeCustomProfile(1);
    // This row is absent from the later `setAll`, which must delete it: the keys query then
    // returns ids 1 to 3 only.
    storeGroup(1, group(99, QStringLiteral("old")), QStringLiteral("a0"));
    CellSubscription watching = watchLoaded(proxyGroupsProvider(1));
    CellSubscription count = watchLoaded(profileGroupsCountProvider(1));
    CellSubscription names = watchLoaded(customGroupNamesProvider);
    EXPECT_EQ(container_->read(profileGroupsCountProvider(1)).valueOrNull(), std::optional<qint64>(1));
    auto groups = container_->controller(proxyGroupsProvider(1));

    groups->setAll({group(1, QStringLiteral("a")), group(2, QStringLiteral("b")), group(3, QStringLiteral("c"))});
    settle();
    const QStringList keys = indexing().generateNKeys(3);
    EXPECT_EQ(column(QStringLiteral("SELECT id, \"order\" FROM proxy_groups ORDER BY id")),
              QStringList({"1|" + keys[0], "2|" + keys[1], "3|" + keys[2]}));
    // The name cell follows the table too: `old` is gone with its row.
    EXPECT_EQ(container_->read(customGroupNamesProvider).valueOrNull(),
              std::optional(QSet<QString>({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})));

    // The first to the end: a key after the former last one.
    groups->order(0, 2);
    // The second index is the place the item has after the move: taking 1 out of 1, 2, 3 and
    // placing it at index 2 gives 2, 3, 1.
    EXPECT_EQ(idsOf(groups->list()), QList<qint64>({2, 3, 1}));
    EXPECT_GT(*groups->list()[2].order(), keys[2]);
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups ORDER BY \"order\"")), QStringList({"2", "3", "1"}));

    // A copy of the last group lands after it; an empty map writes nothing.
    groups->insertAfterEach({});
    EXPECT_EQ(runningDatabaseWrites(), 0);
    // The map key is the id of the group to follow, here 1, which now stands last. The copy brings
    // its own id and no order key.
    groups->insertAfterEach({{1, group(4, QStringLiteral("a copy"))}});
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups ORDER BY \"order\"")),
              QStringList({"2", "3", "1", "4"}));
    EXPECT_EQ(container_->read(profileGroupsCountProvider(1)).valueOrNull(), std::optional<qint64>(4));

    // Removes the first and the last group in one call; the two left keep their relative order.
    groups->delAll({2, 4});
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM proxy_groups ORDER BY \"order\"")), QStringList({"3", "1"}));
}

TEST_F(CustomListsTest, DialerLinksAreSetAndCleared) {
    storeCustomProfile(1);
    exec([](DbConnection &c) {
        TableInfoExt<RawCustomProxy>::put(c, toCompanion(customProxy(5, QStringLiteral("P"))));
        TableInfoExt<RawCustomProxy>::put(c, toCompanion(customProxy(6, QStringLiteral("Q"))));
    });
    CellSubscription watching = watchLoaded(proxyDialersProvider(1));
    auto dialers = container_->controller(proxyDialersProvider(1));
    dialers->setAll(DialerLinks({{5, QStringLiteral("G")}, {6, QStringLiteral("H")}}));
    settle();
    // The two calls follow each other without a wait, so the second must build on the result of
    // the first: 5 loses its link and 6 changes from H to K.
    dialers->set(5, std::nullopt);
    dialers->set(6, QStringLiteral("K"));
    EXPECT_EQ(dialers->list(), DialerLinks({{6, QStringLiteral("K")}}));
    settle();
    // Clearing a link deletes its row instead of storing an empty target.
    EXPECT_EQ(column(QStringLiteral("SELECT proxy_id, target FROM proxy_dialers")), QStringList({"6|K"}));
}

TEST_F(CustomListsTest, RuleCopiesLandAfterTheirRulesOrRollBack) {
    storeCustomProfile(7);
    exec([](DbConnection &c) {
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(1, QStringLiteral("A"), QStringLiteral("a0")), 7));
        // With the keys `a0` and `a1`, the copy of rule 1 needs a key between the two and the copy
        // of rule 2 one after `a1`.
        TableInfoExt<RawRule>::put(c, toCompanion(targeting(2, QStringLiteral("A"), QStringLiteral("a1")), 7));
    });
    CellSubscription watching = watchLoaded(profileRulesProvider(7));
    auto rules = container_->controller(profileRulesProvider(7));

    // The write fails: the copies leave the list again.
    failNext(QStringLiteral("INSERT INTO \"rules\""));
    rules->insertAfterEach({{1, targeting(10, QStringLiteral("B"))}, {2, targeting(20, QStringLiteral("C"))}});
    settle();
    EXPECT_EQ(idsOf(rules->list()), QList<qint64>({1, 2}));
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY \"order\"")), QStringList({"1", "2"}));

    // The same ids are inserted again, which works only because the rollback left neither rows nor
    // list entries of them.
    rules->insertAfterEach({{1, targeting(10, QStringLiteral("B"))}, {2, targeting(20, QStringLiteral("C"))}});
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY \"order\"")), QStringList({"1", "10", "2", "20"}));
    // The watch may still hand over a result read before the commit; the
    // list ends with the stored rules.
    EXPECT_TRUE(spinUntil([&] { return idsOf(rules->list()) == QList<qint64>({1, 10, 2, 20}); }));
    // The copies were built without a profile; the list stores them under its own profile, 7.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT profile_id FROM rules")), QStringList({"7"}));
}

// Qt runs a watch's first delivery inside the watch call when the query
// already finished; the cells must keep that result instead of starting
// (and staying) loading.
class AtOnceCount : public DatabaseStream<qint64> {
protected:
    // Calls `onData` before the subscription is returned, so the receiver must be ready for a
    // value while it has no subscription yet.
    DatabaseSubscription watch(std::function<void(qint64)> onData, std::function<void(std::exception_ptr)>) override {
        onData(7);
        return DatabaseSubscription();
    }
};
const auto atOnceCountProvider = notifierCell<AtOnceCount>("atOnceCount");

// The same early delivery for a cell built on `OptimisticMixin`, which receives its list through
// `watchList`.
class AtOnceList : public OptimisticMixin<QList<qint64>> {
protected:
    DatabaseSubscription watchList(std::function<void(QList<qint64>)> onData,
                                   std::function<void(std::exception_ptr)>) override {
        onData({1, 2});
        return DatabaseSubscription();
    }
    // Returns the same list as the watch, so a reread does not change the expected value.
    QCoro::Task<QList<qint64>> readList() override { co_return QList<qint64>({1, 2}); }
};
const auto atOnceListProvider = notifierCell<AtOnceList>("atOnceList");

TEST_F(CustomListsTest, AResultDeliveredDuringTheWatchCallIsTheFirstState) {
    // Read without `watchLoaded` or `settle()`: a cell that was still loading would give no value
    // here.
    EXPECT_EQ(container_->read(atOnceCountProvider).valueOrNull(), std::optional<qint64>(7));
    EXPECT_EQ(container_->read(atOnceListProvider).valueOrNull(), std::optional(QList<qint64>({1, 2})));
}

} // namespace
} // namespace veltrin::test
