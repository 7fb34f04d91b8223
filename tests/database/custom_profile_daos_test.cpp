/*
 * Checks how rules, proxy links, proxy groups and custom proxies are read, watched, renamed and
 * replaced, starting from rows that are already stored when a test begins. Reads go through got,
 * direct writes through await, and list writes through runFilled, which fills a batch. Raw SQL
 * makes the damaged or unusual rows and shows the stored text where the mapped objects would hide
 * it. Profiles 3 and 9 serve as each other's control: a change to one must leave the other alone.
 * Steps within a test depend on the rows left by earlier ones.
 */
#include "tests/database/dao_test_support.h"
#include "veltrin/common/json.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

using CustomProfileDaosTest = DaoTest;

// Leaves the profile id and the order key unset, so whatever a stored rule has of either comes
// from the write.
Rule ruleNamed(qint64 id, RuleAction action, std::optional<QString> content,
               std::optional<QString> provider = std::nullopt) {
    return Rule({.id = id, .ruleAction = action, .content = content, .ruleProvider = provider});
}

TEST_F(CustomProfileDaosTest, RuleQueriesKeepOwnersApartAndOrderKeysNullsLast) {
    RulesDao rules = db_->rulesDao();
    EXPECT_EQ(idsOf(got(rules.queryProfileRules(3))), (QList<qint64>{101, 102}));
    EXPECT_EQ(idsOf(got(rules.queryGlobalRules())), (QList<qint64>{201, 202}));
    // Own rules first (a1, then the one without key), then the globals not
    // disabled for the profile.
    EXPECT_EQ(idsOf(got(rules.queryAddedRules(3))), (QList<qint64>{101, 102, 201}));
    // The mark on rule 202 belongs to profile 3, so profile 9 still gets both global rules after
    // its own.
    EXPECT_EQ(idsOf(got(rules.queryAddedRules(9))), (QList<qint64>{301, 201, 202}));
    EXPECT_EQ(got(rules.queryDisabledRuleIds(3)), QList<qint64>{202});

    // Plain mapped reads: one unreadable rule fails the whole read.
    exec(*db_, QStringLiteral("UPDATE rules SET rule_action = 'DOMAIN-SUFFIX' WHERE id = 102"));
    EXPECT_THROW(got(rules.queryProfileRules(3)), RowMappingError);
}

TEST_F(CustomProfileDaosTest, AddedRulesWatchFollowsRulesAndDisabledMarks) {
    RulesDao rules = db_->rulesDao();
    // Declared before the subscription, so it outlives the callback that refers to it. Each write
    // below waits for its own emission, which ties the counts 2 to 5 to one change each.
    QList<QList<qint64>> emissions;
    const DatabaseSubscription watching =
        rules.queryAddedRules(3).watch([&emissions](QList<Rule> list) { emissions.append(idsOf(list)); });
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 1; }));
    EXPECT_EQ(emissions.last(), (QList<qint64>{101, 102, 201}));

    // A disabled mark changes the list; so does a rule moved to the front
    // and a rule given to the profile.
    (void)await(rules.putDisabled(3, 201));
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 2; }));
    // With 201 and 202 both disabled for the profile, only its own rules are left.
    EXPECT_EQ(emissions.last(), (QList<qint64>{101, 102}));
    (void)await(rules.delDisabled(3, 202));
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 3; }));
    EXPECT_EQ(emissions.last(), (QList<qint64>{101, 102, 202}));
    // The key a0 sorts before the a1 of rule 101, so 102, which had no key, moves to the front.
    // The result counts the changed rows.
    EXPECT_EQ(await(rules.order(QStringLiteral("a0"), 102)), 1);
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 4; }));
    EXPECT_EQ(emissions.last(), (QList<qint64>{102, 101, 202}));
    (void)await(rules.putRule(Rule({.id = 302, .profileId = 9, .ruleAction = RuleAction::MATCH}), 3));
    // The rule names profile 9, but the profile given to putRule wins: 302 joins the own rules of
    // profile 3, ahead of the global one.
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 5; }));
    EXPECT_EQ(emissions.last(), (QList<qint64>{102, 101, 302, 202}));

    // A row that cannot be read reaches the error callback.
    std::exception_ptr failure;
    // The list callback ignores its rows, because a first read may still succeed before the damage
    // below is done.
    const DatabaseSubscription failing =
        rules.queryProfileRules(3).watch([](QList<Rule>) {}, [&failure](std::exception_ptr error) { failure = error; });
    exec(*db_, QStringLiteral("UPDATE rules SET rule_action = 'nope' WHERE id = 101"));
    EXPECT_TRUE(spinUntil([&] { return failure != nullptr; }));
}

