// Resource updates: the automatic pass (setting, due rule, core state,
// re-entry) and the update of everything at once, with icon sets and
// scripts fetched from a loopback server and rule sets compiled by the
// stand-in core.
#include "actions_fixture.h"
#include "veltrin/actions/resources_action.h"
#include "veltrin/actions/scripts_action.h"
#include "veltrin/http/network_failure.h"
#include "veltrin/l10n/error_text.h"
#include "veltrin/state/runtime_cells.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Served by every .json route. It lists exactly one icon, so a successful icon set update leaves
// icons().size() at 1.
constexpr QByteArrayView kSetDocument = R"({"icons":[{"url":"https://icons.example.com/a.png"}]})";
// One hour in microseconds, 3,600,000,000. That is past the 32-bit range, so the LL suffix must
// stay on the first factor.
constexpr qint64 kHour = 3600LL * 1000 * 1000;

// A file that cannot be opened reads as empty, so a missing file fails the startsWith checks
// instead of stopping the test.
QByteArray resourceFileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ResourcesActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        http::installNetworkErrorText();
        // A rule set left on disk by an earlier test would make one that should be missing look
        // present, so the cache is emptied first.
        QDir(appPath().getProviderCachePath(QString())).removeRecursively();
        // Paths left out here matter too: /gone.json and /gone.js have no route, and the failure
        // test expects a 404 for them.
        for (const char *path : {"/a.json", "/b.json", "/c.json"})
            server.route(path, [](const TestRequest &) { return TestReply::text(200, kSetDocument.toByteArray()); });
        for (const char *path : {"/old.js", "/new.js"})
            server.route(path, [](const TestRequest &) { return TestReply::text(200, "// fetched\n"); });
        keep_.push_back(container->listen(iconSetsProvider, [](const auto &, const auto &) {}));
        keep_.push_back(container->listen(scriptsProvider, [](const auto &, const auto &) {}));
        keep_.push_back(container->listen(clashProvidersProvider, [](const auto &, const auto &) {}));
        // The three lists load asynchronously. Tests put rows into them and the action is fetched
        // afterwards, so all must hold a value first.
        ASSERT_TRUE(spinUntil([&] {
            return container->read(iconSetsProvider).hasValue() && container->read(scriptsProvider).hasValue() &&
                   container->read(clashProvidersProvider).hasValue();
        }));
        action = container->controller(resourcesActionProvider);
    }

    QString url(const char *path) const { return server.url(QString::fromLatin1(path)).toString(); }
    static DateTime hoursAgo(qint64 hours) {
        return DateTime::fromMicrosecondsSinceEpoch(DateTime::now().microsecondsSinceEpoch() - hours * kHour);
    }
    // The interval is 24 in both cases. The ages used by the tests lie on either side of it: 48
    // hours is due, 1 hour is not.
    void automaticUpdates(bool on) {
        container->controller(patchClashConfigProvider)->update([on](PatchClashConfig patch) {
            return patch.copyWith({.geoAutoUpdate = on, .geoUpdateInterval = 24});
        });
    }
    void coreStatus(CoreStatus status) { container->controller(coreStatusProvider)->setValue(status); }
    void putSet(qint64 id, const QString &name, const QString &link, std::optional<DateTime> updated) {
        container->controller(iconSetsProvider)
            ->put(IconSet({.id = id, .name = name, .url = link, .lastUpdateTime = updated}));
    }
    void putScript(qint64 id, const QString &label, std::optional<QString> link, DateTime updated) {
        container->controller(scriptsProvider)
            ->put(Script({.id = id, .label = label, .lastUpdateTime = updated, .url = link}));
    }
    // No update time is passed: the tests set a rule set's age through its file. The provider is
    // returned so the caller can ask for path().
    ClashProvider putProvider(qint64 id, const QString &label, const QString &link) {
        const ClashProvider provider({.id = id,
                                      .label = label,
                                      .url = link,
                                      .behavior = RuleProviderBehavior::classical,
                                      .format = RuleProviderFormat::yaml});
        container->controller(clashProvidersProvider)->put(provider);
        return provider;
    }
    // The parent directory is created because SetUp removes the cache. A failed ASSERT only leaves
    // this helper, and the calling test runs on.
    static void writeDated(const QString &path, const QDateTime &modified) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("payload:\n  - DOMAIN,kept.example\n");
        // Flushed before the date is set, since a buffered write reaching the disk later would
        // move the modification time back to now.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    std::optional<IconSet> set(qint64 id) const {
        for (const IconSet &s : container->controller(iconSetsProvider)->list())
            if (s.id() == id)
                return s;
        return std::nullopt;
    }
    qsizetype requests(const char *path) const { return server.requestsTo(path).size(); }
    // Counts since the start of the test, not since the last pass, so later expectations include
    // earlier calls.
    qsizetype coreCallsOf(const char *method) const { return coreCalls().count(QString::fromLatin1(method)); }

    TestHttpServer server;
    std::shared_ptr<ResourcesAction> action;
    std::vector<CellSubscription> keep_;
};

