// Importing a configuration file into custom profiles: what is created,
// reused and refused, with the subscriptions and rule sets it names served
// by a loopback server and the profiles validated by the stand-in core.
#include "actions_fixture.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/common/message_exception.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Feeds whole configuration files to the action in two steps: readCustomImport() parses and
// refuses, and importCustomProfile() takes the result and stores it. SetUp starts the core, serves
// one subscription and one rule set, and creates the custom profiles 1 and 2 as targets. Groups,
// rules and dialers are stored for each profile, whereas proxies, rule providers and subscriptions
// are shared, which is why a second import can reuse them. Results are read through the cells that
// keep_ holds open, after settle().
class CustomImportActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        startCore();
        action = container->controller(profilesActionProvider).get();
        server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "proxies: []\n"); });
        server.route("/ads.yaml",
                     [](const TestRequest &) { return TestReply::text(200, "payload:\n  - DOMAIN,ads.example\n"); });
        // The generated ids are replaced by 1 and 2, so the tests can name the profiles and their
        // per-profile lists directly.
        for (qint64 id : {1, 2})
            container->controller(profilesProvider)
                ->put(Profile::custom(QStringLiteral("c%1").arg(id)).copyWith({.id = id}));
        for (qint64 id : {1, 2}) {
            // The callbacks do nothing; the subscriptions are there so that the lists stay loaded
            // between an import and the checks that read them.
            keep_.push_back(container->listen(proxyGroupsProvider(id), [](const auto &, const auto &) {}));
            keep_.push_back(container->listen(profileRulesProvider(id), [](const auto &, const auto &) {}));
            keep_.push_back(container->listen(proxyDialersProvider(id), [](const auto &, const auto &) {}));
        }
        keep_.push_back(container->listen(customProxiesProvider, [](const auto &, const auto &) {}));
        keep_.push_back(container->listen(clashProvidersProvider, [](const auto &, const auto &) {}));
        settle();
    }
    // The text is put together on each call because the server's address is known only at run
    // time. It ties everything together: P1 dials through G, G uses both providers, and the first
    // rule needs the ads rule set.
    QByteArray file() const {
        return "proxy-providers:\n"
               "  sub: {type: http, url: \"" +
               server.url(QStringLiteral("/sub")).toString().toUtf8() +
               "\"}\n"
               "  local: {type: inline, payload: [{name: L1, type: socks5, server: 1.1.1.1, port: 1080}]}\n"
               "rule-providers:\n"
               "  ads: {type: http, url: \"" +
               server.url(QStringLiteral("/ads.yaml")).toString().toUtf8() +
               "\", behavior: classical}\n"
               "proxies:\n"
               "  - {name: P1, type: socks5, server: 2.2.2.2, port: 1080, dialer-proxy: G}\n"
               "proxy-groups:\n"
               "  - {name: G, type: select, proxies: [P1], use: [sub, local]}\n"
               "rules:\n"
               "  - RULE-SET,ads,G\n"
               "  - SUB-RULE,(DOMAIN,a.com),x\n"
               "  - MATCH,G\n";
    }
    template <typename Handle> auto listOf(const Handle &handle) { return container->controller(handle)->list(); }

    TestHttpServer server;
    ProfilesAction *action = nullptr;
    std::vector<CellSubscription> keep_;
};

TEST_F(CustomImportActionTest, AnImportReplacesTheStructureAndAddsWhatItNeedsOnce) {
    const CustomProfileImport read = await(action->readCustomImport(1, file()));
    // Of the three rules the SUB-RULE is dropped and counted, which leaves the two that are
    // checked below.
    EXPECT_EQ(read.droppedSubRules(), 1);
    await(action->importCustomProfile(1, read));
    settle();

    ASSERT_EQ(listOf(proxyGroupsProvider(1)).size(), 1);
    EXPECT_EQ(listOf(proxyGroupsProvider(1)).first().name(), QStringLiteral("G"));
    EXPECT_EQ(listOf(profileRulesProvider(1)).size(), 2);
    ASSERT_EQ(listOf(customProxiesProvider).size(), 1);
    const CustomProxy p1 = listOf(customProxiesProvider).first();
    // The dialer is not part of the shared proxy. It is stored for the profile under the proxy's
    // id, so another profile can use P1 with a different dialer.
    ASSERT_TRUE(container->controller(proxyDialersProvider(1))->list().find(p1.id()));
    EXPECT_EQ(*container->controller(proxyDialersProvider(1))->list().find(p1.id()), QStringLiteral("G"));
    // The subscription and the inline provider became profiles that loaded.
    QStringList created;
    // The custom profiles are the two targets from SetUp, so any other type was created by the
    // import.
    for (const Profile &p : profiles())
        if (p.type() != ProfileType::custom) {
            created.append(p.label());
            EXPECT_TRUE(hasFile(p.id())) << p.label().toStdString();
        }
    // Sorted because the order of creation is not part of what is promised.
    created.sort();
    EXPECT_EQ(created, QStringList({QStringLiteral("local"), QStringLiteral("sub")}));
    ASSERT_EQ(listOf(clashProvidersProvider).size(), 1);
    // The rule provider is more than a row: its file has been downloaded as well.
    EXPECT_TRUE(QFile::exists(listOf(clashProvidersProvider).first().path()));
    EXPECT_TRUE(presenter->notices.isEmpty()) << presenter->notices.join(u'\n').toStdString();

    // The same file into a second profile reuses the subscription, the rule
    // provider and the proxy.
    await(action->importCustomProfile(2, await(action->readCustomImport(2, file()))));
    settle();
    // One request over both imports means that the second one found the existing subscription and
    // did not download it again.
    EXPECT_EQ(server.requestsTo("/sub").size(), 1);
    EXPECT_EQ(listOf(clashProvidersProvider).size(), 1);
    EXPECT_EQ(listOf(customProxiesProvider).size(), 1);
    // Groups belong to a profile, so the second one gets its own G.
    EXPECT_EQ(listOf(proxyGroupsProvider(2)).size(), 1);
}

TEST_F(CustomImportActionTest, RefusedFilesChangeNothingAndFailedLoadsAreShown) {
    // The first file has no section that can be imported. The second has rules, but FOO is no
    // known type, and the message quotes the offending line.
    const QList<std::pair<QByteArray, QString>> refused = {
        {"tun: {enable: true}\n", QStringLiteral("This file is not a config that can be imported")},
        {"rules:\n  - FOO,bar,DIRECT\n",
         QStringLiteral(
             "FOO,bar,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT")},
    };
    for (const auto &[bytes, message] : refused) {
        try {
            await(action->readCustomImport(1, bytes));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << bytes.toStdString();
        } catch (const MessageException &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // Subscriptions that cannot be fetched (gone, or not over http) stay,
    // and their failures show.
    const QByteArray broken = "proxy-providers:\n  gone: {type: http, url: \"" +
                              server.url(QStringLiteral("/gone")).toString().toUtf8() +
                              "\"}\n  local: {type: http, url: \"file:///etc/hosts\"}\nrules:\n  - MATCH,DIRECT\n";
    // The import itself does not throw when a subscription fails to load; the failure only reaches
    // the presenter.
    await(action->importCustomProfile(1, await(action->readCustomImport(1, broken))));
    settle();
    // Both failures are gathered into one notice with a count.
    EXPECT_EQ(presenter->notices, QStringList({QStringLiteral("2 items failed")}));
    // The two profiles from SetUp plus "gone" and "local". The refused files added none.
    EXPECT_EQ(profiles().size(), 4);
    EXPECT_EQ(listOf(profileRulesProvider(1)).size(), 1);
}

} // namespace
