// The DNS queries page and the recent requests page as a user meets them,
// over the real buffers: a tap on a type or a failure chip filters the
// queries, a query's detail lists what it was; the requests table keeps
// the newest request at the followed end in its time sort's first
// direction; each page's controls are named; their pictures.
#include "tests/support/view/accessibility.h"
#include "tests/traffic_views/traffic_state.h"
#include "veltrin/common/json.h"
#include "veltrin/views/traffic/feeds.h"

using namespace veltrin;
using namespace veltrin::views;

namespace {

DnsQuery query(const char *domain, const char *type, const char *rcode, qint64 delay, bool cached, int second) {
    return DnsQuery::fromJson(
        Json({{"domain", domain},
              {"type", type},
              {"initiator", "rule"},
              {"upstream", "udp://192.0.2.53:53"},
              {"cached", cached},
              {"answers", std::string(rcode) == "NOERROR" ? Json({"198.51.100.7"}) : Json::array()},
              {"rcode", rcode},
              {"delay", delay},
              {"time", "2026-12-19T10:00:0" + std::to_string(second) + ".000"}}));
}

TrackerInfo request(int i, const char *host, const char *process, qint64 download) {
    return TrackerInfo::fromJson(Json({{"id", "r" + std::to_string(i)},
                                       {"upload", download / 4},
                                       {"download", download},
                                       {"start", "2026-12-19T10:00:0" + std::to_string(i) + ".000"},
                                       {"metadata",
                                        {{"network", "tcp"},
                                         {"host", host},
                                         {"destinationPort", "443"},
                                         {"process", process},
                                         {"sourceIP", "192.168.1.2"},
                                         {"sourcePort", "5000" + std::to_string(i)}}},
                                       {"chains", {"DIRECT"}},
                                       {"rule", "Match"},
                                       {"rulePayload", ""}}));
}

class FeedPagesTest : public test::TrafficStateTest {
protected:
    void SetUp() override { install(100); }
    FeedList *feedOf(QQuickItem *page) const { return page->property("feed").value<FeedList *>(); }
    // The first shown item under `at` named `name` whose `property` is `value`.
    static QQuickItem *find(QQuickItem *at, const QString &property, const QString &value) {
        if (!at->isVisible())
            return nullptr;
        if (at->property(property.toUtf8()).toString() == value)
            return at;
        for (QQuickItem *child : at->childItems())
            if (QQuickItem *found = find(child, property, value))
                return found;
        return nullptr;
    }
    // Removes the page frame's one keyword chip.
    void removeKeyword(QQuickItem *page) {
        QQuickItem *remove = test::shownButtonNamed(page, QStringLiteral("Delete"));
        ASSERT_TRUE(remove);
        click(remove);
    }
};

// A tap on a type chip keeps that type; on a failure code keeps the
// lookups that failed with it; the detail of a query lists its fields.
TEST_F(FeedPagesTest, DnsChipsFilterTheQueriesAndAQueryOpensItsDetail) {
    QQuickItem *page = openPage("DnsQueriesView", QStringLiteral("dnsPage"), QSize(560, 700));
    ASSERT_TRUE(page);
    FeedList *feed = feedOf(page);
    auto dns = container->controller(dnsQueriesProvider);
    dns->add(query("example.com", "A", "NOERROR", 12, false, 0));
    dns->add(query("example.com", "AAAA", "NOERROR", 180, true, 1));
    dns->add(query("missing.example", "A", "NXDOMAIN", 620, false, 2));
    dns->add(query("svc.example", "HTTPS", "NOERROR", 40, false, 3));
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 4 && inView(3); }, 3000));
    settle();
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()), QStringList());
    EXPECT_EQ(test::hiddenAccessibleNodesOf(harness->window()), QStringList());
    // The delays in their tones: success, warning, error (a failed lookup).
    const QStringList tones{"success", "warning", "error", "success"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(rowItem(row)->property("entry").toMap().value("delayTone").toString(), tones[row]) << row;

    QQuickItem *failure = find(rowItem(2), QStringLiteral("label"), QStringLiteral("NXDOMAIN"));
    ASSERT_TRUE(failure);
    click(failure);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 1; }, 2000));
    EXPECT_EQ(rowItem(0)->property("entry").toMap().value("domain").toString(), "missing.example");
    removeKeyword(page);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 4 && rowItem(1); }, 2000));
    QQuickItem *aaaa = find(rowItem(1), QStringLiteral("label"), QStringLiteral("AAAA"));
    ASSERT_TRUE(aaaa);
    click(aaaa);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 1; }, 2000));
    removeKeyword(page);
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 4 && inView(3); }, 2000));
    settle(2500);
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("dns-page"), 24));

    click(rowItem(1));
    QQuickItem *detail = nullptr;
    ASSERT_TRUE(harness->waitFor(
        [&] { return (detail = find(harness->window()->contentItem(), "objectName", "dnsQueryDetail")) != nullptr; },
        3000));
    settle(800);
    QStringList titles;
    for (const test::AccessibleNode &node : test::accessibleTreeOf(harness->window()))
        titles.append(node.name);
    for (const char *expected : {"Domain", "Record type", "Initiator", "Cache", "Delay", "198.51.100.7"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(expected)))
            << expected << " " << titles.join(u'|').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Error")));
}

// From 720 px the requests show as the table with the time column; its
// first sort (time, descending) keeps the newest request at the bottom,
// next to the followed end; the second puts it at the top.
TEST_F(FeedPagesTest, TheRequestsTableRunsItsSortFromTheBottomUp) {
    QQuickItem *page = openPage("RequestsView", QStringLiteral("requestsPage"), QSize(1000, 600));
    ASSERT_TRUE(page);
    FeedList *feed = feedOf(page);
    auto requests = container->controller(requestsProvider);
    requests->addRequest(request(1, "www.example.com", "browser", 2048));
    requests->addRequest(request(2, "api.example.net", "mail", 512));
    requests->addRequest(request(3, "cdn.example.org", "updater", 8192));
    ASSERT_TRUE(harness->waitFor([&] { return feed->shownCount() == 3 && inView(2); }, 3000));
    settle();
    const auto order = [&] {
        QStringList ids;
        for (int row = 0; row < feed->shownCount(); ++row)
            ids.append(feed->entryAt(row).value("id").toString());
        return ids.join(u',');
    };
    EXPECT_EQ(order(), "r1,r2,r3");
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()), QStringList());
    settle(2500);
    EXPECT_TRUE(test::matchesGolden(harness->grab(), QStringLiteral("requests-table"), 24));

    QQuickItem *time = find(page, QStringLiteral("objectName"), QStringLiteral("header_time"));
    ASSERT_TRUE(time);
    click(time);
    ASSERT_TRUE(
        harness->waitFor([&] { return page->property("table").value<TrackerTable *>()->sortColumn() == "time"; }));
    EXPECT_EQ(order(), "r1,r2,r3");
    click(time);
    ASSERT_TRUE(harness->waitFor([&] { return order() == "r3,r2,r1"; }, 2000)) << order().toStdString();
    click(time);
    ASSERT_TRUE(harness->waitFor([&] { return order() == "r1,r2,r3"; }, 2000)) << order().toStdString();
}

} // namespace
