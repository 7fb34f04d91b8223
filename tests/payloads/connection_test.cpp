// Connections, log lines, traffic, DNS queries and IP lookups as the core
// and the lookup services report them.
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/dns_query.h"
#include "veltrin/payloads/log_json.h"
#include "veltrin/payloads/traffic.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Builds a fresh, complete connection on each call, so a test can damage one value without
// affecting the others. The fractional upload, nanosecond start time, punycode host and unlisted
// "unknown" key are there to exercise the reader's conversions and its tolerance of extra keys.
Json connectionJson() {
    return veltrin::test::parse(R"({
        "id": "c1", "upload": 10.9, "download": 20, "start": "2024-05-01T12:34:56.123456789+08:00",
        "metadata": {"uid": 1000, "network": "tcp", "sourceIP": "10.0.0.2", "sourcePort": "5353",
                     "destinationIP": "1.2.3.4", "destinationPort": "443", "host": "xn--mnchen-3ya.de",
                     "dnsMode": "fake-ip", "process": "app", "processPath": "/usr/bin/app",
                     "remoteDestination": "5.6.7.8", "sourceGeoIP": ["LAN"], "destinationGeoIP": ["DE", "EU"],
                     "destinationIPASN": "AS1", "sourceIPASN": "", "specialRules": "", "specialProxy": "sp",
                     "unknown": 1},
        "chains": ["node", "group"], "rule": "DomainSuffix", "rulePayload": "de"
    })");
}

TEST(TrackerInfo, ReadsTheCoreConnectionAndWritesItBack) {
    const TrackerInfo t = TrackerInfo::fromJson(connectionJson());
    EXPECT_EQ(t.id(), "c1");
    EXPECT_EQ(t.upload(), 10);
    EXPECT_EQ(t.download(), 20);
    EXPECT_TRUE(t.start().isUtc());
    // The +08:00 offset is subtracted, taking 12:34:56 to 04:34:56 UTC, and the nine fraction
    // digits are cut to six: .123456789 becomes .123456.
    EXPECT_EQ(t.start(), DateTime::parse(QStringLiteral("2024-05-01T04:34:56.123456Z")));
    EXPECT_EQ(t.metadata().dnsMode(), DnsMode::fakeIp);
    EXPECT_EQ(t.metadata().destinationGeoIP(), QStringList({"DE", "EU"}));
    EXPECT_FALSE(t.uploadSpeed());

    const Json written = t.toJson();
    EXPECT_EQ(written["start"], "2024-05-01T04:34:56.123456Z");
    // Unset speeds are written as null keys instead of being left out, so the written object has
    // the same set of keys whether or not speeds are known.
    EXPECT_TRUE(written["uploadSpeed"].is_null());
    EXPECT_TRUE(written.contains("downloadSpeed"));
    EXPECT_EQ(written["metadata"]["dnsMode"], "fake-ip");
    // Comparing the keys as a list pins their order as well as their presence.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "upload", "download", "start", "metadata", "chains", "rule",
                                              "rulePayload", "downloadSpeed", "uploadSpeed"}));
    EXPECT_EQ(TrackerInfo::fromJson(written), t);
}

TEST(TrackerInfo, DamagedConnectionsFailWhole) {
    // Each case replaces one value, addressed by a JSON pointer, in an otherwise good connection.
    // Numbers and strings are not converted into each other: the port must be text and upload must
    // be a number. One bad field rejects the whole connection instead of falling back to a
    // default.
    const struct {
        const char *path;
        Json value;
    } cases[] = {
        {"/metadata/sourcePort", 5353}, {"/metadata/dnsMode", "bogus"},
        {"/start", "yesterday"},        {"/chains", "node"},
        {"/chains", Json::array({1})},  {"/rule", nullptr},
        {"/metadata", nullptr},         {"/upload", "10"},
    };
    for (const auto &c : cases) {
        Json j = connectionJson();
        j[Json::json_pointer(c.path)] = c.value;
        EXPECT_ANY_THROW(TrackerInfo::fromJson(j)) << c.path;
    }
    // Removing a key is tested apart from setting it to null or a wrong type, since a reader could
    // treat an absent key as a default.
    Json noChains = connectionJson();
    noChains.erase("chains");
    EXPECT_ANY_THROW(TrackerInfo::fromJson(noChains));
    Json noStart = connectionJson();
    noStart.erase("start");
    EXPECT_ANY_THROW(TrackerInfo::fromJson(noStart));
}

