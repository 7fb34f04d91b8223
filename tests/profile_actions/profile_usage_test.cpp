// What still refers to groups, custom proxies and provider profiles before
// they are deleted, read from the real store.
#include "actions_fixture.h"
#include "veltrin/actions/profiles_action.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Sets up two custom profiles and a subscription whose groups and rules refer to each other by
// name, then asks the action who would be affected by a deletion. The core is never started, since
// the answers come from stored groups and rules. The names overlap on purpose: P is a proxy for
// profile 1 but a group in profile 2.
ProxyGroup group(qint64 id, const QString &name, QStringList proxies, QStringList use = {}) {
    // With no providers given, `use` is left unset instead of holding an empty list.
    return ProxyGroup({.id = id,
                       .name = name,
                       .type = GroupType::Selector,
                       .proxies = proxies,
                       .use = use.isEmpty() ? std::nullopt : std::optional<QStringList>(use)});
}

Rule targeting(qint64 id, const QString &target) {
    return Rule({.id = id,
                 .ruleAction = RuleAction::DOMAIN,
                 .content = QStringLiteral("d%1.com").arg(id),
                 .ruleTarget = target});
}

class ProfileUsageTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        action = container->controller(profilesActionProvider).get();
        auto profiles = container->controller(profilesProvider);
        profiles->put(Profile::custom(QStringLiteral("A")).copyWith({.id = 1}));
        profiles->put(Profile::custom(QStringLiteral("B")).copyWith({.id = 2}));
        // Providers are referred to by label, so the "Sub" in K's `use` below means this profile.
        profiles->put(
            Profile::normal(QStringLiteral("Sub"), QStringLiteral("https://sub.example.com/s")).copyWith({.id = 3}));
        settle();
        // A: G holds the proxy P, H holds G, a rule targets K.
        setGroups(1, {group(11, QStringLiteral("G"), {QStringLiteral("P")}),
                      group(12, QStringLiteral("H"), {QStringLiteral("G")}),
                      group(13, QStringLiteral("K"), {QStringLiteral("DIRECT")}, {QStringLiteral("Sub")})});
        setRules(1, {targeting(21, QStringLiteral("K"))});
        // B: its own group P shadows the proxy P its rule names.
        setGroups(2, {group(14, QStringLiteral("P"), {QStringLiteral("DIRECT")})});
        setRules(2, {targeting(22, QStringLiteral("P"))});
        // The usage queries read the store, so the groups and rules must have been written before
        // a test asks.
        settle();
    }
    void setGroups(qint64 profileId, QList<ProxyGroup> groups) {
        keep_.push_back(container->listen(proxyGroupsProvider(profileId), [](const auto &, const auto &) {}));
        // setAll() waits until the list has loaded, so it replaces a loaded list and does not race
        // with the first load.
        ASSERT_TRUE(spinUntil([&] { return container->read(proxyGroupsProvider(profileId)).hasValue(); }));
        container->controller(proxyGroupsProvider(profileId))->setAll(groups);
    }
    void setRules(qint64 profileId, QList<Rule> rules) {
        keep_.push_back(container->listen(profileRulesProvider(profileId), [](const auto &, const auto &) {}));
        ASSERT_TRUE(spinUntil([&] { return container->read(profileRulesProvider(profileId)).hasValue(); }));
        container->controller(profileRulesProvider(profileId))->setAll(rules);
    }
    static QList<qint64> idsOf(const QList<Profile> &profiles) {
        QList<qint64> ids;
        for (const Profile &p : profiles)
            ids.append(p.id());
        return ids;
    }

    ProfilesAction *action = nullptr;
    std::vector<CellSubscription> keep_;
};

TEST_F(ProfileUsageTest, GroupsProxiesAndProvidersInUse) {
    struct Case {
        QSet<qint64> deleting;
        QStringList inUse;
    };
    // The first two cases differ only in H: a reference counts while its holder stays, and no
    // longer when the holder is deleted in the same step. No case expects more than one name, so
    // the order of the result does not matter.
    const QList<Case> cases = {
        {{11}, {QStringLiteral("G")}}, // H still holds G
        {{11, 12}, {}},                // deleted together
        {{13}, {QStringLiteral("K")}}, // a rule targets K
        {{12}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(await(action->groupsInUse(1, c.deleting)).values(), c.inUse) << c.inUse.join(u',').toStdString();

    // Profile 1 uses the proxy through G. In profile 2 the rule's target P resolves to that
    // profile's own group, so the profile is not counted.
    EXPECT_EQ(idsOf(await(action->proxyUsers({QStringLiteral("P")}))), QList<qint64>({1}));
    EXPECT_TRUE(await(action->proxyUsers({QStringLiteral("Nobody")})).isEmpty());

    // K in profile 1 names the subscription in `use`. Nothing names profile 1 itself, so the next
    // question has an empty answer.
    EXPECT_EQ(idsOf(await(action->providerUsers(*profile(3)))), QList<qint64>({1}));
    EXPECT_TRUE(await(action->providerUsers(*profile(1))).isEmpty());
}

} // namespace
