// The common action's update check: the release sources, the automatic
// check's choices, the offer handed to the update dialog, and the notes.
#include "actions_fixture.h"
#include "veltrin/actions/common_action.h"

#include <stdexcept>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The parameters are taken by value so they live in the coroutine's own frame, whatever happens to
// the caller's lambda. The counter rises before the answer is looked at, so a failing source still
// counts as asked. A JSON string stands for a failure: its text is thrown and reaches whoever
// awaits the task. Anything else is returned as the release, with a null value meaning nothing
// newer.
QCoro::Task<Json> answerRelease(Json release, std::shared_ptr<int> asked) {
    ++*asked;
    if (release.is_string())
        throw std::runtime_error(release.get<std::string>());
    co_return release;
}

// Stands in for the dialog: it records the offer and finishes at once, so the code awaiting the
// presenter carries on without user input.
QCoro::Task<void> keepOffer(UpdateOffer offer, std::shared_ptr<QList<UpdateOffer>> offers) {
    offers->append(std::move(offer));
    co_return;
}

Json release(const char *tag, bool required = false) { return Json{{"tag_name", tag}, {"_required", required}}; }

class UpdateCheckTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        container = std::make_unique<StateContainer>();
        globalState().setContainer(container.get());
        // The handle is kept in the fixture, so the listener lasts beyond SetUp.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
        // The presenter holds its own shared pointer to the list, not the fixture, and a test
        // reads the same list through its member.
        CommonAction::setUpdateOfferPresenter(
            [offers = offers](UpdateOffer offer) { return keepOffer(offer, offers); });
        // By default both sources answer null, so a test that sets nothing up finds no release and
        // reaches no real source.
        useLatest(Json());
    }
    void TearDown() override {
        // The presenter and the sources are set through static functions and belong to no single
        // fixture, so both are emptied here before the base class tears down.
        CommonAction::setUpdateOfferPresenter({});
        CommonAction::setReleaseSources({});
        ActionsTest::TearDown();
    }
    // Replaces both sources together; leaving out the manifest makes that source answer null. The
    // counters and the URL list carry on across calls, so a test that calls this in a loop resets
    // the counters itself.
    void useLatest(Json answer, Json manifest = Json()) {
        auto latest = latestAsked;
        auto fromManifest = manifestAsked;
        auto urls = manifestUrls;
        // The lambda is not a coroutine; it passes copies of its captures to one. Replacing the
        // source later therefore cannot take data away from a task already started.
        CommonAction::setReleaseSources({.latest = [answer, latest](QString) { return answerRelease(answer, latest); },
                                         .manifest =
                                             [manifest, fromManifest, urls](QUrl url, QString) {
                                                 // Recorded before the answer is made, so the URL is
                                                 // kept even when the manifest source fails.
                                                 urls->append(url);
                                                 return answerRelease(manifest, fromManifest);
                                             }});
    }
    void settingsWith(bool autoCheck, std::optional<QString> hidden) {
        container->controller(appSettingProvider)->update([&](AppSettingProps s) {
            return s.copyWith({.autoCheckUpdate = autoCheck, .hiddenUpdate = hidden});
        });
    }
    std::shared_ptr<CommonAction> common() { return container->controller(commonActionProvider); }

    std::shared_ptr<QList<UpdateOffer>> offers = std::make_shared<QList<UpdateOffer>>();
    std::shared_ptr<int> latestAsked = std::make_shared<int>(0);
    std::shared_ptr<int> manifestAsked = std::make_shared<int>(0);
    std::shared_ptr<QList<QUrl>> manifestUrls = std::make_shared<QList<QUrl>>();
};

} // namespace