TEST(TrackerInfo, DerivedTexts) {
    const TrackerInfo t = TrackerInfo::fromJson(connectionJson());
    EXPECT_EQ(t.title(), QStringLiteral("münchen.de"));
    EXPECT_EQ(t.progressText(), "app(1000)");

    // Varies only the fields that the derived texts depend on. Leaving out host and ip passes null
    // strings, so the title cases name both explicitly.
    auto with = [&](const QString &process, qint64 uid, const QString &host = {}, const QString &ip = {}) {
        return t.copyWith(
            {.metadata = Metadata::Patch{.uid = uid, .destinationIP = ip, .host = host, .process = process}});
    };
    // The results fit joining process and "(uid)" first and trimming the ends afterwards: " app "
    // with 7 gives " app (7)" and then "app (7)", keeping the inner space. A uid of 0 adds no
    // parentheses.
    EXPECT_EQ(with(" app ", 0).progressText(), "app");
    EXPECT_EQ(with(" app ", 7).progressText(), "app (7)");
    EXPECT_EQ(with("", 1000).progressText(), "(1000)");
    // The title falls back to the destination address when the host is empty, and is empty when
    // both are.
    EXPECT_EQ(with("", 0, "", "9.9.9.9").title(), "9.9.9.9");
    EXPECT_EQ(with("", 0, "", "").title(), "");

    // The host appears twice, raw and decoded, so a search matches either spelling. List values
    // such as the GeoIP codes and chains are flattened into single fields. An absent field is
    // turned into an empty string here, so the comparison does not tell absent from empty.
    const auto fields = t.searchFields();
    QStringList texts;
    for (const auto &f : fields)
        texts << f.value_or(QString());
    EXPECT_EQ(texts, QStringList({"tcp", "xn--mnchen-3ya.de", QStringLiteral("münchen.de"), "1.2.3.4", "443",
                                  "10.0.0.2", "5353", "app", "/usr/bin/app", "5.6.7.8", "AS1", "DE", "EU", "sp", "",
                                  "DomainSuffix", "de", "node", "group"}));
}

TEST(Log, ReadingStampsTheTimeOfReading) {
    // The stamp has a resolution of one second and the clock may tick during the read, so the
    // result is accepted if it equals the time taken just before or just after. The dateTime in
    // the input is ignored.
    const QString before = logDateTimeNow();
    const Log log =
        logFromJson(veltrin::test::parse(R"({"LogLevel":"error","Payload":"boom","dateTime":"01-01-2000 00:00:00"})"));
    const QString after = logDateTimeNow();
    EXPECT_EQ(log.logLevel, LogLevel::error);
    EXPECT_EQ(log.payload, "boom");
    EXPECT_TRUE(log.dateTime == before || log.dateTime == after) << log.dateTime.toStdString();

    const Log plain = logFromJson(Json::object());
    EXPECT_EQ(plain.logLevel, LogLevel::info);
    EXPECT_EQ(plain.payload, "");

    // A missing level defaults to info, but an unknown name is an error and is not mapped to that
    // default.
    EXPECT_THROW(logFromJson(veltrin::test::parse(R"({"LogLevel":"fatal"})")), ArgumentError);
    EXPECT_ANY_THROW(logFromJson(veltrin::test::parse(R"({"Payload":3})")));

    EXPECT_EQ(logToJson(Log{LogLevel::warning, "w", "05-03-2026 14:07:09"}).dump(),
              R"({"LogLevel":"warning","Payload":"w","dateTime":"05-03-2026 14:07:09"})");
    EXPECT_EQ(Log::app("x").logLevel, LogLevel::info);
    // A default-constructed log has an empty time; the stamp comes from reading, not from the type
    // itself.
    EXPECT_EQ(Log{}.toString(), "Log(logLevel: LogLevel.info, payload: , dateTime: )");
}

