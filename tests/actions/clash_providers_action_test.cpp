// Rule providers against the stand-in core: storing with and without
// content, downloads, cache files, preparation before a build, re-applying
// only for the current custom profile, and which stored provider the core
// reports; new content for a provider of the running configuration.
#include "actions_fixture.h"
#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/provider_side_load.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/config/rule.h"
#include "veltrin/core/core_method.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/l10n/app_localizations.h"

#include <QTemporaryDir>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class ClashProvidersActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        QDir(appPath().getProviderCachePath(QString())).removeRecursively();
    }
    std::shared_ptr<ClashProvidersAction> providers() { return container->controller(clashProvidersActionProvider); }

    // Without a link the provider is a local one. Classical and YAML are only starting values; the
    // tests check that they give way to what the content turns out to be.
    static ClashProvider provider(qint64 id, const QString &label, const QString &url = {}) {
        return ClashProvider({.id = id,
                              .label = label,
                              .url = url,
                              .behavior = RuleProviderBehavior::classical,
                              .format = RuleProviderFormat::yaml});
    }
    // Reads the table itself and not the list in the container, so a row seen here has really been
    // written.
    QList<ClashProvider> storedRows() { return await(database().clashProvidersDao().query().get()); }
    qsizetype compiles() { return calls(QStringLiteral("compileRuleSet")).size(); }
    static void write(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QStringList cacheFiles() {
        // Sorted by name, so a test can compare the result with a fixed list.
        return QDir(appPath().getProviderCachePath(QString())).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(ClashProvidersActionTest, GivenContentIsCompiledAndLeavesNoStagingFiles) {
    startCore();
    const ClashProvider local = provider(1, QStringLiteral("lan"));
    // Neither content nor a link: the provider is stored as given and there is nothing to compile.
    EXPECT_EQ(await(providers()->putProvider(local)), local);
    EXPECT_EQ(compiles(), 0);

    const ClashProvider domains =
        await(providers()->putProvider(provider(2, QStringLiteral("ads")), QByteArray("ads.example\ntrack.example\n")));
    // Passed in as classical YAML, but the content is a plain list of domain names, so the
    // returned provider carries the kind and format that were found.
    EXPECT_EQ(domains.behavior(), RuleProviderBehavior::domain);
    EXPECT_EQ(domains.format(), RuleProviderFormat::text);
    EXPECT_EQ(readFile(domains.path()), "ads.example\ntrack.example\n");
    EXPECT_TRUE(QFile::exists(domains.compiledPath()));
    // Exactly the source and its compiled copy, which sorts after it because of the added ending;
    // any staging file would make the list longer.
    EXPECT_EQ(cacheFiles(), QStringList({domains.fileName(), domains.fileName() + QStringLiteral(".mrs")}));
    ASSERT_TRUE(spinUntil([&] { return storedRows().size() == 2; }));

    // Empty content: the core's code reaches the caller, nothing is stored
    // and nothing is left behind.
    try {
        // Only line breaks and spaces, so there is content to compile but not a single rule in it.
        await(providers()->putProvider(provider(3, QStringLiteral("empty")), QByteArray("\n  \n")));
        ADD_FAILURE() << "an empty rule set was stored";
    } catch (const CoreMethodException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("rule_set_empty"));
    }
    // Two files are the source and compiled copy of provider 2, as provider 1 has none; two rows
    // are providers 1 and 2. Provider 3 has added to neither.
    EXPECT_EQ(cacheFiles().size(), 2);
    EXPECT_EQ(storedRows().size(), 2);
}

TEST_F(ClashProvidersActionTest, RemoteProvidersDownloadOnlyWhenNewRepointedOrRefreshed) {
    startCore();
    const QString url = QStringLiteral("https://rules.example.test/cn.txt");
    // A provider with a link and no earlier version is downloaded as part of storing it, so the
    // result already has its detected kind and both files.
    const ClashProvider fresh = await(providers()->putProvider(provider(5, QStringLiteral("cn"), url)));
    EXPECT_EQ(compiles(), 1);
    EXPECT_EQ(QString::fromStdString(calls(QStringLiteral("compileRuleSet")).last()["arguments"]["url"]), url);
    EXPECT_EQ(fresh.behavior(), RuleProviderBehavior::ipcidr);
    EXPECT_TRUE(QFile::exists(fresh.path()) && QFile::exists(fresh.compiledPath()));

    // The last argument is the provider as it was before. The link is the same and only the label
    // differs, so the files on disk are kept.
    await(providers()->putProvider(fresh.copyWith({.label = QStringLiteral("china")}), std::nullopt, fresh));
    EXPECT_EQ(compiles(), 1);
    // The final true asks for a refresh, which downloads again even though nothing about the
    // provider changed.
    await(providers()->putProvider(fresh, std::nullopt, fresh, true));
    EXPECT_EQ(compiles(), 2);

    // A new URL downloads into a new file name and clears the old files.
    const ClashProvider moved = fresh.copyWith({.url = QStringLiteral("https://rules.example.test/cn.yaml")});
    // The link now ends in .yaml, not .txt, which also changes the file name, so the old source
    // and compiled copy would be orphans if they were not cleared.
    const ClashProvider stored = await(providers()->putProvider(moved, std::nullopt, fresh));
    EXPECT_EQ(stored.behavior(), RuleProviderBehavior::classical);
    // One file and not two: the new set is classical, and such a set has no compiled copy.
    EXPECT_EQ(cacheFiles(), QStringList{moved.fileName()});

    // Only web links are handed to the core for a download.
    EXPECT_THROW(await(providers()->putProvider(provider(6, QStringLiteral("x"), QStringLiteral("file:///etc/hosts")))),
                 MessageException);
    // The third compile belongs to the move above; the file link was turned down before the core
    // heard of it.
    EXPECT_EQ(compiles(), 3);
}

TEST_F(ClashProvidersActionTest, PrepareRebuildsMissingFilesAndNeverFails) {
    startCore();
    // Source present, compiled copy missing: compiled locally, no download.
    ClashProvider remote =
        provider(7, QStringLiteral("cn"), QStringLiteral("https://rules.example.test/cn.txt"))
            .copyWith({.behavior = RuleProviderBehavior::domain, .format = RuleProviderFormat::text});
    // An IP range in a provider stored as a domain set, so preparing it has to correct the stored
    // kind as well as build the missing copy.
    write(remote.path(), "10.0.0.0/8\n");
    container->controller(clashProvidersProvider)->put(remote);
    // The row has to be in the table before prepare() runs, since the test then expects to find
    // that same row updated.
    await(drainDatabaseWrites());
    const ClashProvider prepared = await(providers()->prepare(remote));
    EXPECT_EQ(prepared.behavior(), RuleProviderBehavior::ipcidr);
    EXPECT_EQ(calls(QStringLiteral("compileRuleSet")).last()["arguments"]["url"], "");
    EXPECT_TRUE(QFile::exists(prepared.compiledPath()));
    EXPECT_EQ(storedRows(), QList<ClashProvider>{prepared});

    // The core file exists: nothing to do.
    EXPECT_EQ(await(providers()->prepare(prepared)), prepared);
    // Still the one compile from the first call; the second found the compiled file in place and
    // returned the provider as it was.
    EXPECT_EQ(compiles(), 1);

    // A classical set loses a compiled copy left from an earlier kind.
    const ClashProvider yaml = provider(8, QStringLiteral("c"), QStringLiteral("https://rules.example.test/c.yaml"));
    // Only the compiled file is written, with no source beside it, as if the provider had been of
    // another kind before.
    write(yaml.compiledPath(), "stale");
    (void)await(providers()->syncRemote(yaml));
    EXPECT_FALSE(QFile::exists(yaml.compiledPath()));

    // A failed download is logged and the build goes on with the provider.
    const ClashProvider broken = provider(9, QStringLiteral("bin"), QStringLiteral("https://rules.example.test/x.bin"));
    // The provider comes back unchanged and no exception gets out, so one rule set that cannot be
    // fetched does not stop the whole build.
    EXPECT_EQ(await(providers()->prepare(broken)), broken);
    // The label is part of the message, so the log tells which rule set failed.
    EXPECT_TRUE(logs->contains(QStringLiteral("prepare rule set bin: "), LogLevel::warning));
}

TEST_F(ClashProvidersActionTest, OnlyAChangeTheCurrentCustomProfileUsesIsApplied) {
    startCore();
    Profile custom = fileProfile(1).copyWith({.type = ProfileType::custom});
    putProfiles({custom, fileProfile(2)});
    // The rule names the set by its label "ads" and is stored for profile 1, the custom one;
    // nothing refers to "other".
    await(database().rulesDao().putRule(Rule::parse(u"RULE-SET,ads,REJECT"), 1));
    const ClashProvider ads = provider(11, QStringLiteral("ads"));
    const ClashProvider other = provider(12, QStringLiteral("other"));

    EXPECT_EQ(await(providers()->profilesUsing(ads)).size(), 1);
    EXPECT_TRUE(await(providers()->profilesUsing(other)).isEmpty());

    // An apply needs both conditions. Profile 2 is current but does not use "ads"; profile 1 is
    // current but does not use "other"; only the last case has the using profile current. It
    // stores "ads" a second time unchanged, and that still counts as a change.
    const struct {
        qint64 current;
        ClashProvider changed;
        bool applied;
    } cases[] = {{2, ads, false}, {1, other, false}, {1, ads, true}};
    for (const auto &c : cases) {
        // Switching the profile can ask for an apply of its own. The pause lets that request
        // arrive first, so the count read next contains it and only the provider's effect is
        // measured.
        setCurrent(c.current);
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        const qint64 before = setup()->setupRequests();
        await(providers()->putProvider(c.changed));
        // The reference check runs detached on the database's worker.
        spinUntil([&] { return setup()->setupRequests() > before; }, std::chrono::milliseconds(300));
        // The wait above ends early when a request comes; where none is expected it runs its full
        // 300 ms, which gives the detached check time to prove the test wrong.
        EXPECT_EQ(setup()->setupRequests() > before, c.applied) << c.current << c.changed.label().toStdString();
    }
}

TEST_F(ClashProvidersActionTest, TheCoreReportsAStoredRemoteProviderOnlyByItsFile) {
    startCore();
    const ClashProvider remote =
        provider(13, QStringLiteral("cn"), QStringLiteral("https://rules.example.test/cn.txt"))
            .copyWith({.behavior = RuleProviderBehavior::ipcidr, .format = RuleProviderFormat::text});
    container->controller(clashProvidersProvider)->put(remote);
    container->controller(clashProvidersProvider)->put(provider(14, QStringLiteral("lan")));
    await(drainDatabaseWrites());
    // The name is "cn" in every report, also in the one with the path of "lan", so a match by name
    // alone would be caught.
    auto reported = [](const char *type, const char *vehicle, std::optional<QString> path) {
        Json json = {{"name", "cn"},
                     {"type", type},
                     {"count", 1},
                     {"vehicle-type", vehicle},
                     {"update-at", "2024-01-02T03:04:05Z"}};
        // Without a path the key is left out altogether, as in a report that has none, and is not
        // set to null.
        if (path)
            json["path"] = path->toStdString();
        return ExternalProvider::fromJson(json);
    };
    // Each line after the first breaks one condition: vehicle type, provider type, a present path,
    // and a path that belongs to a stored provider with a link. The last one does match a stored
    // provider, but "lan" is local.
    const struct {
        ExternalProvider core;
        std::optional<ClashProvider> found;
    } cases[] = {
        {reported("Rule", "File", remote.corePath()), remote},
        {reported("Rule", "HTTP", remote.corePath()), std::nullopt},
        {reported("Proxy", "File", remote.corePath()), std::nullopt},
        {reported("Rule", "File", std::nullopt), std::nullopt},
        {reported("Rule", "File", provider(14, QStringLiteral("lan")).corePath()), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(await(providers()->remoteProviderOf(c.core)), c.found) << c.core.toString().toStdString();
}

TEST_F(ClashProvidersActionTest, TheProvidersViewRefreshesTheApplicationsOwnRuleSetsItself) {
    startCore();
    auto proxies = container->controller(proxiesActionProvider);
    // Builds the core's view of a stored provider with the same label and path; the vehicle type
    // alone decides whether the application treats it as its own.
    auto coreSide = [](const ClashProvider &p, const char *vehicle) {
        return ExternalProvider({.name = p.label(),
                                 .type = QStringLiteral("Rule"),
                                 .path = p.corePath(),
                                 .count = 1,
                                 .vehicleType = QString::fromLatin1(vehicle),
                                 .updateAt = DateTime()});
    };
    // A running total like compiles(); the two together tell who did the work, the application or
    // the core.
    auto reloads = [&] { return calls(QStringLiteral("updateExternalProvider")).size(); };
    // Stored as classical, downloaded as IP ranges: the change is stored and
    // the core is not asked.
    const ClashProvider changing =
        provider(8, QStringLiteral("cn"), QStringLiteral("https://rules.example.test/cn.txt"));
    // Downloaded as it is stored: the core reloads it by name.
    const ClashProvider same =
        provider(9, QStringLiteral("rules-ads"), QStringLiteral("https://rules.example.test/ads.yaml"));
    container->controller(clashProvidersProvider)->put(changing);
    container->controller(clashProvidersProvider)->put(same);
    await(drainDatabaseWrites());

    EXPECT_EQ(await(proxies->updateProvider(coreSide(changing, "File"))), QString());
    EXPECT_EQ(compiles(), 1);
    // The kind went from classical to IP ranges, so reloading the content by name is not enough
    // and the core is not asked to.
    EXPECT_EQ(reloads(), 0);
    ASSERT_TRUE(spinUntil([&] {
        const QList<ClashProvider> rows = storedRows();
        // Providers 8 and 9 are both stored, and the first row is the one whose kind changed. The
        // check for an empty list comes first because first() must not be called on one.
        return !rows.isEmpty() && rows.first().behavior() == RuleProviderBehavior::ipcidr;
    }));

    EXPECT_EQ(await(proxies->updateProvider(coreSide(same, "File"))), QString());
    EXPECT_EQ(compiles(), 2);
    // The download has the kind already stored, so one compile by the application is followed by
    // one reload in the core.
    EXPECT_EQ(reloads(), 1);

    // A rule set the core fetches over HTTP itself is only the core's.
    EXPECT_EQ(await(proxies->updateProvider(coreSide(same, "HTTP"))), QString());
    // No further compile: with HTTP the same provider goes straight to the core, which counts one
    // more reload.
    EXPECT_EQ(compiles(), 2);
    EXPECT_EQ(reloads(), 2);
}

// New content for a provider reaches its file only after the core took it,
// and only inside the core's home: a file elsewhere or behind a link out is
// refused before the core, as is content that is not UTF-8.
TEST_F(ClashProvidersActionTest, SideLoadedContentIsWrittenOnlyInsideTheHomeOnceTheCoreTookIt) {
    startCore();
    ProxiesAction &proxies = *container->controller(proxiesActionProvider);
    const QString home = appPath().homeDirPath();
    QTemporaryDir away;
    write(away.path() + QStringLiteral("/kept.yaml"), "kept\n");
    // Creating a link fails when the name is taken, so one left by an earlier run has to go.
    // Removing it deletes the link and not the file behind it.
    QFile::remove(home + QStringLiteral("/out.yaml"));
    ASSERT_TRUE(QFile::link(away.path() + QStringLiteral("/kept.yaml"), home + QStringLiteral("/out.yaml")));
    const auto reported = [](const char *name, std::optional<QString> path) {
        return ExternalProvider({.name = QString::fromUtf8(name),
                                 .type = QStringLiteral("Rule"),
                                 .path = path,
                                 .count = 1,
                                 .vehicleType = QStringLiteral("File"),
                                 .updateAt = DateTime()});
    };
    const QString inside = home + QStringLiteral("/side/ads.yaml");
    // A copy from an earlier run would spoil the later check that none of the refused contents was
    // written.
    QFile::remove(inside);
    const QByteArray content("payload:\n  - ads.example\n");
    const QString notText = currentAppLocalizations().nonTextProviderFile();
    struct Case {
        const char *what;
        ExternalProvider provider;
        QByteArray bytes;
        std::optional<QString> failure;
    };
    // An empty failure means that no exception is expected. The byte 0xFF cannot occur in UTF-8,
    // so the first case fails on content alone although its path is fine; the next three have good
    // content and a path that leads out of the home. "nowhere" passes both checks and is turned
    // down by the core.
    const Case cases[] = {
        {"not UTF-8", reported("rules-ads", inside), QByteArray("\xFF\xFE", 2), notText},
        {"outside", reported("rules-ads", away.path() + QStringLiteral("/kept.yaml")), content, notText},
        {"link out", reported("rules-ads", home + QStringLiteral("/out.yaml")), content, notText},
        {"climbing out", reported("rules-ads", QStringLiteral("../../kept.yaml")), content, notText},
        {"refused", reported("nowhere", inside), content, QStringLiteral("provider nowhere not found")},
        {"no path", reported("rules-ads", std::nullopt), content, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<QString> failure;
        try {
            await(sideLoadProviderFile(proxies, c.provider, c.bytes));
        } catch (const MessageException &e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, c.failure) << c.what;
    }
    // Only the core's own refusal reached it; nothing was written.
    EXPECT_EQ(calls(QStringLiteral("sideLoadExternalProvider")).size(), 1);
    EXPECT_FALSE(QFile::exists(inside));
    // Covers the direct path as well as the link, which both lead to this file.
    EXPECT_EQ(readFile(away.path() + QStringLiteral("/kept.yaml")), "kept\n");

    // The same path as in the refused case, now with a name the core knows. The test does not
    // create the "side" folder itself, so a missing one has to be made on the way.
    await(sideLoadProviderFile(proxies, reported("rules-ads", inside), content));
    EXPECT_EQ(readFile(inside), content);
    EXPECT_EQ(calls(QStringLiteral("sideLoadExternalProvider")).size(), 2);
}