TEST_F(CustomProfileDaosTest, ReplacingProfileRulesTakesFreshKeysAndTheProfile) {
    RulesDao rules = db_->rulesDao();
    // Carries another profile and a late key on purpose; neither may survive the replacement,
    // where the place in the list decides.
    const Rule r3 = Rule({.id = 503, .profileId = 9, .ruleAction = RuleAction::MATCH, .order = QStringLiteral("z")});
    const Rule r1 = ruleNamed(501, RuleAction::DOMAIN, QStringLiteral("one.example"));
    runFilled([&](Batch &batch) { rules.setProfileRulesWithBatch(3, batch, {r3, r1}); });
    const QList<Rule> after = got(rules.queryProfileRules(3));
    EXPECT_EQ(idsOf(after), (QList<qint64>{503, 501}));
    for (const Rule &rule : after)
        EXPECT_EQ(rule.profileId(), 3);
    // Both rules need a key here, also 501, which came without one, and the keys must rise in list
    // order.
    EXPECT_LT(*after[0].order(), *after[1].order());
    // Only the rules of the given profile are replaced; the one of profile 9 stays.
    EXPECT_EQ(idsOf(got(rules.queryProfileRules(9))), QList<qint64>{301});

    // Chunked deletes: 1,801 ids in one batch, their disabled marks with them.
    QList<qint64> ids{201, 202};
    // The ids 10000 to 11798 are 1,799 fillers that make the list long; with 201 and 202 that
    // gives 1,801.
    for (qint64 id = 10000; id < 11799; ++id)
        ids.append(id);
    await(rules.delRules(ids));
    EXPECT_TRUE(got(rules.queryGlobalRules()).isEmpty());
    EXPECT_TRUE(rows(*db_, QStringLiteral("SELECT * FROM disabled_rules")).isEmpty());
}

TEST_F(CustomProfileDaosTest, RenamingARuleSetFindsExactlyItsUsers) {
    // Each row is one case: 601 names the set directly, 602 inside a nested rule, 603 has a longer
    // name with the same start, 604 belongs to another profile, 605 would match if the underscore
    // were a LIKE wildcard, and 606 differs only in case.
    exec(*db_, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_provider, rule_target) "
                              "VALUES (601, 3, 'RULE_SET', NULL, 'geo_cn', 'DIRECT'), "
                              "(602, 3, 'AND', '((RULE-SET,geo_cn),(NETWORK,TCP))', NULL, 'DIRECT'), "
                              "(603, 3, 'OR', '((RULE-SET,geo_cnx),(NETWORK,UDP))', NULL, 'DIRECT'), "
                              "(604, 9, 'RULE_SET', NULL, 'geo_cn', 'DIRECT'), "
                              "(605, 3, 'NOT', '((RULE-SET,geoXcn))', NULL, 'DIRECT'), "
                              "(606, 3, 'AND', '((RULE-SET,GEO_CN),(NETWORK,TCP))', NULL, 'DIRECT')"));
    RulesDao rules = db_->rulesDao();
    EXPECT_EQ(got(rules.profileIdsUsingRuleProvider(QStringLiteral("geo_cn"))), (QSet<qint64>{3, 9}));
    EXPECT_EQ(got(rules.profileIdsUsingRuleProvider(QStringLiteral("geoXcn"))), QSet<qint64>{3});
    // A percent sign is an ordinary character too; as a wildcard it would find several of these
    // rows.
    EXPECT_TRUE(got(rules.profileIdsUsingRuleProvider(QStringLiteral("geo%"))).isEmpty());

    // No profiles means no change, not a change everywhere. The new name comes before the old one
    // in the arguments.
    EXPECT_EQ(await(rules.renameRuleProvider({}, QStringLiteral("cn"), QStringLiteral("geo_cn"))), 0);
    // Counts both kinds of use in profile 3: the provider column of 601 and the nested content of
    // 602.
    EXPECT_EQ(await(rules.renameRuleProvider({3}, QStringLiteral("cn"), QStringLiteral("geo_cn"))), 2);
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT id, rule_provider, content FROM rules WHERE id > 600 ORDER BY id")),
              (QStringList{QStringLiteral("601|cn|NULL"), QStringLiteral("602|NULL|((RULE-SET,cn),(NETWORK,TCP))"),
                           QStringLiteral("603|NULL|((RULE-SET,geo_cnx),(NETWORK,UDP))"),
                           QStringLiteral("604|geo_cn|NULL"), QStringLiteral("605|NULL|((RULE-SET,geoXcn))"),
                           QStringLiteral("606|NULL|((RULE-SET,GEO_CN),(NETWORK,TCP))")}));

    // One transaction: a failure on the nested part undoes the direct part.
    const QStringList before = dump();
    // After the rename 601 uses cn directly and 602 uses it nested. The failure is set on the
    // content update, so an update of 601 made before it has to be rolled back.
    await(db_->failNextStatementContaining(QStringLiteral("UPDATE rules SET content")));
    EXPECT_THROW(await(rules.renameRuleProvider({9, 3}, QStringLiteral("geo"), QStringLiteral("cn"))),
                 DatabaseException);
    EXPECT_EQ(dump(), before);
}

