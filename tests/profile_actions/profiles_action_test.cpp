// Adding, updating and deleting subscriptions against a loopback server
// and the stand-in core: the update policy, overlapping runs, retries, and
// the notices the provider's headers ask for.
#include "actions_fixture.h"
#include "tests/support/stand_in_delay.h"
#include "tests/support/two_group_subscription.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/http/request.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"

#include <QUrl>
#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Drives the subscription life cycle from end to end: the action downloads from the loopback
// server, the core checks the file, and the row, the file and the notices are then compared. Time,
// retry delays, device headers and desktop notifications are replaceable members of the action,
// which lets the tests move the clock and avoid real waiting. The server counts requests for each
// path, and that count serves both as evidence of what was fetched and as a way to tell one answer
// from the next. Dialogs end up in the presenter, whose lists grow during a test unless it clears
// them.
constexpr QByteArrayView kConfig = "mixed-port: 7890\nproxies: []\n";
using Headers = QList<std::pair<QByteArray, QByteArray>>;

class ProfilesActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        startCore();
        action = container->controller(profilesActionProvider).get();
        // A fixed identity replaces the machine's own, so the header that arrives at the server
        // can be compared exactly.
        action->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> {
            co_return http::HttpHeaders{{QStringLiteral("x-hwid"), QStringLiteral("0123456789ABCDEF")}};
        };
        // Three delays allow three retries, so four requests at most for one update.
        action->retryDelays = {1ms, 1ms, 1ms};
    }

    // A subscription answering with `headers` (and the request count in
    // its body, so that each answer differs).
    void serve(const QByteArray &path, Headers headers, int status = 200) {
        // The handler outlives this call, so the path, headers and status are captured by value.
        // The count already includes the request being answered: the first body ends in "# 1".
        server.route(path, [this, path, headers, status](const TestRequest &) {
            return TestReply::text(
                status, kConfig.toByteArray() + "# " + QByteArray::number(server.requestsTo(path).size()) + "\n",
                headers);
        });
    }
    QString url(const QString &path) const { return server.url(path).toString(); }
    qint64 add(const QString &path) {
        const std::optional<Profile> added = await(action->addProfileFromLink(url(path)));
        EXPECT_TRUE(added) << presenter->alerts.join(u'\n').toStdString();
        settle();
        // A failed addition gives 0, for which no profile exists, so callers check profile(id)
        // before they use it.
        return added ? added->id() : 0;
    }

    TestHttpServer server;
    ProfilesAction *action = nullptr;
};

QByteArray expiringIn(std::chrono::seconds left) {
    // The header counts in whole seconds, hence the division of the microseconds.
    const qint64 expire = DateTime::now().microsecondsSinceEpoch() / 1000000 + left.count();
    return "upload=1; download=2; total=100; expire=" + QByteArray::number(expire);
}

