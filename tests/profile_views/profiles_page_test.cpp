// The profiles page as a user meets it, in a window over the stand-in core
// as a real process and a loopback subscription server: adding by link
// through the add dialog (downloaded by the real HTTP client, stored, made
// current, its card with quota and expiry), "Update" over every
// subscription with one failure reported by its label, deleting a profile
// other profiles use as a provider (named in the warning), exporting a
// profile's file and adding it again as a file, the sort sheet's order
// merged with the live list; every control named, the page's picture.
#include "tests/support/http/http_test_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/profiles/profiles_page.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

constexpr QByteArrayView kConfig = "mixed-port: 7890\nproxies:\n"
                                   "  - {name: Tokyo, type: ss, server: 192.0.2.1, port: 8388, cipher: aes-128-gcm, "
                                   "password: pw}\n"
                                   "proxy-groups:\n  - {name: Proxy, type: select, proxies: [Tokyo]}\n"
                                   "rules:\n  - MATCH,Proxy\n";
const QByteArray kUsage = "upload=1073741824; download=536870912; total=107374182400; expire=4102444800";

QCoro::Task<std::optional<QString>> saveAs(QByteArray bytes, QString fileName, QString path, QStringList *names) {
    names->append(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        co_return std::nullopt;
    file.write(bytes);
    co_return QUrl::fromLocalFile(path).toString();
}

QCoro::Task<std::optional<QString>> pickedPath(QString path) {
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<QList<std::optional<QString>>> noCodes() { co_return {}; }

class ProfilesPageTest : public test::StandInStateTest<test::RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        QAccessible::setActive(true);
        theme.setAnimationsAllowed(false);
        Theme::install(&theme);
        makeContainer();
        test::await(container->controller(coreActionProvider)->startCore());
        bind::installContainer(container.get());
        serve("/a", "Harbor");
        serve("/b", "Lighthouse");
    }
    void TearDown() override {
        harness.reset();
        picker().setDialogs({});
        bind::installContainer(nullptr);
        Theme::install(nullptr);
        QAccessible::setActive(false);
        StandInStateTest::TearDown();
    }

    void serve(const QByteArray &path, const QByteArray &title, int status = 200) {
        server.route(path, [path, title, status, this](const test::TestRequest &) {
            ++served[path];
            return test::TestReply::text(status, kConfig.toByteArray(),
                                         {{"subscription-userinfo", kUsage}, {"profile-title", title}});
        });
    }
    QString url(const char *path) const { return server.url(QString::fromLatin1(path)).toString(); }
    qint64 add(const char *path) {
        const std::optional<Profile> added =
            test::await(container->controller(profilesActionProvider)->addProfileFromLink(url(path), false));
        EXPECT_TRUE(added) << presenter->alerts.join(u'\n').toStdString();
        return added ? added->id() : 0;
    }

    // The page as the home navigator's first page.
    void open(int width = 1000) {
        harness = std::make_unique<test::ViewHarness>(QSize(width, 640));
        root =
            harness->load("import QtQuick\nimport Veltrin.Kit\nimport Veltrin.Navigation\n"
                          "import Veltrin.Views.Profiles\nItem {\n width: " +
                          QByteArray::number(width) +
                          "; height: 640\n ViewScope.isMobile: false\n"
                          " Navigator { objectName: \"nav\"; anchors.fill: parent; root: true; pageColor: \"white\"\n"
                          "  initialPage: Component { ProfilesView {} } }\n}");
        ASSERT_TRUE(root);
        harness->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
        page = item(QStringLiteral("profilesPage"));
        ASSERT_TRUE(page);
        model = page->property("model").value<ProfilesPage *>();
        ASSERT_TRUE(model);
    }

    QQuickItem *item(const QString &name) const {
        return test::firstShownNamed(harness->window()->contentItem(), name);
    }
    QList<QQuickItem *> cards() const {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (!at->isVisible())
                return;
            if (at->objectName() == QStringLiteral("profileCard"))
                found.append(at);
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(harness->window()->contentItem());
        std::sort(found.begin(), found.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->property("row").toInt() < b->property("row").toInt(); });
        return found;
    }
    static QString textUnder(QQuickItem *at, const QString &name) {
        QObject *found = at ? at->findChild<QObject *>(name) : nullptr;
        return found ? found->property("text").toString() : QString();
    }
    void click(QQuickItem *at) {
        ASSERT_TRUE(at);
        QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                          at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
    }
    void settle(int ms = 400) {
        harness->waitFor([] { return false; }, ms);
    }

    Theme theme{nullptr};
    test::TestHttpServer server;
    QHash<QByteArray, int> served;
    std::unique_ptr<test::ViewHarness> harness;
    QQuickItem *root = nullptr;
    QQuickItem *page = nullptr;
    ProfilesPage *model = nullptr;
};

} // namespace

