// The feed pattern over the real buffer cells: what a page holds while it
// follows the end and while the reader is up in the list (the frozen head
// and its cap), what resuming shows, the filters, the steps the shown rows
// take; and the DNS rows' tones.
#include "tests/traffic_views/traffic_state.h"
#include "veltrin/views/traffic/feeds.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace veltrin;
using namespace veltrin::views;

namespace {

Log line(LogLevel level, int i) {
    return Log{level, QStringLiteral("line %1").arg(i), QStringLiteral("19-12-2026 10:00:00")};
}

class FeedListTest : public test::TrafficStateTest {
protected:
    void SetUp() override { install(kBuffer); }
    void add(int from, int count, LogLevel level = LogLevel::info) {
        for (int i = from; i < from + count; ++i)
            container->controller(logsProvider)->add(line(level, i));
    }
    static QStringList payloads(const QList<Log> &logs) {
        QStringList out;
        for (const Log &log : logs)
            out.append(log.payload);
        return out;
    }
    static QStringList range(int from, int count) {
        QStringList out;
        for (int i = from; i < from + count; ++i)
            out.append(QStringLiteral("line %1").arg(i));
        return out;
    }

    static constexpr int kBuffer = 5000;
};

// Following, the page holds the buffer as it is; up in the list the lines
// the buffer drops stay, until twice the buffer is held, after which new
// lines wait; back at the end the page shows exactly the buffer again.
TEST_F(FeedListTest, TheHeadStaysWhileNotFollowingUpToTwiceTheBufferAndResumingShowsTheBuffer) {
    LogFeed page;
    auto &feed = page.feed();
    add(0, kBuffer);
    feed.takeBuffer();
    EXPECT_EQ(payloads(feed.shown()), range(0, kBuffer));

    page.leaveEnd();
    EXPECT_FALSE(page.following());
    add(kBuffer, 3000);
    feed.takeBuffer();
    EXPECT_EQ(payloads(feed.shown()), range(0, kBuffer + 3000));
    add(kBuffer + 3000, 4000);
    feed.takeBuffer();
    EXPECT_EQ(payloads(feed.shown()), range(0, 2 * kBuffer)) << "the frozen list is cut at its cap, keeping its head";

    page.reachEnd();
    EXPECT_TRUE(page.following());
    EXPECT_EQ(payloads(feed.shown()), range(7000, kBuffer));
}

// A fresh setup of the core gives the cell a new, empty buffer: the page
// empties whether it follows or not; a buffer of unrelated lines follows
// the frozen ones.
TEST_F(FeedListTest, AnEmptiedBufferEmptiesThePageAndUnrelatedLinesFollowTheFrozenOnes) {
    for (const bool following : {true, false}) {
        SCOPED_TRACE(following);
        container->controller(logsProvider)->setValue(FixedList<Log>(kBuffer));
        LogFeed page;
        add(0, 10);
        page.feed().takeBuffer();
        if (!following)
            page.leaveEnd();
        container->controller(logsProvider)->setValue(FixedList<Log>(kBuffer));
        page.feed().takeBuffer();
        EXPECT_EQ(page.shownCount(), 0);
    }
    LogFeed page;
    add(0, 3);
    page.feed().takeBuffer();
    page.leaveEnd();
    container->controller(logsProvider)->setValue(FixedList<Log>(kBuffer));
    add(100, 2);
    page.feed().takeBuffer();
    EXPECT_EQ(payloads(page.feed().shown()), range(0, 3) + range(100, 2));
}

// Keywords must all equal the line's level; the search's terms must all
// occur; spaces alone are no search. Filters survive new lines.
TEST_F(FeedListTest, LevelKeywordsAndSearchTermsFilterAndSurviveUpdates) {
    LogFeed page;
    add(0, 3, LogLevel::info);
    add(3, 2, LogLevel::error);
    page.feed().takeBuffer();
    const struct {
        QStringList keywords;
        QString query;
        QStringList shown;
        bool searching;
    } cases[] = {
        {{}, QString(), range(0, 5), false},
        {{}, QStringLiteral("   "), range(0, 5), false},
        {{QStringLiteral("error")}, QString(), range(3, 2), true},
        {{QStringLiteral("error"), QStringLiteral("info")}, QString(), {}, true},
        {{}, QStringLiteral("LINE 4"), range(4, 1), true},
        {{QStringLiteral("info")}, QStringLiteral("line 1"), range(1, 1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.keywords.join(u',') + u'|' + c.query).toStdString());
        page.updateKeywords(c.keywords);
        page.search(c.query);
        EXPECT_EQ(payloads(page.feed().shown()), c.shown);
        EXPECT_EQ(page.searching(), c.searching);
    }
    page.updateKeywords({QStringLiteral("error")});
    page.search(QString());
    add(5, 1, LogLevel::error);
    page.feed().takeBuffer();
    EXPECT_EQ(payloads(page.feed().shown()), range(3, 3));
}

// A busy buffer is taken once per period, at the period's end with the
// newest lines; the rows move in the feed's steps (the head leaves, new
// rows come at the end), never by a reset.
TEST_F(FeedListTest, ABurstIsTakenOnceAtThePeriodsEndInTheFeedsOwnSteps) {
    container->controller(logsProvider)->setValue(FixedList<Log>(10));
    LogFeed page;
    add(0, 10);
    QTRY_COMPARE_WITH_TIMEOUT(page.shownCount(), 10, 2000);
    QAbstractItemModel *model = page.model();
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const int before = page.refreshes();
    QElapsedTimer clock;
    clock.start();
    add(10, 100);
    EXPECT_EQ(page.refreshes(), before) << "no take before the period ends";
    QTRY_COMPARE_WITH_TIMEOUT(page.refreshes(), before + 1, 2000);
    EXPECT_GE(clock.elapsed(), 250);
    QTest::qWait(400);
    EXPECT_EQ(page.refreshes(), before + 1);
    EXPECT_EQ(payloads(page.feed().shown()), range(100, 10));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->data(model->index(9, 0), FeedEntriesModel::kEntryRole).toMap().value("text"), "line 109");
}