TEST_F(CustomProfileDaosTest, TargetRenamesAndReferenceLookups) {
    RulesDao rules = db_->rulesDao();
    ProxyDialersDao dialers = db_->proxyDialersDao();
    const QStringList names{QStringLiteral("G3"), QStringLiteral("G9"), QStringLiteral("cp1"), QStringLiteral("x")};
    // The answer holds only names that are in use as a target, grouped by profile: x is nowhere,
    // and cp1 is the target of a proxy link but of no rule.
    EXPECT_EQ(got(rules.targetsNaming(names)),
              (NamesByProfile{{3, {QStringLiteral("G3")}}, {9, {QStringLiteral("G9")}}}));
    EXPECT_EQ(got(dialers.targetsNaming(names)),
              (NamesByProfile{{3, {QStringLiteral("G3")}}, {9, {QStringLiteral("G9"), QStringLiteral("cp1")}}}));

    // The new name comes first, then the old one, and the rename stays within the given profile.
    EXPECT_EQ(await(rules.renameRuleTarget(3, QStringLiteral("Main"), QStringLiteral("G3"))), 1);
    EXPECT_EQ(await(dialers.renameTarget(3, QStringLiteral("Main"), QStringLiteral("G3"))), 1);
    EXPECT_EQ(got(rules.targetsNaming({QStringLiteral("Main")})), (NamesByProfile{{3, {QStringLiteral("Main")}}}));

    // A link without target is removed, only that one.
    EXPECT_EQ(await(dialers.set(9, 21, std::nullopt)), 1);
    EXPECT_EQ(got(dialers.query(9)),
              QList<ProxyDialer>{ProxyDialer({.profileId = 9, .proxyId = 22, .target = QStringLiteral("cp1")})});
    // Proxy 21 is linked in profile 3 as well, and that link must survive the removal in profile
    // 9.
    EXPECT_EQ(got(dialers.query(3)).size(), 1);
    // Deleting a custom proxy removes its links in every profile.
    await(db_->customProxiesDao().delAll({21}));
    EXPECT_TRUE(got(dialers.query(3)).isEmpty());
}

