// The live connections page as a user meets it, in a real window with the
// stand-in core as a real process: a header tap sorts, a border drag
// resizes and the width is there again on the next start; a row opens its
// detail sheet, whose values copy on a tap and whose action closes the
// connection; every control has a role and a name; the table's picture.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/sheets/route_settling.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/connection/live_connections.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

// Ids as the stand-in core makes them.
QString connectionId(int i) { return QStringLiteral("c0ffee00-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

class ConnectionsPageTest : public test::StandInStateTest<test::RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        QAccessible::setActive(true);
        theme.setAnimationsAllowed(false);
        Theme::install(&theme);
        makeContainer(scenario());
        test::await(container->controller(coreActionProvider)->startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        bind::installContainer(container.get());
    }
    virtual QByteArray scenario() const { return R"({"connections": 5})"; }
    void TearDown() override {
        harness.reset();
        bind::installContainer(nullptr);
        Theme::install(nullptr);
        QAccessible::setActive(false);
        StandInStateTest::TearDown();
    }

    // The page as the home navigator's first page, `width` wide, polling as
    // if the application were in front; waits for its first rows.
    QQuickItem *open(int width) {
        harness = std::make_unique<test::ViewHarness>(QSize(width, 600));
        root = harness->load(
            "import QtQuick\nimport Veltrin.Kit\nimport Veltrin.Navigation\nimport Veltrin.Views.Connection\n"
            "Item {\n width: " +
            QByteArray::number(width) +
            "; height: 600\n ViewScope.isMobile: false\n"
            " Navigator { objectName: \"nav\"; anchors.fill: parent; root: true; pageColor: \"white\"\n"
            "  initialPage: Component { ConnectionsView {} } }\n}");
        if (!root)
            return nullptr;
        harness->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
        navigator = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        page = navigator->routes().front()->content()->findChild<QQuickItem *>(QStringLiteral("connectionsPage"));
        if (!page)
            page = navigator->routes().front()->content();
        live = page->property("live").value<LiveConnections *>();
        table = page->property("table").value<TrackerTable *>();
        live->polling().detachFromApplication();
        live->polling().setApplicationState(Qt::ApplicationActive);
        // The first rows are in (and the list's entrance has settled).
        EXPECT_TRUE(harness->waitFor(
            [&] { return live->model()->count() == 5 && !live->model()->transitioning() && item("header_process"); },
            10000));
        return page;
    }

    // The first visible item named `name` in the window.
    QQuickItem *item(const QString &name) const {
        return test::firstShownNamed(harness->window()->contentItem(), name);
    }
    // The first item named `name` in `at`'s item tree.
    static QQuickItem *under(QQuickItem *at, const QString &name) {
        if (!at)
            return nullptr;
        for (QQuickItem *child : at->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = under(child, name))
                return found;
        }
        return nullptr;
    }
    QPointF centre(QQuickItem *at) const { return at->mapToScene(QPointF(at->width() / 2, at->height() / 2)); }
    void click(QQuickItem *at) { QTest::mouseClick(harness->window(), Qt::LeftButton, {}, centre(at).toPoint()); }
    double widthOf(const QString &column) const {
        for (const QVariant &c : table->columns())
            if (c.toMap().value(QStringLiteral("id")) == column)
                return c.toMap().value(QStringLiteral("width")).toDouble();
        return -1;
    }
    QStringList shownKeys() const {
        QStringList keys;
        for (int row = 0; row < live->model()->count(); ++row)
            keys.append(live->model()->keyAt(row));
        return keys;
    }

    Theme theme{nullptr};
    std::unique_ptr<test::ViewHarness> harness;
    navigation::Navigator *navigator = nullptr;
    QQuickItem *root = nullptr;
    QQuickItem *page = nullptr;
    LiveConnections *live = nullptr;
    TrackerTable *table = nullptr;
};

} // namespace

