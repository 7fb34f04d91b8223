// The Extend page as a card's menu opens it, in a window over the stand-in
// core as a real process and a loopback subscription server: the current
// profile never applied shows "Apply now" at once, which applies it
// (disabled meanwhile) and then says "Applied"; the mode, the script (a tap
// on the chosen one clears it) and the MATCH target are stored at once, the
// mode keeping the others; a profile that is not the current one never
// offers "Apply now"; the page's picture.
#include "tests/profile_views/profiles_fixture.h"
#include "tests/support/qt_print.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/views/profiles/extend_page.h"

using namespace veltrin;
using test::ProfilesPageTest;

TEST_F(ProfilesPageTest, TheExtendPageStoresItsChoicesAndAppliesTheCurrentProfile) {
    add("/a");
    add("/b");
    const Script script = Script::create(QStringLiteral("rewrite"));
    container->controller(scriptsProvider)->put(script);
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 2; }));
    const auto openExtend = [&](int row) -> views::ExtendPage * {
        model->act(QStringLiteral("extend"), row);
        QQuickItem *page = nullptr;
        harness->waitFor([&] { return (page = item(QStringLiteral("extendPage"))) != nullptr; });
        return page ? page->property("extend").value<views::ExtendPage *>() : nullptr;
    };
    views::ExtendPage *extend = openExtend(0);
    ASSERT_TRUE(extend);
    ASSERT_TRUE(harness->waitFor([&] { return extend->applyShown(); })) << "never applied: offered at once";
    EXPECT_EQ(extend->mode(), QStringLiteral("standard"));
    EXPECT_EQ(extend->matchTargets().mid(0, 2), (QStringList{QString(), QStringLiteral("DIRECT")}));
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());

    const qint64 id = container->read(profilesProvider).first().id();
    const auto stored = [&] { return *getProfile(container->read(profilesProvider), id); };
    extend->setMatchTarget(QStringLiteral("Gone"));
    ASSERT_TRUE(harness->waitFor([&] { return extend->matchTarget() == QStringLiteral("Gone"); }));
    extend->setMode(QStringLiteral("script"));
    ASSERT_TRUE(harness->waitFor([&] { return extend->scripts().size() == 1; }));
    const QString key = extend->scripts().first().toMap().value(QStringLiteral("key")).toString();
    extend->chooseScript(key);
    ASSERT_TRUE(harness->waitFor([&] { return stored().scriptId() == script.id(); }));
    EXPECT_EQ(stored().extendType(), ExtendType::script);
    EXPECT_EQ(stored().matchTarget(), std::optional<QString>(QStringLiteral("Gone")));
    extend->chooseScript(key);
    ASSERT_TRUE(harness->waitFor([&] { return !stored().scriptId(); }));
    extend->chooseScript(key);
    extend->setMode(QStringLiteral("standard"));
    extend->setMatchTarget(QString());
    ASSERT_TRUE(harness->waitFor([&] { return stored().extendType() == ExtendType::standard; }));
    EXPECT_EQ(stored().scriptId(), std::optional<qint64>(script.id()));
    EXPECT_FALSE(stored().matchTarget());

    extend->apply();
    EXPECT_TRUE(extend->applying());
    EXPECT_TRUE(extend->applyShown()) << "shown, disabled, while it applies";
    EXPECT_FALSE(extend->applyEnabled());
    ASSERT_TRUE(harness->waitFor([&] { return !extend->applying(); }, 15000));
    EXPECT_TRUE(presenter->notices.contains(QStringLiteral("Applied"))) << presenter->notices.join(u'\n').toStdString();
    EXPECT_FALSE(extend->applyShown());
    settle(800);
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("extend-page"), 24));

    ASSERT_TRUE(navigation::Navigator::of(item(QStringLiteral("extendPage")))->pop());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("extendPage")) == nullptr; }));
    extend = openExtend(1);
    ASSERT_TRUE(extend);
    extend->setMode(QStringLiteral("script"));
    settle(600);
    EXPECT_FALSE(extend->applyShown()) << "not the current profile";
}

// The MATCH target's choices and its error mark over the profile's loaded
// groups and proxies: a built-in name that is also a group's stands only
// with the groups; only a name nothing knows is marked, and nothing while
// the configuration has not loaded.
TEST(ExtendRulesTest, MatchTargetChoicesAndTheUnresolvedMark) {
    const ClashConfig outbounds(
        {.proxyGroups = {ProxyGroup({.id = 1, .name = QStringLiteral("DIRECT"), .type = GroupType::Selector}),
                         ProxyGroup({.id = 2, .name = QStringLiteral("Proxy"), .type = GroupType::Selector})},
         .proxies = {Proxy({.name = QStringLiteral("Tokyo"), .type = QStringLiteral("Shadowsocks")})}});
    const QStringList choices = views::matchTargetChoices(outbounds);
    EXPECT_EQ(choices.first(), QString());
    EXPECT_EQ(choices.count(QStringLiteral("DIRECT")), 1);
    EXPECT_EQ(choices.mid(choices.size() - 3),
              (QStringList{QStringLiteral("DIRECT"), QStringLiteral("Proxy"), QStringLiteral("Tokyo")}));
    EXPECT_EQ(views::matchTargetChoices(std::nullopt), (QStringList{QString()} + ruleTargetNames()));
    struct Case {
        std::optional<QString> target;
        bool loaded;
        bool unresolved;
    } cases[] = {
        {std::nullopt, true, false},
        {QStringLiteral("Gone"), true, true},
        {QStringLiteral("Gone"), false, false},
        {QStringLiteral("REJECT"), true, false},
        {QStringLiteral("Proxy"), true, false},
        {QStringLiteral("Tokyo"), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(views::matchTargetUnresolved(c.target, c.loaded ? std::optional(outbounds) : std::nullopt),
                  c.unresolved)
            << c.target.value_or(QStringLiteral("none")).toStdString();
}