// Each row sets the switch and the hidden tag, runs the automatic check and compares its result
// with the number of offers presented. The last two flags of a row matter only when it expects an
// offer.
TEST_F(UpdateCheckTest, TheAutomaticCheckShowsOnlyWhatTheUserDidNotHide) {
    struct Case {
        const char *name;
        bool autoCheck;
        Json answer;
        std::optional<QString> hidden;
        bool shown;
        bool dismissible;
        bool hideOffered;
    };
    // A hidden tag silences only that same tag: with v9.0.0 hidden, v9.0.0 stays away but v9.1.0
    // is shown. The required flag overrides hiding, and such an offer can be neither dismissed nor
    // hidden.
    const Case cases[] = {
        {"switched off", false, release("v9.0.0"), std::nullopt, false, false, false},
        {"nothing newer", true, Json(), std::nullopt, false, false, false},
        {"check fails", true, Json("offline"), std::nullopt, false, false, false},
        {"hidden before", true, release("v9.0.0"), QStringLiteral("v9.0.0"), false, false, false},
        {"hidden but required", true, release("v9.0.0", true), QStringLiteral("v9.0.0"), true, false, false},
        {"new release", true, release("v9.1.0"), QStringLiteral("v9.0.0"), true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Offers, logs and the counter are shared by all rows, so what an earlier row left would
        // spoil the exact counts below.
        offers->clear();
        logs->clear();
        *latestAsked = 0;
        settingsWith(c.autoCheck, c.hidden);
        useLatest(c.answer);
        EXPECT_EQ(await(common()->autoCheckUpdate()), c.shown);
        // Switched off means the source is not asked at all, rather than asked and its answer
        // dropped.
        EXPECT_EQ(*latestAsked, c.autoCheck ? 1 : 0);
        ASSERT_EQ(offers->size(), c.shown ? 1 : 0);
        // A failing source does not throw out of the automatic check: the call returns false and
        // leaves one log line carrying the error's text.
        EXPECT_EQ(logs->matching(QStringLiteral("checkForUpdate failed: offline")).size(),
                  c.answer.is_string() ? 1 : 0);
        if (!c.shown)
            continue;
        const UpdateOffer &offer = offers->first();
        EXPECT_EQ(offer.tag, QString::fromStdString(c.answer["tag_name"].get<std::string>()));
        EXPECT_EQ(offer.dismissible, c.dismissible);
        EXPECT_EQ(offer.required, !c.dismissible);
        EXPECT_EQ(bool(offer.hide), c.hideOffered);
        EXPECT_TRUE(bool(offer.makeController));
        if (offer.hide) {
            // Hiding stores the offer's tag in the settings. In the last row v9.1.0 takes the
            // place of v9.0.0.
            offer.hide();
            EXPECT_EQ(container->read(appSettingProvider).hiddenUpdate(), offer.tag);
        }
    }
}

// The second argument marks a check the user asked for. It decides whether a null result is
// announced, and its offer has no hide action although it can be dismissed.
TEST_F(UpdateCheckTest, TheUsersOwnCheckOffersNoHidingAndSaysWhenUpToDate) {
    await(common()->checkUpdateResultHandle(release("v9.0.0"), true));
    ASSERT_EQ(offers->size(), 1);
    EXPECT_FALSE(bool(offers->first().hide));
    EXPECT_TRUE(offers->first().dismissible);

    await(common()->checkUpdateResultHandle(Json(), true));
    EXPECT_EQ(presenter->alerts, QStringList{QStringLiteral("The app is already up to date")});
    // The same null result with the flag off stays silent, so the alert count remains at the one
    // from the call before.
    await(common()->checkUpdateResultHandle(Json(), false));
    EXPECT_EQ(presenter->alerts.size(), 1);
    EXPECT_EQ(offers->size(), 1);
}

// A profile carrying the update header takes its release from the manifest source, and the
// latest-release source is not asked even when the link is unusable.
TEST_F(UpdateCheckTest, AManifestLinkReplacesTheReleaseCheck) {
    struct Case {
        const char *link;
        bool fetched;
    };
    const Case cases[] = {{"https://updates.example.org/orbelith.json", true}, {"not a link", false}};
    QList<Profile> profiles;
    for (const Case &c : cases) {
        // The size before appending gives ids 1 and 2, which the second loop walks in the same
        // order.
        const qint64 id = profiles.size() + 1;
        profiles.append(fileProfile(id).copyWith(
            {.providerHeaders =
                 OrderedMap<QString>{{QStringLiteral("orbelith-update"), QString::fromLatin1(c.link)}}}));
    }
    putProfiles(profiles);
    qint64 id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        logs->clear();
        *latestAsked = 0;
        *manifestAsked = 0;
        // The two sources answer with different tags, so the result itself tells which one was
        // used.
        useLatest(release("v9.0.0"), release("v9.2.0"));
        setCurrent(id++);
        const Json found = await(common()->checkForUpdate());
        EXPECT_EQ(*latestAsked, 0);
        EXPECT_EQ(*manifestAsked, c.fetched ? 1 : 0);
        // For "not a link" neither source is asked; the result is null and one failure is logged,
        // with no fallback to v9.0.0.
        EXPECT_EQ(found, c.fetched ? release("v9.2.0") : Json());
        EXPECT_EQ(logs->matching(QStringLiteral("update manifest failed: ")).size(), c.fetched ? 0 : 1);
        if (c.fetched) {
            // The list is not cleared between cases, so the newest entry is the one to compare.
            EXPECT_EQ(manifestUrls->last(), QUrl(QString::fromLatin1(c.link)));
        }
    }
}

TEST(ReleaseNotes, FromAChangeLogOrTheBodysBullets) {
    using Colour = ReleaseNoteSpan::Colour;
    // The group headings are localized, so English is loaded before they are compared as text.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    EXPECT_EQ(releaseNotesOf(std::nullopt), QList<ReleaseNoteSpan>{{.text = "\n"}});
    EXPECT_EQ(releaseNotesOf(QStringLiteral("Plain words only")), QList<ReleaseNoteSpan>{{.text = "\n"}});
    // Lines without a bullet are dropped, and the indented bullet loses its indentation. Each kept
    // line ends in a space and a newline, after an opening newline span.
    EXPECT_EQ(releaseNotesOf(QStringLiteral("Notes\n- faster start\n  - fewer crashes\n")),
              (QList<ReleaseNoteSpan>{{.text = "\n"}, {.text = "- faster start \n"}, {.text = "- fewer crashes \n"}}));
    // The change log is JSON inside an HTML comment. When it is present the body's bullets are not
    // used, so "- ignored" must not appear in the result.
    const QString changelog = QStringLiteral(
        "<!-- veltrin:changelog:json {\"schemaVersion\": 2, \"versions\": [{\"version\": \"9.0.0\", \"tag\": "
        "\"v9.0.0\", \"groups\": [{\"type\": \"breaking\", \"entries\": [{\"id\": \"1\", \"text\": \"old files "
        "dropped\"}]}, "
        "{\"type\": \"fix\", \"entries\": [{\"id\": \"2\", \"text\": \"a\"}, {\"id\": \"3\", \"text\": \"b\"}]}]}]} "
        "-->\n- ignored");
    // Each group gives a heading span followed by one span per entry. The breaking group's heading
    // takes the error colour and the fix group's takes the primary one.
    EXPECT_EQ(releaseNotesOf(changelog), (QList<ReleaseNoteSpan>{{"\nBreaking changes\n", true, Colour::error},
                                                                 {.text = "• old files dropped\n"},
                                                                 {"\nBug fixes\n", true, Colour::primary},
                                                                 {.text = "• a\n"},
                                                                 {.text = "• b\n"}}));
}
