// Proxy selection races and delay-test batches against the stand-in core as
// a real process; its scenario file makes answers slow or failing.
#include "actions_fixture.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/selection_cells.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Profile 1 starts with DIRECT-A stored for this group, which is the selection that failed changes
// return to.
const QString kGroup = QStringLiteral("Proxy");

class ProxiesActionTest : public ActionsTest {
protected:
    void startWith(const QByteArray &scenario) {
        startCore(scenario);
        // The quiet periods shrink to tens of milliseconds so that tests can wait them out. The
        // silence limit is 30 seconds, far above the 300 ms answers of the slow scenarios, so it
        // does not cut in there.
        proxies()->setTimingsForTesting({.pickQuiet = 80ms,
                                         .groupsQuiet = 80ms,
                                         .groupRetryPause = 20ms,
                                         .delayFlush = 60ms,
                                         .delaySilence = 30'000'000us});
        putProfiles({fileProfile(1, {{kGroup, QStringLiteral("DIRECT-A")}}), fileProfile(2)});
        setCurrent(1);
    }

    // Looked up on each call and not kept in a member, because one test tears the fixture down and
    // sets it up again halfway.
    std::shared_ptr<ProxiesAction> proxies() { return container->controller(proxiesActionProvider); }

    // A profile without a selection for the group gives an empty string, while a missing profile
    // gives a marker text, so the two cannot be confused.
    QString stored(qint64 profileId, const QString &group = kGroup) const {
        for (const Profile &profile : container->read(profilesProvider))
            if (profile.id() == profileId)
                return profile.selectedMap().value(group);
        return QStringLiteral("<no profile>");
    }

    // Lists proxy names without their groups. Where two groups have the same pick, the number of
    // entries tells how many were sent.
    QStringList sentPicks() const {
        QStringList out;
        for (const Json &call : calls(QStringLiteral("changeProxy")))
            out.append(QString::fromStdString(call["arguments"].value("proxy-name", std::string())));
        return out;
    }

    int failureNotices() const { return int(noticeTexts().count(currentAppLocalizations().changeProxyFailedTip())); }

    // A group of `count` plain proxies "P00", "P01", ... in the Groups cell.
    QList<Proxy> bigGroup(int count) {
        // The number is padded to two digits, so 7 gives "P07". The group is written straight into
        // the cell and replaces the groups reported by the core.
        QList<Proxy> members;
        for (int i = 0; i < count; ++i)
            members.append(Proxy(
                {.name = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), .type = QStringLiteral("Direct")}));
        container->controller(groupsProvider)
            ->setValue({Group({.type = GroupType::Selector, .all = members, .name = QStringLiteral("Big")})});
        return members;
    }

    // A phase other than running counts as queued, so the two numbers add up to the size of the
    // pending map.
    std::pair<int, int> queuedAndRunning() const {
        int queued = 0, running = 0;
        for (DelayTestPhase phase : container->read(pendingDelayTestsProvider))
            (phase == DelayTestPhase::running ? running : queued)++;
        return {queued, running};
    }
};

} // namespace

