// The navigation, dashboard, overlay and panel cells, computed from their
// inputs: values and how often each cell tells its listeners.
#include "probe_fixture.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/state/empty_store.h"
#include "tests/support/state/heard.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/image_cache.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

using veltrin::test::Heard;

// Feeds the source cells (window width, groups, profiles, settings) and reads the navigation,
// dashboard and panel cells computed from them. Heard counts the notices a cell sends, so a test
// checks both the value and whether an unrelated change stayed quiet. Changes go through the
// container's controllers, and events must be drained before a count is read. Profiles also pass
// through the shared test database, which is emptied before each test; images come from a local
// server through the file cache. This cell stands in for simple mode, so that a test can switch it
// directly.
const auto testSimpleProvider = stateCell<bool>("testSimple", false);

// Reduces items to their labels in order, so that a failed comparison is about what is shown and
// where.
QList<PageLabel> labelsOf(const QList<NavigationItem> &items) {
    QList<PageLabel> out;
    for (const NavigationItem &item : items)
        out.append(item.label());
    return out;
}

class NavigationCellsTest : public TempHomeTest {
protected:
    static void SetUpTestSuite() { useSuiteStore(); }
    void SetUp() override {
        TempHomeTest::SetUp();
        veltrin::test::emptyStore();
        // Simple mode is made to watch the test's own cell, so setting that cell recomputes
        // whatever depends on simple mode.
        container = std::make_unique<StateContainer>(std::vector<CellOverride>{
            simpleModeProvider.overrideWith([](CellRef ref) { return ref.watch(testSimpleProvider); })});
        // Holds the config cell for the whole test, so settings changed in one step are still
        // there in the next.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }
    void TearDown() override {
        // Writes still queued are finished before the container goes; otherwise they could run
        // into the next test's emptied store.
        await(drainDatabaseWrites());
        drainEvents();
        settings = {};
        container.reset();
        drainEvents();
        TempHomeTest::TearDown();
    }
    // Sets a source cell and drains, so dependent cells have told their listeners when the call
    // returns.
    template <typename V> void set(const NotifierCell<ValueNotifier<V>> &h, V v) {
        container->controller(h)->setValue(std::move(v));
        drainEvents();
    }
    // Stores a profile and returns once the list is no longer empty, which marks the arrival of a
    // test's first profile. The headers are the provider's, from which the panel background is
    // read.
    void addProfile(qint64 id, OrderedMap<QString> headers = {}) {
        container->controller(profilesProvider)
            ->put(Profile({.id = id,
                           .type = ProfileType::url,
                           .label = QStringLiteral("P%1").arg(id),
                           .url = QStringLiteral("https://sub.example.com/p%1").arg(id),
                           .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                           .providerHeaders = headers}));
        await(drainDatabaseWrites());
        ASSERT_TRUE(spinUntil([&] { return !container->read(profilesProvider).isEmpty(); }));
    }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
};

using P = PageLabel;

// Walks one container through a chain of changes; each step builds on the state the steps before
// it left, so a step can't be moved or removed without working out the later ones again.
TEST_F(NavigationCellsTest, ItemsFollowProxiesWidthSimpleModeAndLogs) {
    // Listening starts before the first step, and the first computed value isn't counted: after
    // step one the item list has still been heard 0 times.
    Heard<NavigationItemsState> items(*container, navigationItemsStateProvider);
    Heard<NavigationItemsState> current(*container, currentNavigationItemsStateProvider);
    Heard<MoreToolsSelectorState> more(*container, moreToolsSelectorStateProvider);
    const Group group = Group({.type = GroupType::Selector, .hidden = false, .name = QStringLiteral("Proxy")});
    struct Step {
        const char *what;
        std::function<void()> change;
        QList<P> current, more;
        // The counts are running totals. From the first step to the second, current goes from 1 to
        // 2, which is one notice, not two.
        int itemsHeard, currentHeard, moreHeard; // counts after the step
    };
    auto setApp = [&](auto change) {
        container->controller(appSettingProvider)->update(change);
        drainEvents();
    };
    // A width change leaves the full item list quiet and moves pages between the bar and the more
    // list: at 600 connections is under more, at 601 it is in the bar. Proxies coming or going is
    // heard by the item list and the bar but not by more, which stays at 2. Logs enabled on a
    // narrow window is the reverse for the bar: it stays at 5 while more goes to 3. A second group
    // yields an equal item list, so no count moves.
    const QList<Step> steps = {
        {"wide, no profile, not initialised",
         [&] { set(viewSizeProvider, ViewSize({.width = 900, .height = 800})); },
         {P::dashboard, P::profiles, P::connections, P::tools},
         {P::dns, P::resources},
         0,
         1,
         1},
        {"600 wide is mobile",
         [&] { set(viewSizeProvider, ViewSize({.width = 600, .height = 800})); },
         {P::dashboard, P::profiles, P::tools},
         {P::connections, P::dns, P::resources},
         0,
         2,
         2},
        {"a stored profile stands for proxies before start-up",
         [&] { addProfile(1); },
         {P::dashboard, P::proxies, P::profiles, P::tools},
         {P::connections, P::dns, P::resources},
         1,
         3,
         2},
        {"initialised without groups",
         [&] { set(initProvider, true); },
         {P::dashboard, P::profiles, P::tools},
         {P::connections, P::dns, P::resources},
         2,
         4,
         2},
        {"groups arrive",
         [&] { set(groupsProvider, QList<Group>{group}); },
         {P::dashboard, P::proxies, P::profiles, P::tools},
         {P::connections, P::dns, P::resources},
         3,
         5,
         2},
        {"more groups change nothing",
         [&] {
             set(groupsProvider, QList<Group>{group, group.copyWith({.name = QStringLiteral("B")})});
         },
         {P::dashboard, P::proxies, P::profiles, P::tools},
         {P::connections, P::dns, P::resources},
         3,
         5,
         2},
        {"logs enabled",
         [&] { setApp([](const AppSettingProps &p) { return p.copyWith({.openLogs = true}); }); },
         {P::dashboard, P::proxies, P::profiles, P::tools},
         {P::connections, P::dns, P::resources, P::logs},
         4,
         5,
         3},
        {"601 wide is desktop navigation",
         [&] { set(viewSizeProvider, ViewSize({.width = 601, .height = 800})); },
         {P::dashboard, P::proxies, P::profiles, P::connections, P::logs, P::tools},
         {P::dns, P::resources},
         4,
         6,
         4},
        {"simple mode",
         [&] { set(testSimpleProvider, true); },
         {P::dashboard, P::proxies, P::profiles, P::logs, P::tools},
         {},
         5,
         7,
         5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The full list keeps its 8 entries in each step, even when a page is in neither the bar
        // nor the more list. Pages are thus left out by what the items say, not by removing them.
        EXPECT_EQ(container->read(navigationItemsStateProvider).value().size(), 8);
        EXPECT_EQ(labelsOf(container->read(currentNavigationItemsStateProvider).value()), step.current);
        EXPECT_EQ(labelsOf(container->read(moreToolsSelectorStateProvider).navigationItems()), step.more);
        // The counts are read after the values, so a notice caused by the reading itself would
        // show up here too.
        EXPECT_EQ(items.count, step.itemsHeard);
        EXPECT_EQ(current.count, step.currentHeard);
        EXPECT_EQ(more.count, step.moreHeard);
    }
}

TEST_F(NavigationCellsTest, ShownPageFallsBackToTheFirstItemAndIndexFollows) {
    Heard<NavigationState> heard(*container, navigationStateProvider);
    set(viewSizeProvider, ViewSize({.width = 500, .height = 800}));
    // Connections isn't in the bar at width 500, so the first item is shown in its place.
    container->controller(currentPageLabelProvider)->setValue(P::connections);
    drainEvents();
    NavigationState state = container->read(navigationStateProvider);
    EXPECT_EQ(state.pageLabel(), P::dashboard);
    EXPECT_EQ(state.currentIndex(), 0);
    EXPECT_EQ(state.viewMode(), ViewMode::mobile);

    set(viewSizeProvider, ViewSize({.width = 900, .height = 800}));
    // Widening brings connections back without setting it again: the fallback changes the page
    // shown, not the page chosen.
    state = container->read(navigationStateProvider);
    EXPECT_EQ(state.pageLabel(), P::connections);
    EXPECT_EQ(state.currentIndex(), 2); // dashboard, profiles, connections
    // With no items there is no first one to fall back to, so the label comes back as it was
    // given.
    EXPECT_EQ(shownPageLabelOf(P::logs, {}), P::logs);

    // The earlier width and page changes were counted too, so the locale change is measured from
    // here.
    const int before = heard.count;
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.locale = QStringLiteral("fr")});
    });
    drainEvents();
    EXPECT_EQ(container->read(navigationStateProvider).locale(), std::optional<QString>(QStringLiteral("fr")));
    EXPECT_EQ(heard.count, before + 1);
}

