// The quick connection reader (simdjson's parsed document straight into records)
// against the strict reader on JSON trees: the same records, or the same
// error, for ordinary and damaged connections alike.
#include "core_fixture.h"
#include "tests/support/json_text.h"
#include "veltrin/core/quick_records.h"
#include "veltrin/core/spill_files.h"
#include "veltrin/payloads/runtime_lists.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
    {"/metadata/host", "\"caf\\u00e9.\\u6771\\u4eac\\ud83d\\ude00\""},
    {"/metadata/process", "\"say \\\"hi\\\" \\\\ \\n\""},
    {"/metadata/sourceGeoIP", "[\"\", \"a\\tb\"]"},
    {"/metadata/dnsMode", "\"fake\\u002dip\""},
    {"/metadata/uid", "true"},
    {"/metadata/network", "7"},
    {"/chains", "[\"x\", null]"},
    {"/rule", "\"\""},
};

Json variantOf(const Variant &v) {
    Json j = veltrin::test::parse(kConnection);
    if (std::string_view(v.pointer).empty())
        return j;
    const Json::json_pointer pointer(v.pointer);
    if (!v.value)
        j.at(pointer.parent_pointer()).erase(pointer.back());
    else
        j[pointer] = veltrin::test::parse(v.value);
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
            auto list = convertedResult<CoreMethod::getConnections>(r.converted);
            if (!list)
                return std::string("no list");
            return (*list);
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
    // Straight through the quick reader, no fallback involved.
    const std::string text = Json{{"connections", Json::array({veltrin::test::parse(kConnection), "x"})}}.dump();
    simdjson::dom::parser parser;
    const QList<TrackerInfo> quick = quick_records::trackerInfosOf(parser.parse(text));
    EXPECT_EQ(quick, trackerInfosOf(veltrin::test::parse(text)));
    ASSERT_EQ(quick.size(), 1);
    EXPECT_EQ(quick[0].metadata().dnsMode(), DnsMode::fakeIp);

    // Damaged items are declined, never half-read.
    const std::string damaged =
        R"({"connections":[{"id":"a","start":"2024-01-01T00:00:00Z","metadata":{"sourcePort":1},)"
        R"("chains":[],"rule":"","rulePayload":""}]})";
    EXPECT_THROW(quick_records::trackerInfosOf(parser.parse(damaged)), quick_records::Unsupported);
}

TEST_F(ConnectionDecodingTest, QuickRecordTextsBehaveAsOrdinaryStrings) {
    // A record's own texts share one block; each must still end in a NUL,
    // change alone and outlive the record.
    const std::string text = Json{{"connections", Json::array({veltrin::test::parse(kConnection)})}}.dump();
    simdjson::dom::parser parser;
    QString host, port, ip;
    {
        const QList<TrackerInfo> quick = quick_records::trackerInfosOf(parser.parse(text));
        ASSERT_EQ(quick.size(), 1);
        const Metadata &m = quick[0].metadata();
        for (const QString &t : {quick[0].id(), m.sourceIP(), m.sourcePort(), m.destinationIP(), m.host()})
            EXPECT_EQ(t.utf16()[t.size()], u'\0') << t.toStdString();
        host = m.host();
        port = m.sourcePort();
        host.append(u"-longer-than-the-block-had-room-for");
        port[0] = u'6';
        ip = m.destinationIP();
        EXPECT_EQ(m.host(), QStringLiteral("xn--mnchen-3ya.de"));
        EXPECT_EQ(m.sourcePort(), QStringLiteral("5353"));
        EXPECT_EQ(m.destinationIP(), QStringLiteral("1.2.3.4"));
    }
    EXPECT_EQ(host, QStringLiteral("xn--mnchen-3ya.de-longer-than-the-block-had-room-for"));
    EXPECT_EQ(port, QStringLiteral("6353"));
    ip.append(host); // the block's last owner may grow over its dead neighbours
    EXPECT_EQ(ip, QStringLiteral("1.2.3.4xn--mnchen-3ya.de-longer-than-the-block-had-room-for"));
    EXPECT_EQ(ip.utf16()[ip.size()], u'\0');
}

