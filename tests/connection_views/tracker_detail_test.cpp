// What a connection's detail lists and the shared texts and tones; the
// table state: table or cards at 719/720, the sort cycle through header
// taps, a column without a sort key.
#include "connections.h"
#include "veltrin/views/connection/tracker_detail.h"
#include "veltrin/views/connection/tracker_table.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

// Stands in for the translation lookup, so the expected titles and labels below are the keys
// themselves.
QString key(const char *k) { return QString::fromLatin1(k); }

// Flattens a section to "label=value" strings, so one list comparison catches a wrong value, a
// wrong order and a row that should have been left out.
QStringList labelsOf(const TrackerDetailSection &section) {
    QStringList out;
    for (const auto &[label, value] : section.rows)
        out.append(label + u'=' + value);
    return out;
}

} // namespace

TEST(TrackerTexts, EndpointsRulesAndTones) {
    // Without a host the port alone gives no text; without a port no colon is left hanging.
    EXPECT_EQ(trackerEndpointText(QString(), QStringLiteral("443")), QString());
    EXPECT_EQ(trackerEndpointText(QStringLiteral("a.test"), QString()), QStringLiteral("a.test"));
    EXPECT_EQ(trackerEndpointText(QStringLiteral("1.2.3.4"), QStringLiteral("443")), QStringLiteral("1.2.3.4:443"));
    EXPECT_EQ(trackerRuleText(QStringLiteral("MATCH"), QString()), QStringLiteral("MATCH"));
    EXPECT_EQ(trackerRuleText(QStringLiteral("DOMAIN"), QStringLiteral("a.test")), QStringLiteral("DOMAIN(a.test)"));
    // Names match whatever their case, but only as a whole: "block" is an error while "BLOCKED"
    // counts as an ordinary outbound and gets the primary tone.
    const struct {
        const char *name;
        OutboundTone tone;
    } cases[] = {{"DIRECT", OutboundTone::success},    {"direct", OutboundTone::success},
                 {"REJECT-DROP", OutboundTone::error}, {"block", OutboundTone::error},
                 {"pass", OutboundTone::neutral},      {"Compatible", OutboundTone::neutral},
                 {"Proxy", OutboundTone::primary},     {"BLOCKED", OutboundTone::primary}};
    for (const auto &c : cases)
        EXPECT_EQ(outboundTone(QString::fromLatin1(c.name)), c.tone) << c.name;
    // The destination's country: the first GeoIP entry that has a flag.
    const struct {
        // "LAN" is passed over and "JP" comes back in lower case. When no entry has a flag, as
        // with "zz" and "../x", the result is empty.
        QStringList geoIp;
        QString country;
    } countries[] = {{{}, {}},
                     {{QStringLiteral("LAN"), QStringLiteral("JP")}, QStringLiteral("jp")},
                     {{QStringLiteral("de"), QStringLiteral("us")}, QStringLiteral("de")},
                     {{QStringLiteral("zz"), QStringLiteral("../x")}, {}}};
    for (const auto &c : countries)
        EXPECT_EQ(trackerDestinationCountry(c.geoIp), c.country) << c.geoIp.join(u',').toStdString();
}