// A new user on the empty page: "Add profile", a text that is no link
// (the dialog stays and says so), then the link with spaces around it. The
// subscription is downloaded from the loopback server, stored and made
// current; its card shows the usage, the expiry and the check.
TEST_F(ProfilesPageTest, AddsASubscriptionByItsLinkFromTheEmptyPageAndMakesItCurrent) {
    open();
    click(item(QStringLiteral("emptyAddProfile")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(harness->waitFor([&] { return (field = item(QStringLiteral("linkField"))) != nullptr; }));
    settle();
    EXPECT_FALSE(item(QStringLiteral("linkAdd"))->property("enabled").toBool()) << "Add with an empty field";
    click(field);
    for (const char key : QByteArrayView("not a link"))
        QTest::keyClick(harness->window(), key);
    click(item(QStringLiteral("linkAdd")));
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("linkError")) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("linkError"))->property("text").toString(),
              QStringLiteral("Not a subscription link or a proxy share link"));
    field->setProperty("text", QString(QStringLiteral("  ") + url("/a") + QStringLiteral("  ")));
    EXPECT_FALSE(item(QStringLiteral("linkError"))) << "an edit clears the error";
    click(item(QStringLiteral("linkAdd")));

    ASSERT_TRUE(harness->waitFor([&] { return model->count() == 1 && cards().size() == 1; }, 15000))
        << presenter->alerts.join(u'\n').toStdString();
    EXPECT_EQ(served.value("/a"), 1);
    const QList<Profile> stored = container->read(profilesProvider);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().url(), url("/a"));
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<qint64>(stored.first().id()));
    EXPECT_EQ(model->currentRow(), 0);
    ASSERT_TRUE(harness->waitFor([&] { return !item(QStringLiteral("addProfileLinkDialog")); }));
    settle(1500);
    QQuickItem *card = cards().first();
    EXPECT_EQ(textUnder(card, QStringLiteral("profileSubtitle")), QStringLiteral("1.5GB / 100GB"));
    EXPECT_TRUE(card->property("current").toBool());
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());
    EXPECT_EQ(test::hiddenAccessibleNodesOf(harness->window()), QStringList());
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("profiles-page"), 24));
}

// "Update" updates every subscription at once (file profiles are skipped)
// and reports the one that failed as "<label>: <message>"; a second press
// while the run goes on starts nothing.
TEST_F(ProfilesPageTest, UpdateAllReportsTheOneFailureByItsLabel) {
    add("/a");
    add("/b");
    container->controller(profilesActionProvider)->putProfile(Profile::normal(QStringLiteral("local")));
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 3; }));
    server.route("/b", [](const test::TestRequest &) { return test::TestReply::text(404, "gone"); });
    presenter->notices.clear();
    model->updateAll();
    EXPECT_TRUE(model->updatingAll());
    model->updateAll();
    ASSERT_TRUE(harness->waitFor([&] { return !model->updatingAll(); }, 15000));
    EXPECT_EQ(served.value("/a"), 2) << "one update of /a, not two";
    EXPECT_EQ(presenter->notices,
              QStringList{QStringLiteral("Lighthouse: Nothing was found at this address (HTTP 404). Check that the "
                                         "URL is correct")});
}