TEST_F(ResourcesActionTest, TheAutomaticPassUpdatesOnlyWhatIsDueAndRuleSetsOnlyWithTheCore) {
    putSet(1, QStringLiteral("never updated"), url("/a.json"), std::nullopt);
    putSet(2, QStringLiteral("fresh"), url("/b.json"), hoursAgo(1));
    putSet(3, QStringLiteral("from a file"), QString(), std::nullopt);
    putScript(11, QStringLiteral("old"), url("/old.js"), hoursAgo(48));
    putScript(12, QStringLiteral("new"), url("/new.js"), hoursAgo(1));
    putScript(13, QStringLiteral("local"), std::nullopt, hoursAgo(48));
    const ClashProvider missing = putProvider(21, QStringLiteral("missing"), QStringLiteral("https://r.test/m.yaml"));
    const ClashProvider epoch = putProvider(22, QStringLiteral("epoch"), QStringLiteral("https://r.test/e.yaml"));
    const ClashProvider recent = putProvider(23, QStringLiteral("recent"), QStringLiteral("https://r.test/r.yaml"));
    putProvider(24, QStringLiteral("local"), QString());
    // The file exists but counts as due. Midnight UTC on 1 June falls in 1970 in every time zone,
    // unlike a date at the edge of the year.
    writeDated(epoch.path(), QDateTime(QDate(1970, 6, 1), QTime(0, 0), Qt::UTC));
    writeDated(recent.path(), QDateTime::currentDateTime().addSecs(-3600));
    settle();

    // Off: nothing, whatever the ages.
    automaticUpdates(false);
    await(action->autoUpdate());
    EXPECT_EQ(server.requests().size(), 0);

    // The core is stopped: due icon sets and scripts only.
    automaticUpdates(true);
    coreStatus(CoreStatus::disconnected);
    await(action->autoUpdate());
    settle();
    EXPECT_EQ(requests("/a.json"), 1);
    EXPECT_EQ(requests("/b.json"), 0);
    EXPECT_EQ(requests("/old.js"), 1);
    EXPECT_EQ(requests("/new.js"), 0);
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(set(1) && set(1)->lastUpdateTime());
    EXPECT_EQ(set(1)->icons().size(), 1);
    EXPECT_FALSE(set(3)->lastUpdateTime());
    // This rule set is due as well, but the pass leaves it alone while the core is disconnected.
    EXPECT_FALSE(QFile::exists(missing.path()));

    // With the core: the rule sets whose file is missing or dated 1970; the
    // icon set and script just updated are no longer due.
    startCore();
    coreStatus(CoreStatus::connected);
    await(action->autoUpdate());
    settle();
    // Two calls, for missing and epoch. The recent file is an hour old and the local rule set has
    // no link.
    EXPECT_EQ(coreCallsOf("compileRuleSet"), 2);
    EXPECT_TRUE(resourceFileBytes(missing.path()).startsWith("# downloaded from https://r.test/m.yaml"));
    EXPECT_TRUE(resourceFileBytes(epoch.path()).startsWith("# downloaded from https://r.test/e.yaml"));
    EXPECT_TRUE(resourceFileBytes(recent.path()).startsWith("payload:"));
    // Still one request each from the earlier pass, 1 + 1 = 2: that pass stamped both, so this one
    // skips them.
    EXPECT_EQ(requests("/a.json") + requests("/old.js"), 2);
    EXPECT_TRUE(container->read(updatingKeysProvider).isEmpty());
    EXPECT_FALSE(action->autoUpdating());
}

