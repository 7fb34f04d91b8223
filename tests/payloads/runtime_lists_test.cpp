// The list states of the connections, log and DNS views: keywords, search
// terms, and the stored list returned untouched while nothing filters.
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/payloads/runtime_lists.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Builds records by hand, passes them to the list states as designated initialisers, and compares
// what list() returns with the expected subset. Keywords narrow by whole values such as a process,
// a chain entry, a level or a tag, while the query looks for pieces of text, and a record must
// pass both. The last test leaves the states and checks how the raw connections answer is turned
// into records. The tests share no records; only the DNS suite needs the language loaded
// beforehand.
TrackerInfo connection(const QString &id, const QString &process, const QStringList &chains, const QString &host,
                       const QString &rule = QStringLiteral("Match")) {
    return TrackerInfo({.id = id,
                        .start = DateTime::parse(QStringLiteral("2024-01-01T00:00:00Z")),
                        .metadata = Metadata({.network = "tcp", .host = host, .process = process}),
                        .chains = chains,
                        .rule = rule,
                        .rulePayload = ""});
}

TEST(TrackerInfosState, NothingToFilterGivesTheStoredList) {
    const QList<TrackerInfo> stored = {connection("1", "app", {"DIRECT"}, "a.com")};
    const TrackerInfosState state({.trackerInfos = stored, .query = "   "});
    EXPECT_FALSE(state.isSearching());
    // Equal data pointers mean that list() handed back the same implicitly shared buffer. An equal
    // but rebuilt list would fail here, and so would a detach.
    EXPECT_EQ(state.list().constData(), stored.constData());
    EXPECT_TRUE(TrackerInfosState().autoScrollToEnd());
}

TEST(TrackerInfosState, TermsMustAllOccurWithinSingleFields) {
    const QList<TrackerInfo> stored = {connection("1", "Foo", {"DIRECT"}, "bar.example"),
                                       connection("2", "foo", {"DIRECT"}, "other.example"),
                                       connection("3", "xfoo", {"DIRECT"}, "bar")};
    // The double space separates two terms and adds no empty one. Record 1 has Foo as process and
    // bar in its host, record 2 lacks bar, and record 3 matches because "xfoo" contains foo
    // regardless of case.
    const TrackerInfosState state({.trackerInfos = stored, .query = "Foo  bar"});
    EXPECT_TRUE(state.isSearching());
    QStringList ids;
    for (const TrackerInfo &t : state.list())
        ids << t.id();
    EXPECT_EQ(ids, QStringList({"1", "3"}));
    // "tcp" then "foo" in the next field: "p\nf" never spans them.
    EXPECT_TRUE(TrackerInfosState({.trackerInfos = stored, .query = "tcpfoo"}).list().isEmpty());
    // A repeated search reuses the texts; a changed record gets its own.
    const QList<TrackerInfo> again = state.list();
    EXPECT_EQ(again.size(), 2);
    // The changed record keeps id 2 and only its host differs, so search text remembered by id
    // alone would still say other.example and find nothing.
    const TrackerInfosState changed(
        {.trackerInfos = {stored[1].copyWith({.metadata = Metadata::Patch{.host = "bar.test"}})}, .query = "bar"});
    EXPECT_EQ(changed.list().size(), 1);
}

TEST(TrackerInfosState, KeywordsMatchProcessChainsRulesAndCountries) {
    QList<TrackerInfo> stored = {connection("1", "proxy-node", {"x"}, "a"),
                                 connection("2", "browser", {"proxy-node"}, "b"),
                                 connection("3", "other", {"y"}, "c", "GeoIP")};
    // Record 1 matches by its process and record 2 by an entry of its chains.
    EXPECT_EQ(TrackerInfosState({.trackerInfos = stored, .keywords = {"proxy-node"}}).list().size(), 2);
    EXPECT_EQ(TrackerInfosState({.trackerInfos = stored, .keywords = {"GeoIP"}}).list().size(), 1);
    // Several keywords must all hold for one record. Record 1 has proxy-node and record 3 has y,
    // but none has both.
    EXPECT_TRUE(TrackerInfosState({.trackerInfos = stored, .keywords = {"proxy-node", "y"}}).list().isEmpty());
}