// A subscription two custom profiles use as a proxy provider: its menu's
// Delete names both and deletes nothing unless confirmed.
TEST_F(ProfilesPageTest, DeletesOnlyOnConfirmationNamingTheProfilesThatUseIt) {
    const qint64 sub = add("/a");
    auto profiles = container->controller(profilesProvider);
    std::vector<CellSubscription> keep;
    for (const char *name : {"Home", "Work"}) {
        const Profile custom = Profile::custom(QString::fromLatin1(name));
        profiles->put(custom);
        keep.push_back(container->listen(proxyGroupsProvider(custom.id()), [](const auto &, const auto &) {}));
        ASSERT_TRUE(test::spinUntil([&] { return container->read(proxyGroupsProvider(custom.id())).hasValue(); }));
        container->controller(proxyGroupsProvider(custom.id()))
            ->setAll(QList<ProxyGroup>{
                ProxyGroup({.id = custom.id() + 1,
                            .name = QStringLiteral("G"),
                            .type = GroupType::Selector,
                            .proxies = QStringList{QStringLiteral("DIRECT")},
                            .use = std::optional<QStringList>(QStringList{QStringLiteral("Harbor")})})});
    }
    // The groups are shown at once but stored a moment later; the question
    // reads the store.
    ASSERT_TRUE(test::spinUntil([] {
        return test::await(database().proxyGroupsDao().profileIdsUsing(QStringLiteral("Harbor")).get()).size() == 2;
    }));
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 3; }));
    QStringList entries;
    for (const QVariant &entry : model->menuAt(0))
        entries.append(entry.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Edit"), QStringLiteral("Sync"), QStringLiteral("More"),
                                    QStringLiteral("Delete")}));

    model->act(QStringLiteral("delete"), 0);
    ASSERT_TRUE(harness->waitFor([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages.first().message,
              QStringLiteral("Harbor is still used by Home, Work, which will not work properly once it is deleted. "
                             "Are you sure you want to delete it?"));
    settle();
    EXPECT_EQ(model->count(), 3) << "cancelled: nothing deleted";

    presenter->confirmMessages = true;
    model->act(QStringLiteral("delete"), 0);
    ASSERT_TRUE(harness->waitFor([&] { return model->count() == 2; }));
    EXPECT_FALSE(getProfile(container->read(profilesProvider), sub));
}

// Export writes the profile's file where the user picks; "File" in the
// add menu brings it back as a new file profile.
TEST_F(ProfilesPageTest, ExportsAProfileFileAndAddsItBackAsAFile) {
    add("/a");
    const QString saved = appPath().tempPath() + QStringLiteral("/exported.yaml");
    QFile::remove(saved);
    QStringList offeredNames;
    // The dialogs' coroutines take their state as arguments: a lambda's
    // captures do not outlive the call.
    PickerDialogs dialogs;
    dialogs.saveFile = [&](QByteArray bytes, QString fileName, QString) {
        return saveAs(std::move(bytes), std::move(fileName), saved, &offeredNames);
    };
    dialogs.openFile = [&](QString) { return pickedPath(saved); };
    dialogs.pickImage = [] { return pickedPath({}); };
    dialogs.qrCodesIn = [](QString) { return noCodes(); };
    picker().setDialogs(dialogs);
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 1; }));

    model->act(QStringLiteral("export"), 0);
    ASSERT_TRUE(harness->waitFor([&] { return presenter->notices.contains(QStringLiteral("Export successful")); }))
        << presenter->notices.join(u'\n').toStdString() << logs->lines().join(u'\n').toStdString();
    EXPECT_EQ(offeredNames, QStringList{QStringLiteral("Harbor.yaml")});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("name: Tokyo"));

    model->addFromFile();
    ASSERT_TRUE(harness->waitFor([&] { return model->count() == 2; }, 15000))
        << presenter->alerts.join(u'\n').toStdString();
    const Profile back = container->read(profilesProvider).last();
    EXPECT_EQ(back.type(), ProfileType::file);
    EXPECT_EQ(back.realLabel(), QStringLiteral("exported.yaml"));
}

// "Sort profiles" opens the sheet with the profiles as the page showed
// them, each row named and nothing else exposed; Save in it writes its
// order for the profiles it listed, a profile deleted meanwhile left out,
// one added meanwhile last.
TEST_F(ProfilesPageTest, TheSortOrderIsMergedWithTheListAsItIsOnSave) {
    const qint64 a = add("/a");
    const qint64 b = add("/b");
    const Profile c = Profile::normal(QStringLiteral("c"));
    container->controller(profilesActionProvider)->putProfile(c);
    open();
    ASSERT_TRUE(harness->waitFor([&] { return model->count() == 3; }));
    click(test::shownButtonNamed(harness->window()->contentItem(), QStringLiteral("Sort profiles")));
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profilesSortList")) != nullptr; }));
    settle(800);
    QQuickItem *list = item(QStringLiteral("profilesSortList"));
    EXPECT_EQ(list->property("count").toInt(), 3);
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(list).join(u'\n'), QString());
    click(test::shownButtonNamed(item(QStringLiteral("profilesSortSheet")), QStringLiteral("Save")));
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profilesSortSheet")) == nullptr; }));
    const Profile d = Profile::normal(QStringLiteral("d"));
    container->controller(profilesActionProvider)->putProfile(d);
    test::await(container->controller(profilesProvider)->del(b));
    model->saveOrder({QString::number(c.id()), QString::number(b), QString::number(a)});
    ASSERT_TRUE(harness->waitFor([&] { return model->labelAt(0) == QStringLiteral("c"); }));
    QList<qint64> order;
    for (const Profile &p : container->read(profilesProvider))
        order.append(p.id());
    EXPECT_EQ(order, (QList<qint64>{c.id(), a, d.id()}));
}