TEST_F(ResourcesActionTest, ASecondPassWhileOneRunsReturnsAtOnce) {
    putScript(11, QStringLiteral("old"), url("/old.js"), hoursAgo(48));
    settle();
    auto answer = std::make_shared<QPromise<QString>>();
    answer->start();
    // Replaces the network fetch with one that stays suspended until the test completes the
    // promise, which holds the first pass open.
    container->controller(scriptsActionProvider)->fetchText = [answer](QString) -> QCoro::Task<QString> {
        // The future is copied into the coroutine before it suspends. The capture belongs to the
        // closure, not the coroutine frame, so nothing after the co_await may rely on it.
        QFuture<QString> text = answer->future();
        const QString fetched = co_await text;
        co_return fetched;
    };
    automaticUpdates(true);
    auto done = std::make_shared<bool>(false);
    // Takes its pointers as parameters because these are copied into the coroutine frame, while
    // captures would not be.
    auto pass = [](std::shared_ptr<ResourcesAction> resources, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        QCoro::Task<void> running = resources->autoUpdate();
        co_await running;
        *flag = true;
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    pass(action, done);
    // The key shows that the first pass has reached the script and is held there before the second
    // one starts.
    ASSERT_TRUE(spinUntil([&] { return container->read(updatingKeysProvider).contains(QStringLiteral("script_11")); }));

    // Had this call waited for the first pass, it could not finish, as the promise is only
    // completed further down.
    await(action->autoUpdate());
    EXPECT_FALSE(*done);
    EXPECT_TRUE(action->autoUpdating());

    // The result has to go in before finish(), since a finished future accepts no more results.
    answer->addResult(QStringLiteral("// gated\n"));
    answer->finish();
    ASSERT_TRUE(spinUntil([&] { return *done; }));
    EXPECT_FALSE(action->autoUpdating());
    EXPECT_EQ(resourceFileBytes(appPath().getScriptPath(11)), "// gated\n");
}

TEST_F(ResourcesActionTest, UpdatingEverythingReportsEachFailureInTheUsersLanguage) {
    startCore();
    // Nothing but the geodata files: the core takes all four requests. Their
    // downloads then run in the core until it reports them (it does not
    // here), so the next update leaves them alone.
    EXPECT_TRUE(await(action->updateAll()).isEmpty());
    EXPECT_EQ(coreCallsOf("updateGeoData"), 4);
    const QSet<QString> geodata = container->read(updatingKeysProvider);
    EXPECT_EQ(geodata.size(), 4);
    EXPECT_TRUE(geodata.contains(QStringLiteral("geo_resource_GEOSITE")));

    // Ages of one hour are not due under the automatic rule, yet these rows are updated: updating
    // everything ignores age.
    putSet(1, QStringLiteral("broken"), url("/gone.json"), hoursAgo(1));
    putSet(2, QStringLiteral("fine"), url("/a.json"), hoursAgo(1));
    putSet(3, QStringLiteral("from a file"), QString(), std::nullopt);
    putScript(11, QStringLiteral("gone"), url("/gone.js"), hoursAgo(1));
    putScript(12, QStringLiteral("busy"), url("/new.js"), hoursAgo(1));
    putScript(13, QStringLiteral("local"), std::nullopt, hoursAgo(1));
    putProvider(21, QStringLiteral("odd"), QStringLiteral("https://r.test/odd.json"));
    const ClashProvider good = putProvider(22, QStringLiteral("good"), QStringLiteral("https://r.test/good.yaml"));
    putProvider(23, QStringLiteral("local"), QString());
    settle();
    // A resource already being updated is left alone.
    const qint64 busy = container->controller(updatingKeysProvider)->start(QStringLiteral("script_12"));

    l10n::testing::resetLocalizations();
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("fr")));
    const QList<UpdatingMessage> messages = await(action->updateAll());
    // Built while French is still loaded, because the expected text depends on the current
    // localizations.
    const QString notFound = http::networkFailureMessage(
        {.kind = http::NetworkFailureKind::httpStatus, .status = 404, .detail = std::nullopt},
        currentAppLocalizations());
    l10n::testing::resetLocalizations();
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    settle();

    // One failure of each kind, in the order icon sets, rule sets, scripts. Asserted because the
    // lines below index the list.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], UpdatingMessage({.label = QStringLiteral("broken"), .message = notFound}));
    EXPECT_EQ(messages[1].label(), QStringLiteral("odd"));
    EXPECT_TRUE(messages[1].message().contains(QStringLiteral("unsupported rule set https://r.test/odd.json")));
    EXPECT_EQ(messages[2], UpdatingMessage({.label = QStringLiteral("gone"), .message = notFound}));
    // If both languages gave the same text, the comparisons above would say nothing about the
    // language used.
    EXPECT_NE(notFound, http::networkFailureMessage({.kind = http::NetworkFailureKind::httpStatus, .status = 404},
                                                    currentAppLocalizations()))
        << "the French text, not the English one";
    EXPECT_EQ(requests("/a.json"), 1);
    EXPECT_EQ(requests("/new.js"), 0);
    // The odd rule set also reaches the core and is refused there, so it counts along with the
    // good one.
    EXPECT_EQ(coreCallsOf("compileRuleSet"), 2);
    EXPECT_EQ(coreCallsOf("updateGeoData"), 4);
    EXPECT_TRUE(resourceFileBytes(good.path()).startsWith("# downloaded from"));
    container->controller(updatingKeysProvider)->stop(QStringLiteral("script_12"), busy);
    // Once the busy script is released only the four geodata keys remain, so failed updates have
    // given up their keys too.
    EXPECT_EQ(container->read(updatingKeysProvider), geodata);
}

} // namespace