TEST_F(ConnectionsPageTest, SortsByAColumnAndKeepsAResizedWidthOnTheNextStart) {
    ASSERT_TRUE(open(1280));
    ASSERT_TRUE(table->tableShown());
    // Ranked: all idle at first, so the larger totals lead.
    EXPECT_EQ(shownKeys().front(), connectionId(4));

    // "Process" sorts ascending first; the names are equal, so the ranked
    // order stays (stable). "Downloaded" sorts descending first, then
    // ascending, then back to the ranked order.
    QQuickItem *downloaded = item(QStringLiteral("header_download"));
    ASSERT_TRUE(downloaded);
    click(downloaded);
    EXPECT_EQ(table->sortColumn(), QStringLiteral("download"));
    EXPECT_TRUE(table->sortDescending());
    ASSERT_TRUE(harness->waitFor([&] { return shownKeys().front() == connectionId(4); }));
    click(downloaded);
    ASSERT_TRUE(harness->waitFor([&] { return shownKeys().front() == connectionId(0); }));
    EXPECT_FALSE(table->sortDescending());
    click(downloaded);
    EXPECT_TRUE(table->sortColumn().isEmpty());
    ASSERT_TRUE(harness->waitFor([&] { return shownKeys().front() == connectionId(4); }));

    // Drag the border after "Process" 40 px to the right.
    QQuickItem *handle = item(QStringLiteral("resize_process"));
    ASSERT_TRUE(handle);
    const double before = widthOf(QStringLiteral("process"));
    const QPoint from = centre(handle).toPoint();
    QTest::mousePress(harness->window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(harness->window(), from + QPoint(10 * step, 0));
    QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, from + QPoint(40, 0));
    // Growing takes from the columns after it; once widths are saved the
    // columns fill the table, so the result is about the drag.
    const double after = widthOf(QStringLiteral("process"));
    EXPECT_GT(after, before + 20);
    const ColumnWidths saved = container->read(appSettingProvider).tableColumnWidths();
    ASSERT_TRUE(saved.find(QStringLiteral("connections")));
    EXPECT_DOUBLE_EQ(saved.find(QStringLiteral("connections"))->value(QStringLiteral("process")), after);

    // Next start: the page is made again and reads the saved width.
    harness.reset();
    ASSERT_TRUE(open(1280));
    EXPECT_DOUBLE_EQ(widthOf(QStringLiteral("process")), after);

    // A double click on any handle resets the table and drops its entry.
    QTest::mouseDClick(harness->window(), Qt::LeftButton, {}, centre(item(QStringLiteral("resize_process"))).toPoint());
    EXPECT_DOUBLE_EQ(widthOf(QStringLiteral("process")), before);
    EXPECT_FALSE(container->read(appSettingProvider).tableColumnWidths().find(QStringLiteral("connections")));
}