TEST_F(NavigationCellsTest, DashboardOverlayAndBackgroundHearOnlyTheirSlice) {
    Heard<DashboardState> dashboard(*container, dashboardStateProvider);
    Heard<double> overlay(*container, overlayTopOffsetProvider);
    Heard<std::optional<PanelBackground>> background(*container, panelBackgroundProvider);
    EXPECT_EQ(container->read(overlayTopOffsetProvider), 104);

    // Both settings change before one drain, and the dashboard cell is heard once for the two,
    // with the new widget list as its value.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.openLogs = true});
    });
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.dashboardWidgets = QList<DashboardWidget>{DashboardWidget::networkSpeed}});
    });
    drainEvents();
    EXPECT_EQ(dashboard.count, 1);
    EXPECT_EQ(container->read(dashboardStateProvider).dashboardWidgets(),
              QList<DashboardWidget>{DashboardWidget::networkSpeed});

    // Without a current profile that sends the header there is no background at all, rather than
    // an empty one.
    EXPECT_FALSE(container->read(panelBackgroundProvider));
    OrderedMap<QString> headers;
    // The header holds an address and a visibility, split at the comma. The 150 is above the range
    // and comes out as 100.
    headers.set(QStringLiteral("orbelith-background"), QStringLiteral("https://cdn.example.com/a.png,150"));
    addProfile(7, headers);
    container->controller(currentProfileIdProvider)->setValue(7);
    drainEvents();
    ASSERT_TRUE(container->read(panelBackgroundProvider));
    EXPECT_EQ(container->read(panelBackgroundProvider)->url(), "https://cdn.example.com/a.png");
    EXPECT_EQ(container->read(panelBackgroundProvider)->visibility(), std::optional<qint64>(100));
    // Storing the profile and making it current adds up to one notice, the step from no background
    // to this one.
    EXPECT_EQ(background.count, 1);
    // Settings, profile and background all changed, yet the overlay offset never told its
    // listener.
    EXPECT_EQ(overlay.count, 0);
}

