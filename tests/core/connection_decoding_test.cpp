// The quick connection reader (simdjson on-demand, straight into records)
// against the strict reader on JSON trees: the same records, or the same
// error, for ordinary and damaged connections alike.
#include "core_fixture.h"
#include "veltrin/core/ondemand_records.h"
#include "veltrin/core/spill_files.h"
#include "veltrin/models/runtime_lists.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

const char *kConnection = R"({"id":"c1","upload":10.9,"download":20,"start":"2024-05-01T12:34:56.123456789+08:00",
  "metadata":{"uid":1000,"network":"tcp","sourceIP":"10.0.0.2","sourcePort":"5353","destinationIP":"1.2.3.4",
    "destinationPort":"443","host":"xn--mnchen-3ya.de","dnsMode":"fake-ip","process":"app","processPath":"/usr/bin/app",
    "remoteDestination":"","sourceGeoIP":["LAN"],"destinationGeoIP":["DE"],"destinationIPASN":"AS1","sourceIPASN":"",
    "specialRules":"","specialProxy":"","inboundName":"mixed","dscp":0,"nested":{"a":[1,{"b":null}]}},
  "chains":["node","group"],"rule":"DomainSuffix","rulePayload":"de","downloadSpeed":null,"extra":[true,false,1e3]})";

// Each variant replaces one member (a JSON pointer) of the connection.
struct Variant {
    const char *pointer;
    const char *value; // JSON text; nullptr removes the member
};

const Variant kVariants[] = {
    {"", ""}, // unchanged
    {"/upload", "-2.9"},
    {"/upload", "9223372036854775807"},
    {"/upload", "9223372036854775808"},
    {"/upload", "1e300"},
    {"/upload", "\"10\""},
    {"/download", "null"},
    {"/start", "\"2024-05-01T12:34:56\""},
    {"/start", "\"2024-05-01 12:34:56 Z\""},
    {"/start", "\"not a date\""},
    {"/start", "5"},
    {"/start", nullptr},
    {"/id", "null"},
    {"/id", "\"\\u0063\\n\""},
    {"/metadata", "[]"},
    {"/metadata/sourcePort", "5353"},
    {"/metadata/dnsMode", "\"redir-host\""},
    {"/metadata/dnsMode", "\"bogus\""},
    {"/metadata/dnsMode", "null"},
    {"/metadata/uid", "1.5"},
    {"/metadata/destinationGeoIP", "[\"DE\",1]"},
    {"/metadata/destinationGeoIP", "null"},
    {"/chains", "\"node\""},
    {"/chains", "[]"},
    {"/chains", nullptr},
    {"/rule", "false"},
    {"/rulePayload", nullptr},
    {"/uploadSpeed", "12.7"},
    {"/uploadSpeed", "\"fast\""},
};

Json variantOf(const Variant &v) {
    Json j = Json::parse(kConnection);
    if (std::string_view(v.pointer).empty())
        return j;
    const Json::json_pointer pointer(v.pointer);
    if (!v.value)
        j.at(pointer.parent_pointer()).erase(pointer.back());
    else
        j[pointer] = Json::parse(v.value);
    return j;
}

// What the strict reader makes of a connections answer: the records, or the
// text of its error.
std::variant<QList<TrackerInfo>, std::string> strict(const Json &result) {
    try {
        return trackerInfosOf(result);
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

class ConnectionDecodingTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        QDir().mkpath(spillDirectoryPath());
    }

    // The spilled answer's outcome: the records, or the worker's error text.
    std::variant<QList<TrackerInfo>, std::string> spilled(const Json &result) {
        const QString path = spillDirectoryPath() + QStringLiteral("/answer.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(Json{{"id", "1"}, {"result", result}}.dump()));
        file.close();
        try {
            CoreMethodResponse r = readSpilledResponseFile(path, CoreMethod::getConnections);
            auto list = std::dynamic_pointer_cast<const CoreConnectionList>(r.model);
            if (!list)
                return std::string("no list");
            return list->connections;
        } catch (const std::exception &e) {
            return std::string(e.what());
        }
    }
};

TEST_F(ConnectionDecodingTest, QuickAndStrictReadersAgree) {
    for (const Variant &v : kVariants) {
        const Json result = {{"connections", Json::array({variantOf(v), 3, variantOf(kVariants[0])})}};
        const auto expected = strict(result);
        const auto actual = spilled(result);
        EXPECT_EQ(actual, expected) << v.pointer << " = " << (v.value ? v.value : "(removed)");
    }
}

TEST_F(ConnectionDecodingTest, OrdinaryConnectionsTakeTheQuickPath) {
    // Straight through the on-demand reader, no fallback involved.
    const std::string text = Json{{"connections", Json::array({Json::parse(kConnection), "x"})}}.dump();
    simdjson::padded_string padded(text);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc = parser.iterate(padded);
    const QList<TrackerInfo> quick = ondemand_records::trackerInfosOf(doc.get_value());
    EXPECT_EQ(quick, trackerInfosOf(Json::parse(text)));
    ASSERT_EQ(quick.size(), 1);
    EXPECT_EQ(quick[0].metadata().dnsMode(), DnsMode::fakeIp);

    // Damaged items are declined, never half-read.
    const std::string damaged = R"({"connections":[{"id":"a","start":"2024-01-01T00:00:00Z","metadata":{"sourcePort":1},)"
                                R"("chains":[],"rule":"","rulePayload":""}]})";
    simdjson::padded_string padded2(damaged);
    simdjson::ondemand::document doc2 = parser.iterate(padded2);
    EXPECT_THROW(ondemand_records::trackerInfosOf(doc2.get_value()), ondemand_records::Unsupported);
}

TEST_F(ConnectionDecodingTest, FrameShapesMatchTheStrictPath) {
    auto read = [&](const QByteArray &text) -> std::string {
        const QString path = spillDirectoryPath() + QStringLiteral("/frame.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        try {
            CoreMethodResponse r = readSpilledResponseFile(path, CoreMethod::getConnections);
            auto list = std::dynamic_pointer_cast<const CoreConnectionList>(r.model);
            return (r.error ? r.error->code.toStdString() : std::string("ok")) + "/" +
                   (list ? std::to_string(list->connections.size()) : std::string("raw")) + "/" + r.result.dump();
        } catch (const std::exception &e) {
            return std::string("error: ") + e.what();
        }
    };
    const QByteArray one = QByteArray(kConnection);
    EXPECT_EQ(read("{\"id\":\"1\",\"result\":{\"connections\":[" + one + "]}}"), "ok/1/null");
    EXPECT_EQ(read("{\"result\":{\"connections\":[" + one + "]},\"id\":\"1\",\"error\":{\"code\":\"busy\",\"message\":\"m\"}}"),
              "busy/raw/{\"connections\":[" + Json::parse(kConnection).dump() + "]}");
    EXPECT_EQ(read(R"({"id":"1"})"), "ok/0/null");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[]},"result":{"connections":[{"id":1}]}})").substr(0, 6), "error:");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[]}} trailing)").substr(0, 28), "error: Invalid spilled answe");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[],"x":[1 2]}})").substr(0, 28), "error: Invalid spilled answe");
}

} // namespace