TEST(TrackerDetail, LeavesOutEmptyValuesAndOrdersTheChain) {
    // A UDP record without a host: no "host" row, the destination with its
    // port; a rule with its payload; three chains from the first group on.
    TrackerInfo record = connection("c1", 2048, 0, 0, QStringLiteral("DOMAIN"), QStringLiteral("a.test"));
    // Only metadata and chains are patched; the 2048 bytes of upload and the rule come from the
    // record above and must survive the copy, as the rows "upload=2KB" and "rule=DOMAIN(a.test)"
    // show.
    TrackerInfo::Patch patch;
    // Replaces the metadata as a whole, so each field not named here is empty and should produce
    // no row.
    patch.metadata = Metadata(Metadata::Data{.network = QStringLiteral("udp"),
                                             .sourceIP = QStringLiteral("10.0.0.2"),
                                             .sourcePort = QStringLiteral("5353"),
                                             .destinationIP = QStringLiteral("1.1.1.1"),
                                             .destinationPort = QStringLiteral("53"),
                                             .destinationGeoIP = {QStringLiteral("AU"), QStringLiteral("CF")}});
    // Stored with the node first; trackerChainOrder turns this round, so the group Proxy leads and
    // Node ends the list.
    patch.chains = QStringList{QStringLiteral("Node"), QStringLiteral("Auto"), QStringLiteral("Proxy")};
    record = record.copyWith(patch);

    const QList<TrackerDetailSection> sections = trackerDetailSections(record, [](const char *k) { return key(k); });
    // Stops the test here on a wrong count, since the lines below index up to section 2.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, QStringLiteral("basicInfo"));
    // The first row is skipped and stays unchecked; the comparison starts at the network type.
    EXPECT_EQ(labelsOf(sections[0]).mid(1),
              (QStringList{QStringLiteral("networkType=udp"), QStringLiteral("rule=DOMAIN(a.test)"),
                           QStringLiteral("upload=2KB"), QStringLiteral("download=0B")}));
    EXPECT_EQ(labelsOf(sections[1]),
              (QStringList{QStringLiteral("source=10.0.0.2:5353"), QStringLiteral("destination=1.1.1.1:53"),
                           QStringLiteral("destinationGeoIP=AU CF")}));
    // A section with nothing to list is still returned, with no rows, so the count stays at three.
    EXPECT_TRUE(sections[2].rows.isEmpty());
    EXPECT_EQ(trackerChainOrder(record),
              (QStringList{QStringLiteral("Proxy"), QStringLiteral("Auto"), QStringLiteral("Node")}));
}

// One table is carried through the whole test: the width decides whether it has columns at all,
// and each tap builds on the sort the previous tap left behind.
TEST(TrackerTableState, ShowsATableFrom720AndCyclesTheSortOnHeaderTaps) {
    TrackerTable table;
    table.setLive(true);
    table.setWithAction(true);
    table.setWidth(719);
    EXPECT_FALSE(table.tableShown());
    EXPECT_TRUE(table.columns().isEmpty());
    // Wide enough for the live set with duration, the column tapped below.
    table.setWidth(1280);
    ASSERT_TRUE(table.tableShown());
    EXPECT_EQ(table.rowHeight(), 36);
    EXPECT_EQ(table.headerHeight(), 32);
    EXPECT_EQ(table.rowRadius(), 8);
    EXPECT_EQ(table.headerRadius(), 8);
    // The widths fill the table less its inset of 8 on each side.
    double total = 0;
    for (const double w : table.widths())
        total += w;
    // 1280 less 16 leaves 1264; the tolerance absorbs the rounding of summed doubles.
    EXPECT_NEAR(total, 1280 - 16, 1e-6);

    // Duration sorts descending first: longest, then newest, then ranked.
    QSignalSpy sorted(&table, &TrackerTable::sortChanged);
    // The state after each of three taps on the same header. The third clears the sort, which
    // reads as an empty column name with descending false.
    const std::pair<QString, bool> expected[] = {
        {QStringLiteral("duration"), true}, {QStringLiteral("duration"), false}, {QString(), false}};
    for (const auto &[column, descending] : expected) {
        table.tapColumn(QStringLiteral("duration"));
        EXPECT_EQ(table.sortColumn(), column);
        EXPECT_EQ(table.sortDescending(), descending);
    }
    // A text column starts ascending; the action column cannot sort.
    table.tapColumn(QStringLiteral("process"));
    // The cycle above ended unsorted, so this tap starts a new one at the column's own first
    // direction.
    EXPECT_EQ(table.sortColumn(), QStringLiteral("process"));
    EXPECT_FALSE(table.sortDescending());
    table.tapColumn(QStringLiteral("action"));
    // The tap on the action column leaves the earlier sort in place instead of clearing it.
    EXPECT_EQ(table.sortColumn(), QStringLiteral("process"));
    // Three taps on duration and one on process; the action tap must not signal a change.
    EXPECT_EQ(sorted.size(), 4);
}