TEST(LogsState, LevelKeywordsAndSearch) {
    const QList<Log> stored = {Log{LogLevel::info, "Started core", "t"}, Log{LogLevel::error, "Core failed", "t"},
                               Log{LogLevel::info, "dns ready", "t"}};
    EXPECT_EQ(LogsState({.logs = stored, .keywords = {"info"}}).list().size(), 2);
    // A line has a single level, so asking for two levels at once leaves nothing.
    EXPECT_TRUE(LogsState({.logs = stored, .keywords = {"info", "error"}}).list().isEmpty());
    EXPECT_EQ(LogsState({.logs = stored, .query = "CORE"}).list().size(), 2);
    // No message contains "error"; the second line is found by its level, which the search
    // therefore covers too.
    EXPECT_EQ(LogsState({.logs = stored, .query = "error"}).list(), QList<Log>({stored[1]}));
    EXPECT_EQ(LogsState({.logs = stored}).list().constData(), stored.constData());
    // Many distinct lines: texts of lines that are gone are dropped, results stay right.
    for (int round = 0; round < 3; ++round) {
        // Each round brings 500 texts that no earlier round had, 1500 in all, and the query ends
        // in the round's own number, so a text kept from an earlier round would lower the count.
        QList<Log> many;
        for (int i = 0; i < 500; ++i)
            many.append(Log{LogLevel::debug, QStringLiteral("line %1 of %2").arg(i).arg(round), "t"});
        EXPECT_EQ(LogsState({.logs = many, .query = QStringLiteral("of %1").arg(round)}).list().size(), 500);
    }
}

class DnsQueriesStateTest : public ::testing::Test {
protected:
    // The keyword Cache below is an English word, so the language is fixed before the suite runs.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale("en")); }
};

TEST_F(DnsQueriesStateTest, KeywordsAreTags) {
    auto query = [](const char *extra) {
        Json j = veltrin::test::parse(R"({"domain":"example.com","type":"A","time":"2024-01-02T03:04:05Z"})");
        // The extra keys overwrite the base record: the second query turns from A into AAAA, while
        // the third keeps A and changes its domain.
        j.update(veltrin::test::parse(extra));
        return DnsQuery::fromJson(j);
    };
    const QList<DnsQuery> stored = {query(R"({"cached":true})"), query(R"({"type":"AAAA","rcode":"NXDOMAIN"})"),
                                    query(R"({"domain":"test.org","initiator":"rule"})")};
    // The first and third queries are of type A. AAAA is not counted, so a keyword has to equal
    // the tag and not merely occur in it.
    EXPECT_EQ(DnsQueriesState({.dnsQueries = stored, .keywords = {"A"}}).list().size(), 2);
    EXPECT_EQ(DnsQueriesState({.dnsQueries = stored, .keywords = {"NXDOMAIN"}}).list().size(), 1);
    EXPECT_EQ(DnsQueriesState({.dnsQueries = stored, .keywords = {"Cache"}, .query = "example"}).list().size(), 1);
    EXPECT_EQ(DnsQueriesState({.dnsQueries = stored, .query = "rule"}).list().size(), 1);
}

TEST(TrackerInfosOf, TakesTheObjectItemsOfTheConnectionsList) {
    const Json item = veltrin::test::parse(R"({"id":"a","start":"2024-01-01T00:00:00Z","metadata":{},"chains":[],
                                      "rule":"r","rulePayload":""})");
    // A bare array and a "connections" value that is no array both give an empty list instead of
    // an exception.
    EXPECT_TRUE(trackerInfosOf(Json::array({item})).isEmpty());
    EXPECT_TRUE(trackerInfosOf(Json{{"connections", "none"}}).isEmpty());
    Json second = item;
    second["id"] = "b";
    // The number and the string are passed over, and the two objects keep their order.
    const QList<TrackerInfo> list = trackerInfosOf(Json{{"connections", Json::array({1, "x", item, second})}});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].id(), "b");
    Json bad = item;
    // Inside an object the tolerance ends: a numeric sourcePort makes the whole call throw,
    // although the item before it is good.
    bad["metadata"]["sourcePort"] = 1;
    EXPECT_ANY_THROW(trackerInfosOf(Json{{"connections", Json::array({item, bad})}}));
}

} // namespace