TEST_F(ProxiesActionTest, TapsWithinTheQuietPeriodSendOnceAndAFailureRestoresTheSelectionBeforeTheFirstTap) {
    startWith("{}");
    // A success first: stored, connections closed (the default), groups
    // refreshed after the quiet period.
    const qsizetype groupFetches = calls(QStringLiteral("getProxies")).size();
    // The selection is stored at the tap, before the quiet period ends and before the core has
    // heard of it. This is why a refusal has to roll it back.
    proxies()->changeProxyDebounce(kGroup, QStringLiteral("DIRECT-B"));
    EXPECT_EQ(stored(1), QStringLiteral("DIRECT-B"));
    // The refresh comes after the change was sent and accepted, so once it is seen the sent picks
    // and the closed connections can be checked without further waiting.
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("getProxies")).size() > groupFetches; }));
    EXPECT_EQ(sentPicks(), QStringList{QStringLiteral("DIRECT-B")});
    EXPECT_EQ(calls(QStringLiteral("closeConnections")).size(), 1);

    // Three taps: one change, for the last proxy, which the core refuses.
    proxies()->changeProxyDebounce(kGroup, QStringLiteral("DIRECT-A"));
    proxies()->changeProxyDebounce(kGroup, QStringLiteral("GONE"));
    proxies()->changeProxyDebounce(kGroup, QStringLiteral("MISSING"));
    EXPECT_EQ(stored(1), QStringLiteral("MISSING"));
    ASSERT_TRUE(spinUntil([&] { return failureNotices() == 1; }));
    EXPECT_EQ(sentPicks(), (QStringList{QStringLiteral("DIRECT-B"), QStringLiteral("MISSING")}));
    // The rollback goes to DIRECT-B, the last accepted selection, and not to GONE, which was
    // stored by the second tap but never sent.
    EXPECT_EQ(stored(1), QStringLiteral("DIRECT-B"));
    EXPECT_TRUE(logs->contains(QStringLiteral("changeProxy(Proxy -> MISSING) failed: proxy MISSING not found")));
}

TEST_F(ProxiesActionTest, ATapForAProfileThatStoppedBeingCurrentIsNeverSent) {
    startWith("{}");
    proxies()->changeProxyDebounce(kGroup, QStringLiteral("DIRECT-B"));
    // The profile changes inside the 80 ms quiet period, so the tap is still waiting at this
    // point.
    setCurrent(2);
    // A condition that is never true keeps the event loop running for the full 250 ms, about three
    // quiet periods, which gives a wrongly kept tap time to be sent.
    spinUntil([] { return false; }, 250ms);
    EXPECT_TRUE(sentPicks().isEmpty());
    EXPECT_EQ(stored(1), QStringLiteral("DIRECT-B"));
}

TEST_F(ProxiesActionTest, AChangeInFlightWhenTheProfileChangesRollsBackThatProfile) {
    // The 200 ms delay leaves room to switch profiles between sending the change and receiving the
    // refusal.
    startWith(R"({"methods": {"changeProxy": {"delayMs": 200}}})");
    auto change = proxies()->changeProxy(kGroup, QStringLiteral("GONE"));
    EXPECT_EQ(stored(1), QStringLiteral("GONE"));
    setCurrent(2);
    await(std::move(change));
    // The rollback belongs to the profile the change was made for, not to the one current when the
    // answer arrives. Profile 2 must not gain an entry.
    EXPECT_EQ(stored(1), QStringLiteral("DIRECT-A"));
    EXPECT_EQ(stored(2), QString());
    EXPECT_EQ(failureNotices(), 1);
}

