// The configuration build: a custom profile is merged whole, with the
// proxies its groups list and the providers it uses injected; the effective
// patch without TUN authorisation.
#include "actions_fixture.h"
#include "veltrin/profiles/script.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/yaml/yaml.h"

using namespace veltrin;
using namespace veltrin::test;

// The tests store profiles, proxies, groups, rules and scripts in the container, make a profile
// current and apply it, then read back the configuration file that applying wrote. Writes to the
// database run behind the controllers, so a test that applies a profile drains them before it sets
// the current profile. The recorded setupConfig calls show what the core was sent, and the file at
// configFilePath shows what it was given to run. The test of the effective patch applies nothing
// and compares returned values only.
TEST_F(ActionsTest, CustomProfileIsMergedWholeWithItsProxiesAndInjectedProviders) {
    startCore();
    const Profile custom = Profile::custom(QStringLiteral("Mine"));
    // Profile 1 is stored beside the custom one because the group below uses it by name, and the
    // build has to turn that name into a provider.
    putProfiles({fileProfile(1), custom}, {1});
    const qint64 id = custom.id();

    auto proxies = container->controller(customProxiesProvider);
    // The number after the definition is the id of the proxy. It is kept apart from the JSON,
    // while groups refer to a proxy by its name.
    proxies->put(CustomProxy::fromDefinition(
        Json{{"name", "Alpha"}, {"type", "socks5"}, {"server", "192.0.2.1"}, {"port", 1080}}, 21));
    // Listed by no group: left out.
    proxies->put(CustomProxy::fromDefinition(
        Json{{"name", "Unused"}, {"type", "socks5"}, {"server", "192.0.2.2"}, {"port", 1080}}, 22));
    auto groups = container->controller(proxyGroupsProvider(id));
    // The group decides what is injected: Alpha through its proxies and Profile 1 through use. A
    // stored proxy named in neither place stays out.
    groups->put(ProxyGroup({.profileId = id,
                            .id = 31,
                            .name = QStringLiteral("Main"),
                            .type = GroupType::Selector,
                            .proxies = QStringList{QStringLiteral("Alpha")},
                            .use = QStringList{QStringLiteral("Profile 1")}}));
    // Both rule providers are stored, but only ads is named by a rule, so other shows that being
    // stored is not enough to be injected.
    ClashProvider ads = ClashProvider::create(QStringLiteral("ads"));
    ClashProvider other = ClashProvider::create(QStringLiteral("other"));
    container->controller(clashProvidersProvider)->put(ads);
    container->controller(clashProvidersProvider)->put(other);
    // The RULE-SET rule carries the provider name in its second field and the target group in its
    // third, which is what brings ads into the configuration.
    container->controller(profileRulesProvider(id))
        ->setAll({Rule::parse(u"RULE-SET,ads,Main", 41), Rule::parse(u"MATCH,Main", 42)});
    // Applying before the queued writes have landed could build from rows that are not there yet.
    await(drainDatabaseWrites());
    setCurrent(id);

    EXPECT_TRUE(await(setup()->applyProfile()));
    const QList<Json> sent = calls(QStringLiteral("setupConfig"));
    ASSERT_EQ(sent.size(), 1);
    // The setup call for a custom profile carries no base member, so the checks that follow look
    // at the written file for the full content.
    EXPECT_FALSE(sent[0]["arguments"].contains("base"));

    const Json config = loadPlainYaml(readFile(appPath().configFilePath()).toStdString());
    ASSERT_TRUE(config.contains("proxies"));
    // Two proxies are stored and one is expected. The size is asserted because the next line
    // indexes the first element.
    ASSERT_EQ(config["proxies"].size(), 1u);
    EXPECT_EQ(config["proxies"][0]["name"], "Alpha");
    const Json &providers = config["proxy-providers"];
    ASSERT_TRUE(providers.contains("Profile 1"));
    // The used profile becomes a provider of type file whose path is the stored file of profile 1,
    // under the same name that the group's use list holds.
    EXPECT_EQ(providers["Profile 1"]["type"], "file");
    EXPECT_EQ(providers["Profile 1"]["path"], appPath().getProfilePath(1).toStdString());
    const Json &ruleProviders = config["rule-providers"];
    ASSERT_TRUE(ruleProviders.contains("ads"));
    EXPECT_FALSE(ruleProviders.contains("other"));
    EXPECT_EQ(ruleProviders["ads"]["path"], ads.corePath().toStdString());
    const auto counts = globalState().appliedCounts;
    ASSERT_TRUE(counts);
    // The counts follow the merged result and not the store: Alpha alone counts, though two
    // proxies are stored, and Main is the one group.
    EXPECT_EQ(counts->proxies, 1);
    EXPECT_EQ(counts->groups, 1);
}