TEST_F(ProfilesActionTest, ASubscriptionIsAddedUpdatedOnScheduleNoticedAndDeleted) {
    // The expiry is 73 hours away. Once the clock has moved on by 13 hours, 60 are left, and 60 /
    // 24 rounded down gives the "2 days" of the message below.
    serve("/sub", {{"profile-title", "Home"},
                   {"profile-update-interval", "12"},
                   {"subscription-userinfo", expiringIn(std::chrono::hours(72 + 1))}});
    const qint64 id = add(QStringLiteral("/sub"));
    ASSERT_TRUE(profile(id));
    EXPECT_EQ(profile(id)->type(), ProfileType::url);
    EXPECT_EQ(profile(id)->label(), QStringLiteral("Home"));
    EXPECT_EQ(profile(id)->autoUpdateDuration(), Duration(std::chrono::hours(12)));
    // With no other profile around, the added one becomes current.
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<qint64>(id));
    EXPECT_TRUE(fileOf(id).startsWith(kConfig.toByteArray()));
    // The device identity went with the download.
    EXPECT_EQ(server.requestsTo("/sub").first().header("x-hwid"), std::optional<QByteArray>("0123456789ABCDEF"));

    // Not due yet: nothing is fetched.
    EXPECT_TRUE(await(action->autoUpdateProfiles()).isEmpty());
    EXPECT_EQ(server.requestsTo("/sub").size(), 1);

    // Thirteen hours later the 12-hour interval has passed.
    const DateTime later =
        DateTime::fromMicrosecondsSinceEpoch(DateTime::now().microsecondsSinceEpoch() + 13LL * 3600 * 1000000);
    // The action asks this function for the time, so the profile becomes due without waiting.
    action->now = [later] { return later; };
    EXPECT_EQ(await(action->autoUpdateProfiles()), QSet<qint64>({id}));
    EXPECT_EQ(server.requestsTo("/sub").size(), 2);
    EXPECT_TRUE(fileOf(id).endsWith("# 2\n"));
    // The expiry, two and a half days away then, is noticed once.
    ASSERT_TRUE(spinUntil([&] { return presenter->messages.size() == 1; }));
    // Being the first message recorded, it also shows that no notice was given while three days
    // were left.
    EXPECT_EQ(presenter->messages[0].message, QStringLiteral("Your subscription expires in 2 days"));
    EXPECT_EQ(presenter->messages[0].title, QStringLiteral("Home"));
    // Asking again shows nothing, because the notice already given is remembered in the settings.
    await(action->noticeSubscriptionExpiries());
    EXPECT_EQ(presenter->messages.size(), 1);
    EXPECT_EQ(container->read(appSettingProvider).subscriptionNotices().size(), 1);

    // Deleting takes the row, the file, the current id and the core's
    // effects.
    await(action->deleteProfile(id));
    settle();
    EXPECT_FALSE(profile(id));
    EXPECT_FALSE(hasFile(id));
    EXPECT_EQ(container->read(currentProfileIdProvider), std::nullopt);
    // Removing the local traces is not enough; the core must have been told as well, which its
    // call log shows.
    EXPECT_TRUE(coreCalls().contains(QStringLiteral("clearEffect")));
}