// The shown rows move to any next list, in the fewest of the feed's steps:
// head rows leave, rows rewritten in place change, new rows come at the end.
TEST(FeedRows, TheRowsMoveToTheNextListInTheFeedsSteps) {
    const struct {
        QStringList shown;
        QStringList next;
        int removed;
        int changed;
        int appended;
    } cases[] = {
        {{"a", "b", "c", "d"}, {"c", "d", "e"}, 2, 0, 1},
        {{"a", "b", "c", "d"}, {"c", "x", "e"}, 2, 1, 1},
        {{"a", "b"}, {"x", "y", "z"}, 2, 0, 3},
        {{"a", "b", "c"}, {}, 3, 0, 0},
        {{}, {"a"}, 0, 0, 1},
        {{"a", "b"}, {"a", "b"}, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.shown.join(u',') + u'>' + c.next.join(u',')).toStdString());
        FeedEntries<QString> model([](const QString &text) { return QVariantMap{{QStringLiteral("text"), text}}; });
        model.moveTo(c.shown);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        EXPECT_EQ(model.moveTo(c.next), c.removed + c.changed + c.appended > 0);
        EXPECT_EQ(model.rows(), c.next);
        int removedRows = 0;
        for (const QList<QVariant> &signal : removed)
            removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        int insertedRows = 0;
        for (const QList<QVariant> &signal : inserted)
            insertedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(removedRows, c.removed);
        EXPECT_EQ(changed.count(), c.changed);
        EXPECT_EQ(insertedRows, c.appended);
        for (int row = 0; row < c.next.size(); ++row)
            EXPECT_EQ(model.data(model.index(row), FeedEntriesModel::kEntryRole).toMap().value("text"), c.next[row]);
    }
}

TEST(FeedRows, DnsDelayTonesAndTypeColours) {
    const struct {
        qint64 delay;
        bool failed;
        DelayTone tone;
    } delays[] = {{0, false, DelayTone::success},   {149, false, DelayTone::success}, {150, false, DelayTone::warning},
                  {499, false, DelayTone::warning}, {500, false, DelayTone::error},   {3, true, DelayTone::error}};
    for (const auto &c : delays)
        EXPECT_EQ(dnsDelayTone(c.delay, c.failed), c.tone) << c.delay << " " << c.failed;
    const std::pair<const char *, const char *> types[] = {{"A", "a"},        {"aaaa", "aaaa"}, {"HTTPS", "https"},
                                                           {"svcb", "https"}, {"MX", "other"},  {"", "other"}};
    for (const auto &[type, kind] : types)
        EXPECT_EQ(dnsTypeKind(QString::fromLatin1(type)), QString::fromLatin1(kind)) << type;
}

TEST(FeedRows, ALogRowSplitsItsTagAndRoute) {
    const QVariantMap app = LogFeedTraits::rowOf(Log{LogLevel::info, QStringLiteral("[APP] started"), {}});
    EXPECT_EQ(app.value("text"), "started");
    EXPECT_EQ(app.value("tag"), "APP");
    EXPECT_EQ(app.value("tone"), "neutral");
    EXPECT_FALSE(app.value("routed").toBool());
    const QVariantMap routed = LogFeedTraits::rowOf(
        Log{LogLevel::warning,
            QStringLiteral("[TCP] 192.168.1.2:5000(curl) --> example.com:443 match Match using DIRECT"),
            {}});
    EXPECT_TRUE(routed.value("routed").toBool());
    EXPECT_EQ(routed.value("tone"), "warning");
    EXPECT_EQ(routed.value("destination"), "example.com:443");
    EXPECT_EQ(routed.value("outbound"), "DIRECT");
    EXPECT_EQ(routed.value("source"), QStringLiteral("TCP  \u00b7  192.168.1.2:5000  \u00b7  curl"));
}

} // namespace
