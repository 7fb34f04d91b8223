// The logs page as a user meets it, in a window over the real log buffer:
// a burst of lines arrives in a few refreshes and the newest stays in view;
// a scroll toward older lines freezes the rows on screen while the buffer
// drops its head; a level chip filters the page; every control is named;
// the page's picture.
#include "tests/support/view/accessibility.h"
#include "tests/traffic_views/traffic_state.h"
#include "veltrin/views/traffic/feeds.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

using namespace veltrin;
using namespace veltrin::views;

namespace {

class LogsPageTest : public test::TrafficStateTest {
protected:
    void SetUp() override { install(kBuffer); }
    bool open(QSize size = QSize(520, 640)) {
        page = openPage("LogsView", QStringLiteral("logsPage"), size);
        feed = page ? page->property("feed").value<LogFeed *>() : nullptr;
        return feed != nullptr;
    }
    void add(int from, int count, LogLevel level = LogLevel::info) {
        for (int i = from; i < from + count; ++i)
            container->controller(logsProvider)
                ->add(Log{level, QStringLiteral("[APP] line %1").arg(i), QStringLiteral("19-12-2026 10:00:00")});
    }
    void wheel(QQuickItem *over, int notches) {
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent event(at, harness->window()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(harness->window(), &event);
    }

    static constexpr int kBuffer = 200;
    QQuickItem *page = nullptr;
    LogFeed *feed = nullptr;
};

// 500 lines within a second reach the page in at most four refreshes (one
// per 300 ms), and the newest line is in view after each.
TEST_F(LogsPageTest, ABurstRendersInAFewRefreshesAndTheNewestLineStaysInView) {
    container->controller(logsProvider)->setValue(FixedList<Log>(5000));
    ASSERT_TRUE(open());
    add(0, 20);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 20 && inView(19); }, 3000));
    const int before = feed->refreshes();
    for (int batch = 0; batch < 25; ++batch) {
        add(20 + batch * 20, 20);
        QTest::qWait(40);
    }
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 520; }, 3000));
    settle();
    EXPECT_LE(feed->refreshes() - before, 4);
    EXPECT_GE(feed->refreshes() - before, 3);
    EXPECT_TRUE(feed->following());
    EXPECT_TRUE(inView(519)) << "the newest line is not in view";
    EXPECT_EQ(harness->takeWarnings(), QStringList());
}

// A wheel step toward older lines stops following: new lines no longer move
// the view, and the rows on screen stay where they stand although the
// buffer drops the lines above them. Back at the end the page follows the
// buffer again.
TEST_F(LogsPageTest, ScrollingUpFreezesTheRowsOnScreenAndTheEndResumes) {
    ASSERT_TRUE(open());
    add(0, kBuffer);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == kBuffer && inView(kBuffer - 1); }, 3000));
    settle();
    wheel(list, 1);
    ASSERT_TRUE(harness->waitFor([&] { return !feed->following(); }, 2000));
    settle();
    int watched = -1;
    for (int row = kBuffer - 1; row >= 0 && watched < 0; --row)
        if (inView(row) && rowItem(row)->mapToScene(QPointF()).y() > 100)
            watched = row;
    ASSERT_GE(watched, 0);
    QQuickItem *item = rowItem(watched);
    const QString text = item->property("entry").toMap().value("text").toString();
    const double y = item->mapToScene(QPointF()).y();

    add(kBuffer, 60);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == kBuffer + 60; }, 3000));
    settle();
    EXPECT_FALSE(feed->following());
    item = rowItem(watched);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("entry").toMap().value("text").toString(), text);
    EXPECT_NEAR(item->mapToScene(QPointF()).y(), y, 0.5) << "the row being read moved";

    wheel(list, -200);
    ASSERT_TRUE(harness->waitFor([&] { return feed->following(); }, 3000));
    EXPECT_EQ(feed->shownCount(), kBuffer) << "resuming shows the buffer as it is";
    EXPECT_TRUE(harness->waitFor([&] { return inView(kBuffer - 1); }, 2000));
}

// A tap on a line's level chip filters the page to that level; every
// control of the page is named for a screen reader.
TEST_F(LogsPageTest, ALevelChipFiltersThePageAndEveryControlIsNamed) {
    ASSERT_TRUE(open());
    add(0, 3, LogLevel::info);
    add(3, 2, LogLevel::error);
    add(5, 1, LogLevel::warning);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 6 && inView(5); }, 3000));
    settle();
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()), QStringList());
    EXPECT_EQ(test::hiddenAccessibleNodesOf(harness->window()), QStringList());
    QQuickItem *chip = nullptr;
    for (QQuickItem *candidate : rowItem(4)->findChildren<QQuickItem *>(QStringLiteral("levelChip")))
        chip = candidate;
    ASSERT_TRUE(chip);
    ASSERT_EQ(chip->property("label").toString(), "error");
    click(chip);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 2; }, 2000));
    EXPECT_TRUE(feed->searching());
    EXPECT_TRUE(harness->waitFor(
        [&] { return rowItem(0) && rowItem(0)->property("entry").toMap().value("level").toString() == "error"; },
        2000));
}

// The page with plain, routed and failed lines at each level: times,
// chips, the route's parts.
TEST_F(LogsPageTest, Golden) {
    ASSERT_TRUE(open(QSize(560, 620)));
    const std::pair<LogLevel, const char *> lines[] = {
        {LogLevel::info, "[APP] started"},
        {LogLevel::info,
         "[TCP] 192.168.1.2:50312(curl) --> example.com:443 match DomainSuffix(example.com) using Proxy"},
        {LogLevel::warning, "[UDP] 192.168.1.2:53011 --> time.example.net:123 doesn't match any rule using DIRECT"},
        {LogLevel::error, "[TCP] dial Proxy (match Match/) 192.168.1.2:50400(browser) --> blocked.example:443 error: "
                          "connect failed"},
        {LogLevel::debug, "a plain core line without a tag"},
    };
    int i = 0;
    for (const auto &[level, payload] : lines)
        container->controller(logsProvider)
            ->add(Log{level, QString::fromLatin1(payload), QStringLiteral("19-12-2026 10:00:0%1").arg(i++)});
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 5 && inView(4); }, 3000));
    // The scrollbar has faded.
    settle(2500);
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("logs-page"), 24));
}

} // namespace