TEST_F(ConnectionDecodingTest, MetadataIsMadeWhenARecordReadsIt) {
    // A text past one length byte and lists are kept as read too.
    Json second = veltrin::test::parse(kConnection);
    second["id"] = "c2";
    second["metadata"]["processPath"] = std::string(300, 'p');
    second["metadata"]["sourceGeoIP"] = {"A", "caf\u00e9"};
    const Json result = {{"connections", {veltrin::test::parse(kConnection), second}}};
    const QList<TrackerInfo> expected = trackerInfosOf(result);
    std::optional<TrackerInfo> sped;
    QString id;
    std::optional<LazyMetadata> kept;
    {
        simdjson::dom::parser parser;
        const QList<TrackerInfo> quick = quick_records::trackerInfosOf(parser.parse(result.dump()));
        ASSERT_EQ(quick.size(), 2);
        for (const TrackerInfo &record : quick)
            EXPECT_TRUE(record.metadata().pending());

        // A copy that keeps the metadata leaves it unmade; one that patches
        // it starts from the made value.
        sped = quick[0].copyWith({.uploadSpeed = 5});
        EXPECT_TRUE(sped->metadata().pending());
        const TrackerInfo patched = quick[1].copyWith({.metadata = Metadata::Patch{.host = "other.test"}});
        EXPECT_EQ(patched.metadata().host(), QStringLiteral("other.test"));
        EXPECT_EQ(patched.metadata().sourceGeoIP(), expected[1].metadata().sourceGeoIP());

        // Reading one record makes its metadata alone, as the strict reader
        // reads it, and its JSON is the strict record's.
        EXPECT_EQ(Metadata(quick[0].metadata()), Metadata(expected[0].metadata()));
        EXPECT_FALSE(quick[0].metadata().pending());
        EXPECT_TRUE(quick[1].metadata().pending());
        EXPECT_TRUE(sped->metadata().pending());
        id = quick[1].id();
        kept = quick[1].metadata();
        EXPECT_TRUE(kept->pending());
        EXPECT_EQ(quick[1].toJson(), expected[1].toJson());
    }
    // The id and an unmade copy of the metadata outlive the records and the
    // document they were read from.
    EXPECT_EQ(id, QStringLiteral("c2"));
    EXPECT_EQ(id.utf16()[id.size()], u'\0');
    EXPECT_EQ(Metadata(*kept), Metadata(expected[1].metadata()));
    EXPECT_EQ(*sped, expected[0].copyWith({.uploadSpeed = 5}));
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
            auto list = convertedResult<CoreMethod::getConnections>(r.converted);
            return (r.error ? r.error->code.toStdString() : std::string("ok")) + "/" +
                   (list ? std::to_string(list->size()) : std::string("raw")) + "/" + r.result.dump();
        } catch (const std::exception &e) {
            return std::string("error: ") + e.what();
        }
    };
    const QByteArray one = QByteArray(kConnection);
    EXPECT_EQ(read("{\"id\":\"1\",\"result\":{\"connections\":[" + one + "]}}"), "ok/1/null");
    EXPECT_EQ(read("{\"result\":{\"connections\":[" + one +
                   "]},\"id\":\"1\",\"error\":{\"code\":\"busy\",\"message\":\"m\"}}"),
              "busy/raw/{\"connections\":[" + veltrin::test::parse(kConnection).dump() + "]}");
    EXPECT_EQ(read(R"({"id":"1"})"), "ok/0/null");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[]},"result":{"connections":[{"id":1}]}})").substr(0, 6),
              "error:");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[]}} trailing)").substr(0, 28), "error: Invalid spilled answe");
    EXPECT_EQ(read(R"({"id":"1","result":{"connections":[],"x":[1 2]}})").substr(0, 28),
              "error: Invalid spilled answe");
}

TEST_F(ConnectionDecodingTest, LongListsAreConvertedInSlicesAndKeepTheirOrder) {
    // Enough connections for several slices, each starting with empty caches.
    Json list = Json::array();
    for (int i = 0; i < 3000; ++i) {
        Json c = veltrin::test::parse(kConnection);
        c["id"] = "c" + std::to_string(i);
        c["metadata"]["sourcePort"] = std::to_string(i % 700);
        c["metadata"]["process"] = i % 3 ? "app" : "caf\u00e9";
        list.push_back(c);
    }
    const Json result = {{"connections", list}};
    simdjson::dom::parser parser;
    const QList<TrackerInfo> quick = quick_records::trackerInfosOf(parser.parse(result.dump()));
    ASSERT_EQ(quick.size(), 3000);
    EXPECT_EQ(quick, trackerInfosOf(result));

    // One odd connection in the last slice declines the whole list, and the
    // spilled answer still ends as the strict reader's.
    list[2999]["metadata"]["sourcePort"] = 1;
    const Json damaged = {{"connections", list}};
    EXPECT_THROW(quick_records::trackerInfosOf(parser.parse(damaged.dump())), quick_records::Unsupported);
    EXPECT_EQ(spilled(damaged), strict(damaged));
}