TEST_F(ProxiesActionTest, OverlappingChangesOnlyTheNewestIntentRollsBack) {
    // The first change is answered late, the second at once.
    struct Case {
        const char *older;
        const char *newer;
        const char *finalSelection;
        int notices;
    };
    const Case cases[] = {
        // The newer fails first (back to the selection before both), then
        // the older succeeds: the selection follows what the core now uses.
        {"DIRECT-B", "GONE", "DIRECT-B", 1},
        // The newer succeeds first; the older failing later changes nothing.
        {"GONE", "DIRECT-B", "DIRECT-B", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.older);
        // Only the first changeProxy answer is slow. In the first case DIRECT-B is sent, GONE is
        // refused about 50 ms later and the selection returns to DIRECT-A, then at about 300 ms
        // DIRECT-B is confirmed and becomes the stored selection.
        startWith(R"({"methods": {"changeProxy": {"delayMs": 300, "once": true}}})");
        auto older = proxies()->changeProxy(kGroup, QString::fromUtf8(c.older));
        // Gives the older request time to reach the core first, so that the one-time delay falls
        // on it and not on the newer one.
        spinUntil([] { return false; }, 50ms);
        auto newer = proxies()->changeProxy(kGroup, QString::fromUtf8(c.newer));
        await(std::move(newer));
        await(std::move(older));
        EXPECT_EQ(stored(1), QString::fromUtf8(c.finalSelection));
        EXPECT_EQ(failureNotices(), c.notices);
        // The next case needs a fresh core, profiles and notices. Ending with SetUp leaves a live
        // fixture for the TearDown that the test framework runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(ProxiesActionTest, ACoreThatDoesNotAnswerButUsesTheProxyCountsAsASwitch) {
    // No answer to the change; the core's pick for the group decides.
    startWith(R"({"methods": {"changeProxy": {"result": null}}})");
    // With closing turned off, a successful switch resets the connections instead, which is the
    // call counted below.
    container->controller(appSettingProvider)->update([](const AppSettingProps &a) {
        return a.copyWith({.closeConnections = false});
    });
    // The core already uses DIRECT-A for this group, so the missing answer is taken as success and
    // no notice appears.
    await(proxies()->changeProxy(kGroup, QStringLiteral("DIRECT-A")));
    EXPECT_EQ(failureNotices(), 0);
    EXPECT_EQ(calls(QStringLiteral("resetConnections")).size(), 1);

    // The core still uses DIRECT-A, so this unanswered change counts as failed and the selection
    // goes back.
    await(proxies()->changeProxy(kGroup, QStringLiteral("DIRECT-B")));
    EXPECT_EQ(failureNotices(), 1);
    EXPECT_EQ(stored(1), QStringLiteral("DIRECT-A"));
}

TEST_F(ProxiesActionTest, ResendingPicksSkipsWhatWasSentAndWhatTheCoreUses) {
    startWith("{}");
    putProfiles(
        {fileProfile(1, {{kGroup, QStringLiteral("DIRECT-B")}, {QStringLiteral("Auto"), QStringLiteral("DIRECT-B")}}),
         fileProfile(2)});
    // Same as sent: nothing. "Auto" already uses DIRECT-B in the core.
    await(proxies()->resendPicksSince({{kGroup, QStringLiteral("DIRECT-B")}}));
    EXPECT_TRUE(sentPicks().isEmpty());
    // With nothing recorded as sent, both picks are candidates. "Auto" is skipped because the core
    // already uses its proxy, which leaves the one for "Proxy".
    await(proxies()->resendPicksSince({}));
    EXPECT_EQ(sentPicks(), QStringList{QStringLiteral("DIRECT-B")});
}

TEST_F(ProxiesActionTest, ThePoolRunsThirtyTwoTestsAtOnceAndResultsArriveInBatches) {
    // The delay keeps the first 32 tests unanswered while the queue is inspected.
    startWith(R"({"methods": {"asyncTestDelay": {"delayMs": 300}}})");
    const QList<Proxy> members = bigGroup(40);
    int delayWrites = 0;
    // Counts how often the results cell changes. The subscription is held in a variable so that it
    // lasts for the whole test.
    auto watching = container->listen(delayDataSourceProvider, [&](const auto &, const auto &) { ++delayWrites; });
    const qint64 sortBefore = container->read(sortNumProvider);

    auto testing = proxies()->delayTestPageGroup(QStringLiteral("Big"));
    // Checked without waiting, so the marks must be set before the call first suspends. Of 40
    // proxies 32 run and 8 wait.
    EXPECT_EQ(queuedAndRunning(), std::make_pair(8, 32));
    EXPECT_TRUE(container->read(delayTestingGroupsProvider).contains(QStringLiteral("Big")));
    // A second run for a group being tested starts nothing.
    await(proxies()->delayTestPageGroup(QStringLiteral("Big")));
    // The queued ones become running at the flush after they start.
    ASSERT_TRUE(spinUntil(
        [&] { return queuedAndRunning().first == 0 && !container->read(pendingDelayTestsProvider).isEmpty(); }));
    await(std::move(testing));

    EXPECT_EQ(calls(QStringLiteral("asyncTestDelay")).size(), 40);
    EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
    EXPECT_TRUE(container->read(delayTestingGroupsProvider).isEmpty());
    const QString url = container->read(realTestUrlProvider(std::nullopt));
    EXPECT_EQ(container->read(delayDataSourceProvider).value(url).size(), 40);
    // Forty results must not cause forty writes. They arrive in two waves, 32 and then 8, and the
    // 60 ms flush gathers each wave into a few writes.
    EXPECT_LE(delayWrites, 4);
    // The sort number rises once for the whole run, not once per result, and the refused second
    // run adds nothing.
    EXPECT_EQ(container->read(sortNumProvider), sortBefore + 1);
    Q_UNUSED(members);
}

TEST_F(ProxiesActionTest, DuplicateTargetsRunOnceAndNestedGroupsTestTheProxyBehindThem) {
    startWith("{}");
    const Proxy a({.name = QStringLiteral("DIRECT-A"), .type = QStringLiteral("Direct")});
    const Proxy inner({.name = QStringLiteral("Inner"), .type = QStringLiteral("Selector")});
    container->controller(groupsProvider)
        ->setValue({Group({.type = GroupType::Selector,
                           .all = {a},
                           .now = QStringLiteral("DIRECT-A"),
                           .testUrl = QStringLiteral("https://inner.example.test/"),
                           .name = QStringLiteral("Inner")})});
    // Four targets become two requests. Both end at DIRECT-A, but the one through "Inner" uses
    // that group's own test address, so it is not a duplicate of the direct one.
    await(proxies()->delayTest({a, a, inner, inner}));
    const QList<Json> sent = calls(QStringLiteral("asyncTestDelay"));
    // A fatal check, because the lines below read the second entry.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]["arguments"].value("test-url", std::string()), "https://inner.example.test/");
    EXPECT_EQ(sent[1]["arguments"].value("proxy-name", std::string()), "DIRECT-A");
}

TEST_F(ProxiesActionTest, ACoreLeavingConnectedCancelsTheBatch) {
    startWith(R"({"methods": {"asyncTestDelay": {"delayMs": 300}}})");
    bigGroup(40);
    auto testing = proxies()->delayTestGroups(container->read(groupsProvider));
    ASSERT_EQ(queuedAndRunning(), std::make_pair(8, 32));
    // Sets the status cell directly. The pending marks must be gone as soon as this returns,
    // before the tests in flight have ended.
    container->controller(coreStatusProvider)->setValue(CoreStatus::disconnected);
    EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
    await(std::move(testing));
    // The queued tests were never sent, no result was written, no mark
    // came back.
    EXPECT_EQ(calls(QStringLiteral("asyncTestDelay")).size(), 32);
    EXPECT_TRUE(container->read(delayDataSourceProvider).isEmpty());
    EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
}

TEST_F(ProxiesActionTest, ATransportFailureCancelsTheRestOfItsBatch) {
    // The error is given once, so the tests after the first are answered normally and the
    // cancelled ones can be told from failed ones.
    startWith(R"({"methods": {"asyncTestDelay": {"action": "error", "code": "transport_error", "once": true}}})");
    const QList<Proxy> members = bigGroup(40);
    // Fill the pool first so that the batch's tests queue behind it.
    auto testing = proxies()->delayTest(members);
    await(std::move(testing));
    // The first test failed at once; the 31 others already running went on,
    // the 8 queued were never sent.
    EXPECT_EQ(calls(QStringLiteral("asyncTestDelay")).size(), 32);
    // Cancelled tests must also lose their pending marks, or their proxies would go on showing as
    // being tested.
    EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("Delay test failed for P00: ")));
}