TEST_F(ProfilesActionTest, AFailedAdditionStoresNothingAndSaysWhy) {
    // Both routes answer with status 200, so these failures come from the content and not from the
    // transfer.
    server.route("/words", [](const TestRequest &) { return TestReply::text(200, "just some words\n"); });
    server.route("/armoured", [](const TestRequest &) {
        return TestReply::text(200, "-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24=\n");
    });
    struct Case {
        QString link;
        QString alert; // a part of the alert shown
    };
    // The cases fail at different stages: the status, the content, a missing key, a scheme that is
    // not accepted, and a share link without a usable proxy.
    const QList<Case> cases = {
        // The refused status as its kind's message, not the client's text.
        {url(QStringLiteral("/missing")),
         QStringLiteral("Nothing was found at this address (HTTP 404). Check that the URL is correct")},
        {url(QStringLiteral("/words")), QStringLiteral("cannot unmarshal")},
        {url(QStringLiteral("/armoured")), QStringLiteral("needs an age secret key")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("Not a subscription link")},
        {QStringLiteral("ftp://127.0.0.1/sub"), QStringLiteral("Not a subscription link")},
        {QStringLiteral("vless://nowhere"), QStringLiteral("No proxy could be read from the links")},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that exactly one alert can be demanded each time.
        presenter->alerts.clear();
        EXPECT_FALSE(await(action->addProfileFromLink(c.link))) << c.link.toStdString();
        ASSERT_EQ(presenter->alerts.size(), 1) << c.link.toStdString();
        EXPECT_TRUE(presenter->alerts[0].contains(c.alert)) << presenter->alerts[0].toStdString();
        // The alert is meant for the user, so no exception class name may show through.
        EXPECT_FALSE(presenter->alerts[0].contains(QStringLiteral("Exception"))) << presenter->alerts[0].toStdString();
    }
    settle();
    // Neither a row nor a file may be left by any of the six attempts.
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_TRUE(QDir(appPath().profilesPath()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(presenter->inputs.size(), 1); // the key was asked for once

    // With the key the encrypted subscription is added and keeps the key.
    presenter->inputAnswer = QStringLiteral(" AGE-SECRET-KEY-1STANDIN ");
    const std::optional<Profile> added = await(action->addProfileFromLink(url(QStringLiteral("/armoured"))));
    ASSERT_TRUE(added);
    // The blanks around the typed key are trimmed before it is stored.
    EXPECT_EQ(added->ageSecretKey(), QStringLiteral("AGE-SECRET-KEY-1STANDIN"));
    // What is stored is the plain configuration, not the armoured text that the server sent.
    EXPECT_EQ(fileOf(added->id()), "mixed-port: 7890\nmode: rule\n");
}

TEST_F(ProfilesActionTest, OutsideLabelsLoseControlsAndSeparatorsAndFoldersStayPrivate) {
    // The first name decodes to "../../evil", a NUL and ".yaml"; without the slashes and the NUL,
    // "....evil.yaml" is left. The second loses the bell, the backslash, the slash and the escape
    // character, but keeps the printable "[2J".
    const struct {
        const char *path;
        Headers headers;
        QString label;
    } cases[] = {
        {"/disposition",
         {{"content-disposition", "attachment; filename*=UTF-8''..%2F..%2Fevil%00.yaml"}},
         QStringLiteral("....evil.yaml")},
        {"/title",
         {{"profile-title", "base64:" + QByteArray("Home\x07\\Office/\x1b[2J").toBase64()}},
         QStringLiteral("HomeOffice[2J")},
    };
    for (const auto &c : cases) {
        serve(c.path, c.headers);
        const qint64 id = add(QString::fromLatin1(c.path));
        ASSERT_TRUE(profile(id)) << c.path;
        EXPECT_EQ(profile(id)->label(), c.label) << c.path;
    }
    // The folders the profiles and their providers live in are the owner's
    // only, like the data folder around them.
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    // The provider folders are named after the profile that was applied, which is the current one.
    const qint64 current = container->read(currentProfileIdProvider).value_or(0);
    const QString providers = appPath().getProvidersRootPath();
    // The parent folders are listed along with the innermost ones, since each level has its own
    // mode.
    const QString folders[] = {
        appPath().profilesPath(),
        providers,
        providers + u'/' + QString::number(current),
        appPath().getProviderDirPath(current, QStringLiteral("proxies")),
        appPath().getProviderDirPath(current, QStringLiteral("rules")),
    };
    for (const QString &folder : folders) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        // The mask keeps the permission bits together with the set-id and sticky bits, so the mode
        // has to be exactly 0700: nothing for group or others, and no special bit.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.toStdString();
    }
}

TEST_F(ProfilesActionTest, ShareLinksBecomeAFileProfileWithFreeProxyNames) {
    // The upper-case scheme is recognised too. DIRECT already names a built-in policy, so the
    // proxy gets a suffix and becomes DIRECT-01.
    const std::optional<Profile> one =
        await(action->addProfileFromLink(QStringLiteral("VLESS://id@a.example:443#DIRECT")));
    ASSERT_TRUE(one) << presenter->alerts.join(u'\n').toStdString();
    // A share link carries the proxy itself and leaves no address to fetch from later, so the
    // result is a file profile.
    EXPECT_EQ(one->type(), ProfileType::file);
    EXPECT_EQ(one->label(), QStringLiteral("DIRECT-01"));
    EXPECT_TRUE(fileOf(one->id()).contains("DIRECT-01"));
    // A proxy whose name is a number goes by its server.
    const std::optional<Profile> two = await(action->addProfileFromLink(QStringLiteral("ss://pw@b.example:8388#-1")));
    ASSERT_TRUE(two);
    // The name "-1" reads as a number, so the server's host takes its place.
    EXPECT_EQ(two->label(), QStringLiteral("b.example"));
    settle();
    // The first profile stays current.
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<qint64>(one->id()));
}