TEST(Log, DateTimeIsTheLocalDisplayForm) {
    const QString text = logDateTimeNow();
    const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    ASSERT_TRUE(parsed.isValid()) << text.toStdString();
    // Two seconds of slack cover the lost fraction of a second and the time between the two clock
    // readings.
    EXPECT_LE(std::llabs(parsed.secsTo(QDateTime::currentDateTime())), 2);
}

TEST(Traffic, NumbersAreKeptAsRead) {
    const Traffic t = Traffic::fromJson(veltrin::test::parse(R"({"up":1024,"down":1.5})"));
    EXPECT_TRUE(t.up().isInt());
    EXPECT_FALSE(t.down().isInt());
    EXPECT_EQ(t.toJson().dump(), R"({"up":1024,"down":1.5})");
    // Integer 0 and double 0.0 compare equal, although the kind of number is kept for writing.
    EXPECT_EQ(Traffic::fromJson(Json::object()), Traffic({.up = 0, .down = 0.0}));
    EXPECT_EQ(Traffic({.up = 1024}).toString(), "Traffic(up: 1024, down: 0)");
    // 1536 / 1024 = 1.5, so the unit steps by 1024.
    EXPECT_EQ(TrafficShow::of(traffic(1536)).show(), "1.5KB");
}

TEST(IpInfo, ReadersOfTheLookupServices) {
    // The services name the same two values differently, query or ip for the address and four
    // spellings for the country, which is why each has its own reader.
    EXPECT_EQ(IpInfo::fromIpAPIJson(veltrin::test::parse(R"({"query":"1.1.1.1","countryCode":"AU"})")),
              IpInfo({.ip = "1.1.1.1", .countryCode = "AU"}));
    EXPECT_EQ(IpInfo::fromIpInfoJson(veltrin::test::parse(R"({"ip":"1.1.1.1","country":"AU"})")).countryCode(), "AU");
    EXPECT_EQ(IpInfo::fromSeeIpJson(veltrin::test::parse(R"({"ip":"1.1.1.1","country_code":"AU"})")).countryCode(),
              "AU");
    EXPECT_EQ(IpInfo::fromIdentMeJson(veltrin::test::parse(R"({"ip":"1.1.1.1","cc":"AU"})")).countryCode(), "AU");
    EXPECT_EQ(
        IpInfo::fromIpQueryJson(veltrin::test::parse(R"({"ip":"1.1.1.1","location":{"country_code":"AU"}})")).ip(),
        "1.1.1.1");
    // The three inputs fail at different depths: location is not an object, the country code is
    // not text, and the address is missing. All must surface as the same FormatError message,
    // hence the explicit catch instead of EXPECT_THROW.
    for (const char *bad : {R"({"ip":"1.1.1.1","location":"AU"})", R"({"ip":"1.1.1.1","location":{"country_code":61}})",
                            R"({"location":{"country_code":"AU"}})"}) {
        try {
            IpInfo::fromIpQueryJson(veltrin::test::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const FormatError &e) {
            EXPECT_EQ(e.message(), "invalid json");
        }
    }
    EXPECT_THROW(IpInfo::fromIdentMeJson(veltrin::test::parse(R"({"ip":1,"cc":"AU"})")), FormatError);
}

class DnsQueryTest : public ::testing::Test {
protected:
    // The tags checked below include localized words such as "Proxies" and "Cache", so the English
    // texts must be loaded before any test in the suite runs.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale("en")); }

    // Keys in extra override the base values, which is how a case can supply a bad time. It cannot
    // remove a key, so the missing-type case builds its own object.
    static DnsQuery query(const char *extra) {
        Json j = veltrin::test::parse(R"({"domain":"example.com","type":"A","time":"2024-01-02T03:04:05Z"})");
        j.update(veltrin::test::parse(extra));
        return DnsQuery::fromJson(j);
    }
};

TEST_F(DnsQueryTest, ReadsAndTagsQueries) {
    const DnsQuery ok =
        query(R"({"initiator":"proxy","cached":true,"rcode":"NOERROR","answers":["1.1.1.1","2.2.2.2"]})");
    EXPECT_FALSE(ok.isFailed());
    EXPECT_EQ(ok.summary(), "1.1.1.1, 2.2.2.2");
    EXPECT_EQ(ok.tags(), QStringList({"A", "Proxies", "Cache"}));

    const DnsQuery failed =
        query(R"({"initiator":"somebody","rcode":"NXDOMAIN","error":"no such host","answers":["x"]})");
    // An unrecognised initiator is dropped without failing the query, and the error text takes
    // precedence over the answers in the summary.
    EXPECT_FALSE(failed.initiator());
    EXPECT_TRUE(failed.isFailed());
    EXPECT_EQ(failed.summary(), "no such host");
    EXPECT_EQ(failed.resultTags(), QStringList({"NXDOMAIN"}));

    const DnsQuery bare = query("{}");
    EXPECT_FALSE(bare.isFailed());
    EXPECT_TRUE(bare.resultTags().isEmpty());
    EXPECT_EQ(bare.summary(), "");
    // Zero microseconds are written with three fraction digits, unlike the six of a time that has
    // microseconds.
    EXPECT_EQ(bare.toJson()["time"], "2024-01-02T03:04:05.000Z");
    EXPECT_EQ(DnsQuery::fromJson(bare.toJson()), bare);

    EXPECT_ANY_THROW(query(R"({"cached":"yes"})"));
    EXPECT_ANY_THROW(query(R"({"time":"soon"})"));
    EXPECT_ANY_THROW(DnsQuery::fromJson(veltrin::test::parse(R"({"domain":"d","time":"2024-01-02T03:04:05Z"})")));
}

TEST(DateTimeParsing, TheFastZonedFormAgreesWithTheGeneralParser) {
    // The same instants spelled in ways the quick path takes and ways it
    // leaves to the general pattern.
    const struct {
        const char *text;
        qint64 micros;
        bool utc;
    } cases[] = {
        {"2024-05-01T04:34:56Z", 1714538096000000, true},
        {"2024-05-01T04:34:56.5z", 1714538096500000, true},
        {"2024-05-01 12:34:56,123456789+08:00", 1714538096123456, true},
        {"2024-05-01T00:04:56-04:30", 1714538096000000, true},
        {"2024-05-01T04:34:56 Z", 1714538096000000, true},
        {"20240501T043456Z", 1714538096000000, true},
        {"2024-05-01T04:34:56+0000", 1714538096000000, true},
    };
    // Offsets are resolved to the same instant: 12:34:56 at +08:00 and 00:04:56 at -04:30 are both
    // 04:34:56 UTC. Fraction digits past the sixth are cut, not rounded, so ,123456789 adds 123456
    // microseconds.
    for (const auto &c : cases) {
        const DateTime d = DateTime::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(d.microsecondsSinceEpoch(), c.micros) << c.text;
        EXPECT_EQ(d.isUtc(), c.utc) << c.text;
        EXPECT_EQ(DateTime::parseUtf8(c.text), d) << c.text;
    }
    // Out-of-range values are rejected instead of rolled over, so February 30 does not become
    // March 1. A dot without digits and trailing characters, even a single space, also fail. The
    // throwing and optional parsers must agree on this.
    for (const char *bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T04:34:56.Z",
                            "2024-05-01T04:34:56+24:00", "2024-05-01T04:34:56Zx", "2024-05-01T04:34:56+08:00 "}) {
        EXPECT_THROW(DateTime::parseUtf8(bad), FormatError) << bad;
        EXPECT_FALSE(DateTime::tryParse(QString::fromLatin1(bad))) << bad;
    }
    // Without a zone the text is taken as local time, so its instant depends on the machine and
    // only the flag is checked.
    const DateTime local = DateTime::parseUtf8("2024-05-01T04:34:56");
    EXPECT_FALSE(local.isUtc());
}

} // namespace