TEST_F(CustomProfileDaosTest, GroupsReadTheirOptionsUnderTheColumns) {
    ProxyGroupsDao groups = db_->proxyGroupsDao();
    LogCapture logs;
    // The definition has a name of its own that contradicts the name column, to show which of the
    // two is used.
    exec(*db_, QStringLiteral("UPDATE proxy_groups SET definition = '{\"name\":\"X\",\"interval\":300,"
                              "\"lazy\":true}' WHERE id = 11"));
    exec(*db_, QStringLiteral("UPDATE proxy_groups SET definition = 'not json' WHERE id = 12"));
    const QList<ProxyGroup> three = got(groups.query(3));
    ASSERT_EQ(three.size(), 1);
    EXPECT_EQ(three[0].name(), QStringLiteral("G3")) << "the column wins over the definition";
    EXPECT_EQ(three[0].interval(), 300);
    EXPECT_EQ(three[0].lazy(), true);
    EXPECT_EQ(three[0].proxies(), QStringList{QStringLiteral("DIRECT")});
    const QList<ProxyGroup> nine = got(groups.query(9));
    ASSERT_EQ(nine.size(), 1);
    // Damaged options do not cost the group itself: it is still returned, with the interval unset.
    EXPECT_FALSE(nine[0].interval().has_value());
    EXPECT_EQ(logs.matching(QStringLiteral("Discarded damaged proxy group options and restored defaults: ")).size(), 1);

    // Written back, the definition holds only what has no column.
    await(groups.order(3, QStringLiteral("b0"), three[0]));
    // The stray name X is gone from the definition, while interval and lazy, which have no column,
    // are kept.
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT name, type, definition, \"order\" FROM proxy_groups WHERE id = 11")),
              QStringList{QStringLiteral("G3|select|{\"interval\":300,\"lazy\":true}|b0")});
    EXPECT_EQ(got(groups.profileGroupsCount(3)), 1);
    QStringList names = got(groups.names(9));
    EXPECT_EQ(names, QStringList{QStringLiteral("G3")});

    // An unknown group type still fails the read after salvaging.
    exec(*db_, QStringLiteral("UPDATE proxy_groups SET type = 'bogus' WHERE id = 12"));
    // The type has a column of its own, so falling back to default options cannot repair it.
    EXPECT_ANY_THROW(got(groups.query(9)));
    // A group with no profile id at all cannot be written.
    const ProxyGroup orphan({.id = 13, .name = QStringLiteral("O"), .type = GroupType::Selector});
    // The group carries no profile id and the second argument supplies none, so the conversion
    // throws before anything reaches the database.
    EXPECT_THROW(toCompanion(orphan, std::nullopt), InvalidDataException);
}

TEST_F(CustomProfileDaosTest, RenamingAProviderRewritesUseAndPositions) {
    // Provider A is used twice and also serves as a key in use-position, so a rename has to reach
    // the list and the definition alike. Both groups get the same text.
    exec(*db_, QStringLiteral("UPDATE proxy_groups SET use = '[\"A\",\"C\",\"A\"]', definition = "
                              "'{\"use-position\":{\"A\":0,\"C\":1},\"interval\":5}' WHERE id IN (11, 12)"));
    ProxyGroupsDao groups = db_->proxyGroupsDao();
    EXPECT_EQ(got(groups.profileIdsUsing(QStringLiteral("A"))), (QSet<qint64>{3, 9}));
    await(groups.renameUse({3}, QStringLiteral("B"), QStringLiteral("A")));
    // In group 11 both uses of A and its position key become B, with order, positions and interval
    // unchanged. Group 12 belongs to profile 9 and keeps A.
    EXPECT_EQ(
        rows(*db_, QStringLiteral("SELECT id, use, definition FROM proxy_groups ORDER BY id")),
        (QStringList{QStringLiteral("11|[\"B\",\"C\",\"B\"]|{\"use-position\":{\"B\":0,\"C\":1},\"interval\":5}"),
                     QStringLiteral("12|[\"A\",\"C\",\"A\"]|{\"use-position\":{\"A\":0,\"C\":1},\"interval\":5}")}));
    EXPECT_EQ(got(groups.profileIdsUsing(QStringLiteral("A"))), QSet<qint64>{9});

    // The identity issues no statement (the transaction's BEGIN would fail).
    const QList<ProxyGroup> nine = got(groups.query(9));
    // The letter E occurs in BEGIN, SELECT and UPDATE alike, so practically any statement would
    // fail and the rewrite would throw.
    await(db_->failNextStatementContaining(QStringLiteral("E")));
    await(groups.rewrite(nine, [](const ProxyGroup &g) { return g; }));
    // The failure above was not used up. Replacing it with text that no statement contains lets
    // the next rewrite, which does change something, go through.
    await(db_->failNextStatementContaining(QStringLiteral("\x01 nothing matches")));
    await(groups.rewrite(nine, [](const ProxyGroup &g) { return g.copyWith({.interval = 60}); }));
    EXPECT_EQ(got(groups.query(9))[0].interval(), 60);
}