TEST_F(ProxiesActionTest, OnlyHttpRuleProvidersAtLeastFiveMinutesOldAreRefreshed) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto provider = [&](const char *name, const char *vehicle, int ageSeconds) {
        return QStringLiteral(R"({"name": "%1", "type": "Rule", "count": 1, "vehicle-type": "%2", "update-at": "%3"})")
            .arg(QString::fromUtf8(name), QString::fromUtf8(vehicle),
                 now.addSecs(-ageSeconds).toString(Qt::ISODateWithMs));
    };
    // The ages sit on both sides of the limit: 299 seconds is too fresh, while exactly 300 counts
    // as old enough. The file provider is old but has the wrong vehicle type.
    const QString list =
        QStringList{provider("fresh", "HTTP", 299), provider("stale", "HTTP", 300), provider("local", "File", 3600)}
            .join(QLatin1Char(','));
    startWith(QStringLiteral(R"({"methods": {"getExternalProviders": {"result": [%1]}}})").arg(list).toUtf8());
    await(proxies()->refreshRuleProviders());
    const QList<Json> updates = calls(QStringLiteral("updateExternalProvider"));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0]["arguments"], "stale");
    EXPECT_TRUE(logs->contains(QStringLiteral("rule provider stale: provider stale not found")));
}

TEST_F(ProxiesActionTest, AddingARunningProxyToTheLocalProxiesStoresItOnce) {
    startWith("{}");
    await(proxies()->addToLocalProxies(QStringLiteral("DIRECT-A")));
    // The repeated call stores nothing and tells the user that the proxy is already there.
    await(proxies()->addToLocalProxies(QStringLiteral("DIRECT-A")));
    EXPECT_EQ(noticeTexts(),
              (QStringList{currentAppLocalizations().addedToLocalProxies(QStringLiteral("DIRECT-A")),
                           currentAppLocalizations().alreadyInLocalProxies(QStringLiteral("DIRECT-A"))}));
    const QList<CustomProxy> kept = await(database().customProxiesDao().query().get());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].definition().value("name", std::string()), "DIRECT-A");
    EXPECT_TRUE(kept[0].order().has_value());

    // Written as try and catch because the message text is checked too. Without the explicit
    // failure a call that does not throw would pass unnoticed.
    try {
        await(proxies()->addToLocalProxies(QStringLiteral("NOPE")));
        ADD_FAILURE() << "a proxy the core does not have was added";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), currentAppLocalizations().customIssueMissingProxies(QStringLiteral("NOPE")));
    }
    // The refused name must not leave a row behind.
    EXPECT_EQ(await(database().customProxiesDao().query().get()).size(), 1);
}