// Text written by hand, so that escapes, odd spacing and key order reach
// the quick reader as the core could send them (a JSON library would
// normalise them away).
std::string handWrittenConnections(bool spaced) {
    const std::string sp = spaced ? " \n\t" : "";
    auto member = [&](const std::string &key, const std::string &value) {
        return "\"" + key + "\"" + sp + ":" + sp + value + sp;
    };
    auto text = [](const std::string &raw) { return "\"" + raw + "\""; };
    // Same text, raw or escaped: both must give one value.
    const std::string processes[] = {"app",        "a\\u0070p", "\\u0061pp",
                                     "caf\\u00e9", "caf\u00e9", "\xe6\x9d\xb1\xe4\xba\xac"};
    const std::string paths[] = {"/usr/bin/app", "\\/usr\\/bin\\/app", "C:\\\\Apps\\\\app.exe", "/opt/a \\\"b\\\""};
    const std::string chains[] = {
        "[]",
        "[\"Proxy\"]",
        "[\"DIRECT\",\"Proxy\"]",
        "[\"Proxy\",\"DIRECT\"]",
        "[\"Pro\\u0078y\"]",
        "[\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\",\"Proxy\"]"};
    std::string out = "{" + member("connections", "[");
    for (int i = 0; i < 150; ++i) {
        std::vector<std::string> meta = {
            member("network", text(i % 3 ? "tcp" : "udp")),
            member("sourceIP", text("10.0.0." + std::to_string(i % 11))), // more values than are kept
            member("sourcePort", text(std::to_string(40000 + i))),        // unique: no longer looked up after a while
            member("destinationPort",
                   text(i < 100 ? std::to_string(1000 + i) : std::string("443"))), // unique, then one value
            member(i % 7 ? "host" : "h\\u006fst", text("host-" + std::to_string(i % 5) + ".example")),
            member("dnsMode", text(i % 4 == 1   ? "fake\\u002dip"
                                   : i % 4 == 2 ? "redir-host"
                                                : "normal")),
            member("process", text(processes[i % 6])),
            member("processPath", text(paths[i % 4])),
            member("hos", text("not the host")),
            member("hostname", text("not the host either")),
            member("a-rather-long-member-name-the-core-might-add-later", "[1,{\"x\":null},\"y\\n\"]"),
            member("uid", i % 9 ? std::to_string(i) : "null"),
            member("destinationGeoIP", i % 5 ? "[\"DE\",\"E\\u0055\"]" : "[\"DE\",\"EU\"]"),
            member("specialRules", text(i % 2 ? "" : "r\\\\1")),
        };
        if (i % 10 == 3)
            std::reverse(meta.begin(), meta.end()); // another order now and then
        if (i % 10 == 6)
            meta.erase(meta.begin() + 2); // and a member less
        std::string metaText = "{" + sp;
        for (std::size_t m = 0; m < meta.size(); ++m)
            metaText += (m ? "," + sp : "") + meta[m];
        metaText += "}";
        std::vector<std::string> conn = {
            member("id", text("c-" + std::to_string(i))),
            member("metadata", metaText),
            member("upload", std::to_string(i * 1024)),
            member("download", i % 13 ? std::to_string(i) + ".75" : "null"),
            member("start", text(i % 2 ? "2024-05-01T12:34:56.123456789+08:00"
                                       : "2024-05-01T12:34:5" + std::to_string(i % 10) + "Z")),
            member("chains", chains[i % 6]),
            member("rule", text(i % 8 ? "MATCH" : "Domain\\u0053uffix")),
            member("rulePayload", text(i % 3 ? "" : "example")),
        };
        if (i % 10 == 5)
            std::rotate(conn.begin(), conn.begin() + 3, conn.end());
        out += (i ? "," + sp : "") + "{";
        for (std::size_t m = 0; m < conn.size(); ++m)
            out += (m ? "," : "") + conn[m];
        out += "}";
    }
    return out + "]" + sp + "}";
}

TEST_F(ConnectionDecodingTest, RepeatedEscapedAndReorderedMembersDecodeAsTheStrictReaderDoes) {
    for (const bool spaced : {false, true}) {
        const std::string text = handWrittenConnections(spaced);
        const QList<TrackerInfo> expected = trackerInfosOf(veltrin::test::parse(text));
        ASSERT_EQ(expected.size(), 150);

        // Straight through the quick reader: it must not decline any of these.
        simdjson::dom::parser parser;
        const QList<TrackerInfo> quick = quick_records::trackerInfosOf(parser.parse(text));
        ASSERT_EQ(quick.size(), expected.size());
        for (qsizetype i = 0; i < quick.size(); ++i)
            EXPECT_EQ(quick[i], expected[i]) << "connection " << i << (spaced ? " (spaced)" : "");

        EXPECT_EQ(quick[1].metadata().process(), QStringLiteral("app"));
        EXPECT_EQ(quick[3].metadata().process(), QStringLiteral("caf\u00e9"));
        EXPECT_EQ(quick[7].metadata().host(), QStringLiteral("host-2.example"));
        EXPECT_EQ(quick[2].metadata().processPath(), QStringLiteral("C:\\Apps\\app.exe"));
        EXPECT_EQ(quick[1].metadata().dnsMode(), DnsMode::fakeIp);
        EXPECT_EQ(quick[0].rule(), QStringLiteral("DomainSuffix"));
    }
}

TEST_F(ConnectionDecodingTest, ObjectsOfAnySizeConvertAsTheStrictReaderReadsThem) {
    // A repeated key keeps its first place and its last value, as in the
    // strict reader, both in small objects and in ones large enough to be
    // indexed.
    for (const int size : {3, 17, 400}) {
        std::string text = "{";
        for (int i = 0; i < size; ++i)
            text += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + ",{\"n\":null,\"n\":true}],";
        text += "\"k1\":\"again\",\"k0\":-1.5}";
        simdjson::dom::parser parser;
        const Json quick = quick_records::toJson(parser.parse(text));
        EXPECT_EQ(quick.dump(), veltrin::test::parse(text).dump()) << size << " members";
        EXPECT_EQ(quick.size(), std::size_t(size));
    }
}

} // namespace