// The dashboard's profile card over the same state: the current
// subscription's name, the time and traffic left with their captions, the
// switch shown once there is another profile, and its picture.
TEST_F(ProfilesPageTest, TheDashboardCardShowsTheCurrentSubscriptionsPlan) {
    // No expiry, so that the picture holds on any day.
    server.route("/c", [](const test::TestRequest &) {
        return test::TestReply::text(
            200, kConfig.toByteArray(),
            {{"subscription-userinfo", "upload=1073741824; download=536870912; total=107374182400"},
             {"profile-title", "Harbor"}});
    });
    add("/c");
    harness = std::make_unique<test::ViewHarness>(QSize(360, 220));
    root = harness->load("import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Views.Dashboard\n"
                         "Rectangle { width: 360; height: 220; color: DashboardStyle.page\n"
                         " ProfilesCard { x: 16; y: 16; width: 328 } }");
    ASSERT_TRUE(root);
    harness->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("planFigures")) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("profileName"))->property("text").toString(), QStringLiteral("Harbor"));
    EXPECT_EQ(item(QStringLiteral("trafficFigure"))->property("text").toString(), QStringLiteral("98.5 GB"));
    EXPECT_EQ(item(QStringLiteral("timeFigure"))->property("text").toString(), QStringLiteral("No expiry"));
    EXPECT_FALSE(item(QStringLiteral("switchProfile"))) << "one profile: nothing to switch to";
    EXPECT_TRUE(item(QStringLiteral("profileSync")));
    settle(800);
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("profiles-card"), 24));
    add("/b");
    EXPECT_TRUE(harness->waitFor([&] { return item(QStringLiteral("switchProfile")) != nullptr; }));
}

// A card's "Edit" opens the edit page over that profile. Save checks the
// fields in the page's order (name, link, interval while automatic update
// is on) and shows the first issue in the banner, the page staying; a
// changed name alone is stored at once with no download, an interval that
// does not read keeps the stored one when automatic update is off, and
// turning the device headers off downloads the subscription again after
// the page has closed, with the new setting stored.
TEST_F(ProfilesPageTest, TheEditPageChecksInOrderAndStoresOrDownloadsOnSave) {
    add("/a");
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 1; }));
    model->act(QStringLiteral("edit"), 0);
    QQuickItem *edit = nullptr;
    ASSERT_TRUE(harness->waitFor([&] { return (edit = item(QStringLiteral("profileEditPage"))) != nullptr; }));
    auto *editor = edit->property("editor").value<ProfileEditor *>();
    ASSERT_TRUE(editor);
    forms::FormModel *form = editor->form();

    struct Case {
        QVariantMap values;
        const char *issue;
    } cases[] = {
        {{{"label", ""}, {"url", ""}}, "Please enter the profile name"},
        {{{"label", "Harbor"}, {"url", ""}}, "Please enter the profile URL"},
        {{{"url", "harbor"}}, "Please enter a valid profile URL"},
        {{{"url", url("/a")}, {"autoUpdate", true}, {"autoUpdateInterval", ""}},
         "Please enter the auto-update interval"},
        {{{"autoUpdateInterval", "0"}}, "Please enter a valid interval"},
    };
    for (const Case &c : cases) {
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            form->writeKey(it.key(), it.value());
        EXPECT_FALSE(editor->save()) << c.issue;
        EXPECT_EQ(form->error(), QString::fromUtf8(c.issue));
    }
    ASSERT_TRUE(item(QStringLiteral("profileEditPage")));
    const int downloads = served["/a"];
    form->writeKey(QStringLiteral("autoUpdate"), false);
    form->writeKey(QStringLiteral("label"), QStringLiteral("Harbor 2"));
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profileEditPage")) == nullptr; }));
    Profile stored = container->read(profilesProvider).first();
    EXPECT_EQ(stored.label(), QStringLiteral("Harbor 2"));
    EXPECT_FALSE(stored.autoUpdate());
    EXPECT_EQ(stored.autoUpdateDuration(), Profile::kDefaultAutoUpdateDuration);
    settle(600);
    EXPECT_EQ(served["/a"], downloads);

    model->act(QStringLiteral("edit"), 0);
    ASSERT_TRUE(harness->waitFor([&] { return (edit = item(QStringLiteral("profileEditPage"))) != nullptr; }));
    editor = edit->property("editor").value<ProfileEditor *>();
    ASSERT_TRUE(editor);
    editor->form()->writeKey(QStringLiteral("sendDeviceHeaders"), false);
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(harness->waitFor([&] { return served["/a"] == downloads + 1; }, 5000))
        << presenter->alerts.join(u'\n').toStdString();
    ASSERT_TRUE(harness->waitFor([&] { return !container->read(profilesProvider).first().sendDeviceHeaders(); }));
}