TEST_F(ProxiesActionTest, APinTheCoreLostIsClearedUnlessATapWaitsForTheGroup) {
    // The core reports "Auto" without a pin.
    startWith(R"({"methods": {"getProxies": {"result": {
        "proxies": {"Auto": {"name": "Auto", "type": "URLTest", "now": "DIRECT-B", "fixed": "",
                             "all": ["DIRECT-A", "DIRECT-B"]},
                    "DIRECT-A": {"name": "DIRECT-A", "type": "Direct"},
                    "DIRECT-B": {"name": "DIRECT-B", "type": "Direct"}},
        "all": ["Auto", "DIRECT-A", "DIRECT-B"]}}}})");
    const QString autoGroup = QStringLiteral("Auto");
    // The stored pin for "Auto" disagrees with the core, whose "fixed" field is empty. That
    // mismatch is what updateGroups has to resolve.
    putProfiles({fileProfile(1, {{autoGroup, QStringLiteral("DIRECT-A")}}), fileProfile(2)}, {1});
    ASSERT_TRUE(await(setup()->applyProfile()));

    // A tap waiting in the debouncer keeps the pin.
    proxies()->setTimingsForTesting({.pickQuiet = 5000ms});
    // The 5 second quiet period keeps this tap pending during the refresh. The core cannot know
    // the new pin yet, so its empty report must not clear the stored one.
    proxies()->changeProxyDebounce(autoGroup, QStringLiteral("DIRECT-A"));
    await(proxies()->updateGroups());
    EXPECT_EQ(stored(1, autoGroup), QStringLiteral("DIRECT-A"));

    // The tag names the profile id and the group, and must match the one used by the debounced
    // change. Otherwise the tap would stay pending and go on protecting the pin.
    debouncer().cancel(TaskTag(QStringLiteral("changeProxy"), {QStringLiteral("1"), autoGroup}));
    await(proxies()->changeProxy(autoGroup, QStringLiteral("DIRECT-A")));
    // No tap is waiting now, so the core's report decides: it still shows no pin, and the stored
    // selection is cleared.
    await(proxies()->updateGroups());
    EXPECT_EQ(stored(1, autoGroup), QString());
}