TEST_F(CustomProfileDaosTest, CustomProxiesReadTolerantly) {
    exec(*db_, QStringLiteral("UPDATE custom_proxies SET empty_options = '[\"username\",\"noSuchField\"]' "
                              "WHERE id = 22"));
    CustomProxiesDao proxies = db_->customProxiesDao();
    QList<CustomProxy> all = got(proxies.query());
    ASSERT_EQ(idsOf(all), (QList<qint64>{21, 22}));
    // The unknown field name is dropped and the known one kept, so one bad entry does not spoil
    // the list.
    EXPECT_EQ(all[1].emptyOptions(), OrderedSet<ProxyField>{ProxyField::username});
    EXPECT_TRUE(all[0].emptyOptions().isEmpty());

    LogCapture logs;
    exec(*db_, QStringLiteral("UPDATE custom_proxies SET definition = '{broken' WHERE id = 21"));
    // Unlike the plain rule reads, this one leaves out the unreadable row, logs it and returns the
    // rest.
    EXPECT_EQ(idsOf(got(proxies.query())), QList<qint64>{22});
    EXPECT_EQ(logs.matching(QStringLiteral("Skipped unreadable custom_proxies row: ")).size(), 1);

    // Replacing gives fresh keys in list order; written options come back.
    const CustomProxy moved = all[1].copyWith({.order = QStringLiteral("zz")});
    runFilled([&](Batch &batch) { proxies.setAllWithBatch(batch, {moved, all[0]}); });
    all = got(proxies.query());
    EXPECT_EQ(idsOf(all), (QList<qint64>{22, 21}));
    EXPECT_EQ(all[0].emptyOptions(), moved.emptyOptions());
    EXPECT_EQ(all[0].definition(), moved.definition());
}

// Batches write each list in one step, without reading rowids back: the
// rows stored are those the single-row upsert of the same change set
// stores, an id another owner holds moves here, and an id named twice
// keeps its last row.
TEST_F(CustomProfileDaosTest, BatchWritesStoreWhatSingleUpsertsStore) {
    RulesDao rules = db_->rulesDao();
    runFilled([&](Batch &batch) {
        rules.setProfileRulesWithBatch(3, batch,
                                       {ruleNamed(301, RuleAction::DOMAIN, QStringLiteral("moved.example")),
                                        ruleNamed(601, RuleAction::DOMAIN, QStringLiteral("first.example")),
                                        ruleNamed(601, RuleAction::DOMAIN, QStringLiteral("last.example"))});
    });
    const QList<Rule> own = got(rules.queryProfileRules(3));
    ASSERT_EQ(idsOf(own), (QList<qint64>{301, 601}));
    EXPECT_EQ(own[0].content(), QStringLiteral("moved.example"));
    EXPECT_EQ(own[1].content(), QStringLiteral("last.example"));
    // Rule 301 was the only own rule of profile 9, so its move leaves that profile with none.
    EXPECT_TRUE(got(rules.queryProfileRules(9)).isEmpty());

    CustomProxiesDao proxies = db_->customProxiesDao();
    const QList<CustomProxy> stored = got(proxies.query());
    ASSERT_EQ(stored.size(), 2);
    // Four entries for three ids: 21 loses its key and gains two empty options, 23 is new, and 22
    // comes twice. The second 22 is built from the stored proxy, not from the first, so the key k
    // must not turn up in the result: the last row replaces the earlier one whole.
    const QList<CustomProxy> written{
        stored[0].copyWith({.order = std::nullopt,
                            .emptyOptions = OrderedSet<ProxyField>{ProxyField::username, ProxyField::password}}),
        stored[1].copyWith({.order = QStringLiteral("k")}),
        CustomProxy::fromDefinition(Json::parse(R"({"name":"n\u00e9","type":"ss","port":1})"), 23),
        stored[1].copyWith({.definition = Json::parse(R"({"name":"again","type":"http"})")})};
    runFilled([&](Batch &batch) { proxies.putAllWithBatch(batch, written); });
    QStringList expected;
    // Ordered by id, 21, 22, 23, to match the query below; written[1] is left out because
    // written[3] overrides it.
    for (const CustomProxy &proxy : {written[0], written[3], written[2]}) {
        QStringList cells;
        // Takes the cells from the same conversion a single write uses. Their order has to match
        // the columns selected below, since both sides are compared as text joined by bars.
        for (const auto &[column, value] : RowTraits<RawCustomProxy>::columns(toCompanion(proxy)))
            cells.append(std::holds_alternative<QString>(value) ? std::get<QString>(value) : sqlValueText(value));
        expected.append(cells.join(u'|'));
    }
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT id, definition, \"order\", empty_options FROM custom_proxies "
                                        "ORDER BY id")),
              expected);
}

} // namespace