TEST_F(ProfilesActionTest, OnlyTheNewestOverlappingRunStoresItsFile) {
    serve("/sub", {});
    // This addition makes request 1, so the runs below are requests 2 and 3.
    const qint64 id = add(QStringLiteral("/sub"));
    // The next answer is slow, the one after it fast.
    server.route("/sub", [this](const TestRequest &) {
        TestReply reply = TestReply::text(200, kConfig.toByteArray() + "# run " +
                                                   QByteArray::number(server.requestsTo("/sub").size()) + "\n");
        // Only request 2 is held back, for 400 ms, which lets request 3 overtake it.
        if (server.requestsTo("/sub").size() == 2)
            reply.headDelayMs = 400;
        return reply;
    });
    bool firstDone = false;
    // The coroutine uses its captures through the lambda object, so the lambda has to be a named
    // variable that outlives the run. Calling a temporary would leave the captures dangling after
    // the first suspension.
    auto first = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> updating = action->updateProfile(*profile(id));
        co_await updating;
        firstDone = true;
    };
    // The task starts at once and is deliberately not awaited; firstDone tells when it has ended.
    first();
    // The slow request must have reached the server before the second run starts, or the two could
    // swap their numbers.
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("/sub").size() == 2; }));
    await(action->updateProfile(*profile(id)));
    EXPECT_TRUE(fileOf(id).endsWith("# run 3\n"));
    // The older run ends quietly and leaves the newer file.
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    // Checked again after the older run has ended, since only then could it have overwritten the
    // file.
    EXPECT_TRUE(fileOf(id).endsWith("# run 3\n"));

    // Deleted while it downloads: the new file goes and no row comes back.
    server.route("/sub", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, kConfig.toByteArray());
        reply.headDelayMs = 300;
        return reply;
    });
    bool updated = false;
    auto running = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> updating = action->updateProfile(*profile(id));
        co_await updating;
        updated = true;
    };
    running();
    // Request 4 has arrived and its answer is held back for 300 ms, so the deletion falls in the
    // middle of the download.
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("/sub").size() == 4; }));
    await(action->deleteProfile(id));
    // The run has to finish before the checks, because a file or row it brought back would appear
    // only at its end.
    ASSERT_TRUE(spinUntil([&] { return updated; }));
    settle();
    EXPECT_FALSE(profile(id));
    EXPECT_FALSE(hasFile(id));
}

TEST_F(ProfilesActionTest, AutomaticUpdatesRetryOnlyTransientFailures) {
    serve("/sub", {});
    const qint64 id = add(QStringLiteral("/sub"));
    container->controller(profilesProvider)->put(profile(id)->copyWith({.lastUpdateDate = std::nullopt}));
    struct Case {
        QList<int> statuses; // the answers, in order; 200 serves the file
        bool updated;
        int requests;
    };
    // With three retries the first case recovers on its last attempt and the second runs out of
    // them. A 404 is not expected to pass, so it is asked for once.
    const QList<Case> cases = {
        {{503, 503, 503, 200}, true, 4},
        {{503, 503, 503, 503}, false, 4},
        {{404}, false, 1},
    };
    for (const Case &c : cases) {
        const qsizetype before = server.requestsTo("/sub").size();
        server.route("/sub", [this, c, before](const TestRequest &) {
            // The position within this case, counted from 0. With one earlier request, `before` is
            // 1, the next request makes the count 2, and n is 2 - 1 - 1 = 0.
            const qsizetype n = server.requestsTo("/sub").size() - before - 1;
            // A request beyond the list repeats the last status instead of reading past the end,
            // and the count below then reports the surplus.
            const int status = c.statuses[std::min<qsizetype>(n, c.statuses.size() - 1)];
            return TestReply::text(status, status == 200 ? kConfig.toByteArray() : QByteArray("busy"));
        });
        // Without an update date the profile is due. A successful case sets the date again, so it
        // is removed before each one.
        container->controller(profilesProvider)->put(profile(id)->copyWith({.lastUpdateDate = std::nullopt}));
        const QSet<qint64> result = await(action->autoUpdateProfiles());
        EXPECT_EQ(result.contains(id), c.updated) << c.statuses.first();
        EXPECT_EQ(server.requestsTo("/sub").size() - before, c.requests) << c.statuses.first();
    }
    // Updates that nobody asked for fail without an alert, even after all retries.
    EXPECT_TRUE(presenter->alerts.isEmpty());
}