TEST_F(ConnectionsPageTest, ClosesOneConnectionFromItsDetailSheet) {
    ASSERT_TRUE(open(1000));
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());
    const int rows = int(navigator->routes().size());

    // A tap on the third row opens its detail in a sheet.
    const QString id = shownKeys().at(2);
    QQuickItem *row = item(QStringLiteral("row_") + id);
    ASSERT_TRUE(row);
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, row->mapToScene(QPointF(60, row->height() / 2)).toPoint());
    ASSERT_TRUE(harness->waitFor([&] { return int(navigator->routes().size()) > rows && item("connectionDetail"); }));
    QQuickItem *detail = item(QStringLiteral("connectionDetail"));
    ASSERT_TRUE(harness->waitFor([&] { return !sheets::isRouteMoving(detail); }));
    EXPECT_EQ(detail->property("detail").toMap().value(QStringLiteral("id")).toString(), id);
    QQuickItem *body = detail->findChild<QQuickItem *>(QStringLiteral("scaffoldBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(body).join(u'\n'), QString());

    // The host's row copies its value and says so.
    QQuickItem *hostRow = test::shownButtonNamed(detail, QStringLiteral("Host"));
    ASSERT_TRUE(hostRow);
    // The row shows the host the stand-in reported for that connection.
    const QString host = hostRow->property("value").toString();
    ASSERT_TRUE(host.contains(u'.')) << host.toStdString();
    click(hostRow);
    ASSERT_TRUE(harness->waitFor([&] { return !presenter->notices.isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), host);
    EXPECT_EQ(presenter->notices.last(), QStringLiteral("Copied successfully"));

    // Its action closes the connection: the core is asked by id, the sheet
    // closes and the row leaves after the refresh.
    QQuickItem *block = test::shownButtonNamed(detail, QStringLiteral("Block connection"));
    ASSERT_TRUE(block);
    click(block);
    ASSERT_TRUE(harness->waitFor([&] { return !shownKeys().contains(id) || live->model()->count() == 4; }, 10000));
    const QList<Json> closed = calls(QStringLiteral("closeConnection"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(QString::fromStdString(closed.front()["arguments"].get<std::string>()), id);
    EXPECT_TRUE(harness->waitFor([&] { return int(navigator->routes().size()) == rows; }));
}

TEST_F(ConnectionsPageTest, DrawsTheTableWithItsTexts) {
    ASSERT_TRUE(open(1000));
    if (harness->softwareRendering())
        GTEST_SKIP() << "needs the OpenGL scene graph";
    // Below 720 the page shows cards instead of the table.
    root->setWidth(719);
    ASSERT_TRUE(harness->waitFor([&] { return !table->tableShown() && !item("header_process"); }));
    root->setWidth(1000);
    ASSERT_TRUE(harness->waitFor([&] { return table->tableShown() && item("header_process"); }));
    // The empty-state switcher's cross-fade into the content has ended.
    ASSERT_TRUE(harness->waitFor([&] {
        for (QQuickItem *at = item(QStringLiteral("connectionsList")); at && at != page; at = at->parentItem())
            if (at->scale() != 1 || at->opacity() != 1)
                return false;
        return true;
    }));
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("connections-table"), 24));
}

namespace {

// Connections that started 40 s before the core did, to a destination in
// Japan.
class RecentConnectionsPageTest : public ConnectionsPageTest {
protected:
    QByteArray scenario() const override {
        return R"({"connections": 5, "connectionAge": 40, "connectionGeoIP": ["LAN", "JP"]})";
    }
    // The text of column `column` in the row of connection `id`.
    QQuickItem *cellText(const QString &id, const QString &column) const {
        return under(under(item(QStringLiteral("row_") + id), QStringLiteral("cell_") + column),
                     QStringLiteral("cellText"));
    }
};

int secondsOf(const QString &age) { return age.endsWith(QStringLiteral(" s")) ? age.chopped(2).toInt() : -1; }

} // namespace

// The records do not change from poll to poll, their ages do; the target
// and the card's avatar show the destination's flag, and the avatar hands
// its country to the search.
TEST_F(RecentConnectionsPageTest, AgesAdvanceWithEachPollAndTheDestinationShowsItsFlag) {
    ASSERT_TRUE(open(1280));
    const QString id = shownKeys().front();
    QQuickItem *age = cellText(id, QStringLiteral("duration"));
    ASSERT_TRUE(age);
    const int first = secondsOf(age->property("text").toString());
    ASSERT_GE(first, 40) << age->property("text").toString().toStdString();
    ASSERT_TRUE(harness->waitFor([&] { return secondsOf(age->property("text").toString()) >= first + 2; }, 8000))
        << age->property("text").toString().toStdString();
    EXPECT_FALSE(age->property("truncated").toBool());
    QQuickItem *mark =
        under(under(item(QStringLiteral("row_") + id), QStringLiteral("cell_target")), QStringLiteral("targetMark"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->property("code").toString(), QStringLiteral("jp"));

    // As cards: the avatar is the flag, and a tap on it adds "JP".
    root->setWidth(700);
    QQuickItem *avatar = nullptr;
    ASSERT_TRUE(harness->waitFor([&] {
        avatar = under(item(QStringLiteral("card_") + shownKeys().front()), QStringLiteral("avatarMark"));
        return avatar && avatar->isVisible() && !live->model()->transitioning();
    }));
    EXPECT_EQ(avatar->property("code").toString(), QStringLiteral("jp"));
    // Where the cards have come to rest.
    QPointF at = centre(avatar);
    ASSERT_TRUE(harness->waitFor([&] {
        QTest::qWait(100);
        const QPointF now = centre(avatar);
        return std::exchange(at, now) == now;
    }));
    const std::size_t routes = navigator->routes().size();
    click(avatar);
    EXPECT_EQ(navigator->routes().size(), routes);
    auto *frame = page->property("frameState").value<QObject *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->property("keywords").toStringList(), QStringList({QStringLiteral("JP")}));
}

// An age of hours fits its cell: the Part's text in figures that shrink
// before they are cut.
TEST_F(ConnectionsPageTest, AnAgeOfThousandsOfHoursFitsItsCell) {
    ASSERT_TRUE(open(1280));
    QQuickItem *row = item(QStringLiteral("row_") + shownKeys().front());
    ASSERT_TRUE(row);
    QQuickItem *age = under(under(row, QStringLiteral("cell_duration")), QStringLiteral("cellText"));
    ASSERT_TRUE(age);
    EXPECT_TRUE(age->property("text").toString().endsWith(QStringLiteral(" h")));
    EXPECT_FALSE(age->property("truncated").toBool()) << age->property("text").toString().toStdString();
}