// A dialer link that leads back to its proxy never reaches the core; a
// sound link takes the place of the stored "dialer-proxy", where it stood.
TEST_F(ActionsTest, CustomProfileDropsALoopingDialerLinkBeforeTheCoreGetsIt) {
    startCore();
    const Profile custom = Profile::custom(QStringLiteral("Loops"));
    putProfiles({custom});
    const qint64 id = custom.id();

    auto proxies = container->controller(customProxiesProvider);
    // The stored "dialer-proxy" stands second on purpose, between name and type, so that the key
    // order checked below tells a replacement from an appended key.
    proxies->put(CustomProxy::fromDefinition(
        Json{{"name", "Alpha"}, {"dialer-proxy", "Stale"}, {"type", "socks5"}, {"server", "192.0.2.1"}, {"port", 1080}},
        51));
    proxies->put(CustomProxy::fromDefinition(
        Json{{"name", "Circle"}, {"type", "socks5"}, {"server", "192.0.2.2"}, {"port", 1080}}, 52));
    proxies->put(CustomProxy::fromDefinition(
        Json{{"name", "Relay"}, {"type", "socks5"}, {"server", "192.0.2.3"}, {"port", 1080}}, 53));
    container->controller(proxyGroupsProvider(id))
        ->put(ProxyGroup(
            {.profileId = id,
             .id = 61,
             .name = QStringLiteral("Main"),
             .type = GroupType::Selector,
             .proxies = QStringList{QStringLiteral("Alpha"), QStringLiteral("Circle"), QStringLiteral("Relay")}}));
    // Circle dials through the group that lists it: a loop.
    auto links = container->controller(proxyDialersProvider(id));
    // Links go from a proxy id to the name of the dialer. Alpha (51) dials through Relay, which
    // has no link of its own, so that path ends and the link is sound.
    links->set(51, QStringLiteral("Relay"));
    links->set(52, QStringLiteral("Main"));
    container->controller(profileRulesProvider(id))->setAll({Rule::parse(u"MATCH,Main", 71)});
    await(drainDatabaseWrites());
    setCurrent(id);

    EXPECT_TRUE(await(setup()->applyProfile()));
    ASSERT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    const Json config = loadPlainYaml(readFile(appPath().configFilePath()).toStdString());
    // Dropping a link does not drop the proxy: all three are still written, in the order in which
    // the group lists them.
    ASSERT_EQ(config["proxies"].size(), 3u);
    const Json &alpha = config["proxies"][0];
    QStringList keys;
    // The keys are collected in the order of the file, since comparing single values would not
    // notice a key that moved to the end.
    for (auto it = alpha.begin(); it != alpha.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, QStringList({QStringLiteral("name"), QStringLiteral("dialer-proxy"), QStringLiteral("type"),
                                 QStringLiteral("server"), QStringLiteral("port")}));
    EXPECT_EQ(alpha["dialer-proxy"], "Relay");
    EXPECT_EQ(config["proxies"][1]["name"], "Circle");
    // The key is absent altogether for Circle. It is neither left empty nor written with the
    // rejected name.
    EXPECT_FALSE(config["proxies"][1].contains("dialer-proxy"));
    EXPECT_TRUE(
        logs->contains(QStringLiteral("Dropped the dialer of Circle: Main leads back to it"), LogLevel::warning));
}

TEST_F(ActionsTest, EffectivePatchKeepsTunOffUntilAuthorised) {
    startCore();
    // The address and the secret are set next to TUN so that they can show that only the TUN
    // switch is held back.
    const PatchClashConfig patch = PatchClashConfig().copyWith({.tun = Tun().copyWith({.enable = true}),
                                                                .externalController = QStringLiteral("127.0.0.1:9090"),
                                                                .secret = QStringLiteral("s3cret")});
    // Not authorised: TUN off, everything else kept.
    PatchClashConfig effective = setup()->effectivePatchConfig(patch);
    EXPECT_FALSE(effective.tun().enable());
    EXPECT_EQ(effective.externalController(), QStringLiteral("127.0.0.1:9090"));
    // Setting this cell is enough: the next call with the same patch returns TUN enabled, with no
    // apply in between.
    container->controller(authorizedTunEnableProvider)->setValue(TunAuthorizationState::authorized);
    EXPECT_TRUE(setup()->effectivePatchConfig(patch).tun().enable());
    // With the TUN part of the patch put back, the result must equal the input as a whole, so a
    // change to any other field fails here.
    EXPECT_EQ(setup()->effectivePatchConfig(patch).copyWith({.tun = patch.tun()}), patch);
}

// The core answers a profile's configuration as JSON, where "09561058" is
// the number 9561058; the running configuration still holds the profile's
// own texts, and the core reads them from it.
TEST_F(ActionsTest, RunningConfigurationKeepsTheProfilesNumberTexts) {
    startCore();
    const Script script = Script::create(QStringLiteral("same"));
    // The script returns its input unchanged, so a number text that differs in the file was
    // altered on the way through the build. The saved copy is the one that is stored and referred
    // to by id.
    const Script saved = await(script.save(QStringLiteral("const main = (config) => {\n  return config;\n}")));
    container->controller(scriptsProvider)->put(saved);
    putProfiles({fileProfile(1).copyWith({.extendType = ExtendType::script, .scriptId = saved.id()})}, {1});
    // Each value has a spelling that is lost when it is read as a number and written again:
    // 09561058 loses its zero, +5 its sign, 0x1F becomes 31, and the thirty digits do not fit in
    // 64 bits.
    const char *lines[] = {"      short-id: 09561058\n",
                           "      id: +5\n",
                           "      h: 0x1F\n",
                           "      big: 123456789012345678901234567890\n",
                           "      e: 1E3\n",
                           "      f: .5\n"};
    // The text ends with an open reality-opts at four spaces, so the lines with six spaces added
    // below become its children.
    std::string profile = "proxies:\n  - name: \"a\"\n    type: \"vless\"\n"
                          "    server: \"192.0.2.1\"\n    port: 443\n    reality-opts:\n";
    for (const char *line : lines)
        profile += line;
    QFile file(appPath().getProfilePath(1));
    // The file is written after putProfiles and truncated, so this text is all that the profile
    // holds when it is applied.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(profile.data(), qint64(profile.size()));
    file.close();
    await(drainDatabaseWrites());
    setCurrent(1);

    EXPECT_TRUE(await(setup()->applyProfile()));
    ASSERT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    const std::string running = readFile(appPath().configFilePath()).toStdString();
    // The raw text is searched, because parsing it would make 0x1F and 31 look alike. Indent and
    // line end are part of the match, so a value with something added after it is not found.
    for (const char *line : lines)
        EXPECT_NE(running.find(line), std::string::npos) << line << running;
}