TEST_F(ProfilesActionTest, DeviceLimitRefusalsShowOnceAutomaticallyAndAlwaysWhenAsked) {
    // The limit is reported on an answer with status 200, so the profile is still added. The value
    // is accepted in upper case.
    serve("/sub", {{"x-hwid-max-devices-reached", "TRUE"},
                   {"support-url", "https://support.example.com/help"},
                   {"announce", "Too many devices"}});
    // The presenter confirms each message, which is what makes the support address open.
    presenter->confirmMessages = true;
    const qint64 id = add(QStringLiteral("/sub"));
    ASSERT_TRUE(spinUntil([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages[0].message, QStringLiteral("Too many devices"));
    EXPECT_EQ(presenter->messages[0].confirm, QStringLiteral("Support"));
    EXPECT_EQ(presenter->opened, QStringList({QStringLiteral("https://support.example.com/help")}));

    // An automatic update that reports it again stays silent ...
    container->controller(profilesProvider)->put(profile(id)->copyWith({.lastUpdateDate = std::nullopt}));
    // The update itself succeeds and counts as such; only the message is held back.
    EXPECT_EQ(await(action->autoUpdateProfiles()), QSet<qint64>({id}));
    // A message posted by the update would arrive with these events, so the count is checked after
    // them.
    drainEvents();
    EXPECT_EQ(presenter->messages.size(), 1);
    // ... one the user starts shows it.
    await(action->updateProfile(*profile(id), true));
    // The `true` passed to this update marks it as asked for by the user, so the same refusal is
    // shown a second time.
    ASSERT_TRUE(spinUntil([&] { return presenter->messages.size() == 2; }));
}

TEST_F(ProfilesActionTest, AnUpdateKeepsTheStoredLabelAndTakesOnlyValidIntervals) {
    // The provider's title never replaces a label the profile has.
    struct Case {
        QByteArray interval;
        Duration duration;
    };
    const Duration day = Profile::kDefaultAutoUpdateDuration;
    // An interval that is zero, too large or not a number does not fail the update; the profile
    // gets the default duration instead.
    const QList<Case> cases = {
        {"12", std::chrono::hours(12)},
        {"0", day},
        {"8785", day},
        {"soon", day},
    };
    for (const Case &c : cases) {
        serve("/sub", {{"profile-title", "Provider"}, {"profile-update-interval", c.interval}});
        Profile p = Profile::normal(QStringLiteral("Mine"), url(QStringLiteral("/sub")));
        // The row has to be there first: an update whose profile is gone stores nothing.
        container->controller(profilesProvider)->put(p);
        await(action->updateProfile(p));
        settle();
        ASSERT_TRUE(profile(p.id()));
        EXPECT_EQ(profile(p.id())->label(), QStringLiteral("Mine")) << c.interval.toStdString();
        EXPECT_EQ(profile(p.id())->autoUpdateDuration(), c.duration) << c.interval.toStdString();
        // Removed so that the next case starts with a new profile at the same address.
        await(action->deleteProfile(p.id()));
    }
}

TEST_F(ProfilesActionTest, ExpiryNoticesFollowTheDaysLeftAndStartAgainOnRenewal) {
    presenter->confirmMessages = true;
    // Taken once, so that all the expiries below are offsets from the same moment.
    const qint64 nowSeconds = DateTime::now().microsecondsSinceEpoch() / 1000000;
    OrderedMap<QString> headers;
    // This provider header supplies the address that the Renew button opens.
    headers.set(QStringLiteral("orbelith-buyplan"), QStringLiteral("https://shop.example.com/renew"));
    Profile p =
        Profile::normal(QStringLiteral("Home"), QStringLiteral("https://sub.example.com/x"))
            .copyWith({.subscriptionInfo = SubscriptionInfo({.expire = nowSeconds - 60}), .providerHeaders = headers});
    container->controller(profilesProvider)->put(p);
    settle();
    await(action->noticeSubscriptionExpiry(p));
    ASSERT_EQ(presenter->messages.size(), 1);
    EXPECT_EQ(presenter->messages[0].message, QStringLiteral("Your subscription has expired"));
    EXPECT_EQ(presenter->messages[0].confirm, QStringLiteral("Renew"));
    EXPECT_EQ(presenter->opened, QStringList({QStringLiteral("https://shop.example.com/renew")}));
    // The key is made of the profile's id and the days left. An expiry 60 seconds ago counts as -1
    // and not as 0, which keeps "has expired" apart from "expires today".
    const QString expiredKey = QString::number(p.id()) + QStringLiteral(":-1");
    EXPECT_TRUE(container->read(appSettingProvider).subscriptionNotices().contains(expiredKey));
    // The key stored by the first call silences this one.
    await(action->noticeSubscriptionExpiry(p));
    EXPECT_EQ(presenter->messages.size(), 1);

    // Renewed into today's last hours: a new notice, the old key gone.
    p = p.copyWith({.subscriptionInfo = SubscriptionInfo({.expire = nowSeconds + 3600})});
    // The renewed expiry is only in the copy passed in, and the row in the store still has the old
    // one, so the notice goes by its argument.
    await(action->noticeSubscriptionExpiry(p));
    ASSERT_EQ(presenter->messages.size(), 2);
    EXPECT_EQ(presenter->messages[1].message, QStringLiteral("Your subscription expires today"));
    const OrderedMap<qint64> notices = container->read(appSettingProvider).subscriptionNotices();
    EXPECT_FALSE(notices.contains(expiredKey));
    // The new key replaces the old one, so notices do not pile up for a profile that is renewed
    // again and again.
    EXPECT_EQ(notices.size(), 1);

    // A desktop notification, when the service shows it, replaces the dialog.
    QStringList notified;
    // Returning true reports that the notification was shown, and the dialog is then left out.
    action->showNotification = [&](QString text, QString, std::optional<QString>) -> QCoro::Task<bool> {
        notified.append(text);
        co_return true;
    };
    // A day and an hour: the spare hour keeps the result at 1 day although some time passes before
    // the call.
    p = p.copyWith({.subscriptionInfo = SubscriptionInfo({.expire = nowSeconds + 86400 + 3600})});
    await(action->noticeSubscriptionExpiry(p));
    EXPECT_EQ(notified, QStringList({QStringLiteral("Your subscription expires in 1 day")}));
    EXPECT_EQ(presenter->messages.size(), 2);
}

} // namespace

// What the core then runs is the subscription itself: its groups with their
// members and types, a selection that holds, and delays from the proxies'
// names (the stand-in's are known in advance).
TEST_F(ProfilesActionTest, ASubscriptionsGroupsAndProxiesAreWhatTheCoreReportsOnceApplied) {
    server.route("/five", [](const TestRequest &) { return TestReply::text(200, kTwoGroupSubscription); });
    add(QStringLiteral("/five"));
    // The core knows nothing of the subscription until it is applied, so this has to come before
    // the groups are read.
    EXPECT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    auto proxies = container->controller(proxiesActionProvider);
    await(proxies->updateGroups());

    // The generated comparison lets whole lists of groups be compared in a single expectation, in
    // order and member by member.
    struct Shown {
        QString name;
        GroupType type;
        QStringList members;
        QStringList types;
        std::optional<QString> now;
        bool operator==(const Shown &) const = default;
    };
    // The cell is read on each call, so the same lambda shows the state before and after a
    // selection.
    auto shown = [&] {
        QList<Shown> out;
        for (const Group &g : container->read(groupsProvider)) {
            Shown s{g.name(), g.type(), {}, {}, g.now()};
            for (const Proxy &p : g.all())
                s.members.append(p.name()), s.types.append(p.type());
            // GLOBAL is implied by the core and not part of the subscription, so it is left out
            // here and checked by itself below.
            if (g.name() != u"GLOBAL")
                out.append(s);
        }
        return out;
    };
    // Names and types match by position. The delays depend on the names, so renaming a proxy also
    // changes the numbers expected further down.
    const QStringList five = {QStringLiteral("Tokyo 01"), QStringLiteral("Osaka 02"), QStringLiteral("Seoul 03"),
                              QStringLiteral("Paris 04"), QStringLiteral("Lima fail")};
    const QStringList fiveTypes = {QStringLiteral("Shadowsocks"), QStringLiteral("Vmess"), QStringLiteral("Trojan"),
                                   QStringLiteral("Vless"), QStringLiteral("Hysteria2")};
    // The url-test group runs its fastest member.
    const QList<Shown> expected = {
        {QStringLiteral("Main"), GroupType::Selector, QStringList{QStringLiteral("Fastest")} + five.mid(0, 3),
         QStringList{QStringLiteral("URLTest")} + fiveTypes.mid(0, 3), QStringLiteral("Fastest")},
        {QStringLiteral("Fastest"), GroupType::URLTest, five, fiveTypes, QStringLiteral("Tokyo 01")},
    };
    EXPECT_EQ(shown(), expected);
    // Besides them only the core's implied GLOBAL group, over all of them.
    ASSERT_EQ(container->read(groupsProvider).size(), 3);
    // The core reports GLOBAL ahead of the subscription's own groups.
    const Group global = container->read(groupsProvider).constFirst();
    EXPECT_EQ(global.name(), QStringLiteral("GLOBAL"));
    QStringList globalMembers;
    for (const Proxy &p : global.all())
        globalMembers.append(p.name());
    // The built-in policies come first, then the groups and then the proxies, the last two in the
    // subscription's order.
    EXPECT_EQ(globalMembers, QStringList({QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("Main"),
                                          QStringLiteral("Fastest")}) +
                                 five);

    // A selection reaches the core and comes back in the groups.
    await(proxies->changeProxy(QStringLiteral("Main"), QStringLiteral("Seoul 03")));
    // The groups are read from the core again, so the selection seen below is the core's and not
    // just a local change.
    await(proxies->updateGroups());
    EXPECT_EQ(shown().constFirst().now, std::optional<QString>(QStringLiteral("Seoul 03")));
    // The choice is also stored in the profile under the group's name, apart from what the core
    // reports.
    EXPECT_EQ(
        profile(container->read(currentProfileIdProvider).value_or(0))->selectedMap().value(QStringLiteral("Main")),
        QStringLiteral("Seoul 03"));

    // A delay test of the url-test group: each member's known delay, under
    // the group's own test URL; the two that time out report -1.
    for (const Group &g : container->read(groupsProvider))
        if (g.name() == u"Fastest")
            await(proxies->delayTestGroups({g}));
    // Delays are filed by test address first and by proxy name second, so results for different
    // addresses do not mix.
    const DelayMap delays = container->read(delayDataSourceProvider);
    const OrderedMap<std::optional<qint64>> measured = delays.value(QStringLiteral("https://probe.example.test/204"));
    // All five have an entry: a proxy that times out is recorded with -1 and is not left out.
    ASSERT_EQ(measured.size(), five.size());
    for (const QString &name : five)
        EXPECT_EQ(measured.value(name), std::optional<qint64>(standin::delayOfName(name.toStdString())))
            << name.toStdString();
    EXPECT_EQ(measured.value(QStringLiteral("Tokyo 01")), std::optional<qint64>(363));
    EXPECT_EQ(measured.value(QStringLiteral("Paris 04")), std::optional<qint64>(-1));
    EXPECT_EQ(measured.value(QStringLiteral("Lima fail")), std::optional<qint64>(-1));
}