// A GIF of `frames` 1x1 frames, written byte by byte.
QByteArray gif(int frames) {
    // The lengths are given because the data holds zero bytes; without them QByteArray would stop
    // at the first one.
    QByteArray out("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    // Each pass adds one frame of 8 + 10 + 5 = 23 bytes, so gif(2) has 19 + 46 + 1 = 66 bytes and
    // gif(1) has 43.
    for (int i = 0; i < frames; ++i) {
        out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);          // graphic control, 100 ms
        out += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // image descriptor
        out += QByteArray("\x02\x02\x44\x01\x00", 5);                      // LZW data
    }
    out += ';';
    return out;
}

TEST_F(NavigationCellsTest, BackdropAndLogoAreFetchedOnceThroughTheCache) {
    TestHttpServer server;
    server.route("/moving.gif", [](const TestRequest &) { return TestReply::text(200, gif(2)); });
    server.route("/still.gif", [](const TestRequest &) { return TestReply::text(200, gif(1)); });
    server.route("/junk.png", [](const TestRequest &) { return TestReply::text(200, "not a picture"); });
    const struct {
        const char *path;
        bool animated;
    } cases[] = {{"/moving.gif", true}, {"/still.gif", false}, {"/junk.png", false}};
    // Checks the test on a plain local file first, so a failure in the loop below points to the
    // cache or the download.
    EXPECT_TRUE(isAnimatedImage(writeFile("two.gif", gif(2))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = server.url(QString::fromLatin1(c.path)).toString();
        const QString first = await(cachedImageFile(url));
        // The second call gives the same path, and the server's count of 1 shows that it was
        // answered from the cache.
        EXPECT_EQ(await(cachedImageFile(url)), first);
        EXPECT_EQ(server.requestsTo(c.path).size(), 1) << "the fresh copy is used";
        EXPECT_TRUE(first.startsWith(appPath().cacheDir()));
        // The junk file is fetched and kept like the others: the cache doesn't check that the
        // bytes are a picture, and the animation test answers false for data it can't read.
        EXPECT_EQ(isAnimatedImage(first), c.animated);
    }

    OrderedMap<QString> headers;
    // The part after the comma is the visibility, so this background asks for 40.
    headers.set(QStringLiteral("orbelith-background"), server.url(QStringLiteral("/moving.gif")).toString() + ",40");
    addProfile(3, headers);
    set(screenSideProvider, std::optional<qint64>(1440));
    container->controller(currentProfileIdProvider)->setValue(3);
    // The subscription keeps the backdrop cell working while the file is fetched; reading it alone
    // wouldn't hold it between turns of the loop.
    auto watching = container->listen(panelBackdropImageProvider, [](const auto &, const auto &) {});
    ASSERT_TRUE(spinUntil([&] { return container->read(panelBackdropImageProvider).hasValue(); }));
    const std::optional<BackdropImage> image = container->read(panelBackdropImageProvider).value();
    // The cell has a value even when there is no backdrop, so the optional inside is checked
    // before it is used.
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->animated);
    // The largest side for the picture follows the screen side set above.
    EXPECT_EQ(image->maxSide, std::optional<qint64>(1440));

    const QString missing = server.url(QStringLiteral("/none.png")).toString();
    // The logo cell is kept per address. No route serves this one, so the failed fetch has to end
    // as an error on the cell and not as an endless load.
    auto logo = container->listen(panelLogoPathProvider(missing), [](const auto &, const auto &) {});
    ASSERT_TRUE(spinUntil([&] { return container->read(panelLogoPathProvider(missing)).hasError(); }));
    // An address that points to a local file is refused with a MessageException, which comes out
    // of the awaited task.
    EXPECT_THROW(await(cachedImageFile(QStringLiteral("file:///etc/passwd"))), MessageException);
}

} // namespace
