/*
 * Checks records as plain values: when two are equal and hash alike, how they print, how copyWith
 * derives a changed one, and how they travel to and from JSON, with similar checks for DateTime
 * and a property read through Qt's meta-object. Records are built with designated initialisers,
 * where a field not named takes its default, or with fromJson, and are compared with each other or
 * with exact texts. A changed default, field order or message in the record types therefore breaks
 * expectations here. No state passes from one test to the next.
 */
#include "tests/records/test_records.h"
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"

#include <QMetaProperty>
#include <gtest/gtest.h>

#include <cmath>

using namespace veltrin;
using namespace veltrin::test;

namespace {

using veltrin::test::parse;

// ------------------------------------------------------------------ equality

TEST(RecordEquality, SameObjectAndNaN) {
    const Sample a({.id = 1, .ratio = std::nan("")});
    // NaN is unequal to itself under the built-in double comparison, so a record that compared
    // ratio with plain == would not even equal itself.
    EXPECT_EQ(a, a);
    const Sample copy = a;
    EXPECT_TRUE(copy.identical(a));
    EXPECT_EQ(copy, a);
    // Two NaN values match each other in different objects too.
    EXPECT_EQ(Sample({.id = 1, .ratio = std::nan("")}), a);
    EXPECT_EQ(Sample({.id = 1, .ratio = std::nan("")}).hashCode(), a.hashCode());
}

TEST(RecordEquality, CollectionsAndKinds) {
    struct Case {
        const char *name;
        Sample a, b;
        bool equal;
    };
    const Sample base({.id = 7});
    // Both sides of a row carry id 7, so the one other field that is set decides the result. In
    // the deep JSON row the member order differs and b starts with 1 on one side and 1.0 on the
    // other, yet the two are equal.
    const Case cases[] = {
        {"list order matters", Sample({.id = 7, .order = {1, 2}}), Sample({.id = 7, .order = {2, 1}}), false},
        {"set order does not", Sample({.id = 7, .pages = OrderedSet<PageLabel>{PageLabel::logs, PageLabel::dns}}),
         Sample({.id = 7, .pages = OrderedSet<PageLabel>{PageLabel::dns, PageLabel::logs}}), true},
        {"map order does not", Sample({.id = 7, .hosts = HostMap{{"a", "1"}, {"b", "2"}}}),
         Sample({.id = 7, .hosts = HostMap{{"b", "2"}, {"a", "1"}}}), true},
        {"map values count", Sample({.id = 7, .hosts = HostMap{{"a", "1"}}}),
         Sample({.id = 7, .hosts = HostMap{{"a", "2"}}}), false},
        {"UTC and local differ", Sample({.id = 7, .updatedAt = DateTime::fromMicrosecondsSinceEpoch(1000, true)}),
         Sample({.id = 7, .updatedAt = DateTime::fromMicrosecondsSinceEpoch(1000, false)}), false},
        {"absent and present differ", Sample({.id = 7, .note = "x"}), base, false},
        {"untyped JSON deep, member order free",
         Sample({.id = 7, .extra = parse(R"({"a": 1, "b": [1, {"c": 2, "d": 3}]})")}),
         Sample({.id = 7, .extra = parse(R"({"b": [1.0, {"d": 3, "c": 2}], "a": 1})")}), true},
        {"untyped JSON arrays in order", Sample({.id = 7, .extra = parse("[1, 2]")}),
         Sample({.id = 7, .extra = parse("[2, 1]")}), false},
        {"nested record", Sample({.id = 7, .tun = Tun({.mtu = 1500})}), Sample({.id = 7, .tun = Tun({.mtu = 1500})}),
         true},
        {"no trimming or case folding", Sample({.id = 7, .label = "a"}), Sample({.id = 7, .label = "A "}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            // Hashes are compared for equal pairs only, because unequal records are allowed to
            // collide.
            EXPECT_EQ(c.a.hashCode(), c.b.hashCode());
        }
    }
    // A whole number and the same double are one general number.
    EXPECT_EQ(Traffic({.up = 1}), Traffic({.up = 1.0}));
    // One side holds a whole number and the other a double, so the hash has to follow the numeric
    // value and not the stored kind.
    EXPECT_EQ(Traffic({.up = 1}).hashCode(), Traffic({.up = 1.0}).hashCode());
    EXPECT_NE(Traffic({.up = 1}), Traffic({.up = 1.5}));
    // Records of different kinds never compare equal: they cannot even be compared.
    static_assert(!std::equality_comparable_with<Traffic, Speed>);
}

// ----------------------------------------------------------------- text form

TEST(RecordText, ExactForms) {
    EXPECT_EQ(Traffic({.up = 1024, .down = 0}).toString(), QStringLiteral("Traffic(up: 1024, down: 0)"));
    EXPECT_EQ(Traffic({.up = 1.5}).toString(), QStringLiteral("Traffic(up: 1.5, down: 0)"));
    const Sample s({.id = 3,
                    .label = "home",
                    .mode = Mode::global,
                    .level = LogLevel::info,
                    .password = "hunter2",
                    .order = {1, 2},
                    .hosts = HostMap{{"a", "1"}}});
    // Fields print in declaration order under their field names, so the text has dnsMode where
    // JSON has enhanced-mode, and it includes cache, which toJson leaves out. A password that is
    // set prints as ***, so hunter2 must not appear.
    EXPECT_EQ(s.toString(),
              QStringLiteral("Sample(id: 3, label: home, ratio: 1.5, mode: Mode.global, level: LogLevel.info, "
                             "globalUa: null, note: null, password: ***, order: [1, 2], pages: "
                             "{PageLabel.dashboard, PageLabel.proxies}, hosts: {a: 1}, tun: Tun(enable: false, "
                             "device: Orbelith, stack: TunStack.mips, routeAddress: [], mtu: 9000), updatedAt: null, "
                             "interval: 0:00:00.000000, extra: null, dnsMode: DnsMode.normal, cache: runtime)"));
    // An empty secret shows as empty: nothing to hide.
    EXPECT_TRUE(Sample({.id = 1}).toString().contains(QStringLiteral("password: ,")));
}

// ------------------------------------------------------------------- copyWith

TEST(RecordCopy, GivenClearedAndNested) {
    const Sample s({.id = 1, .label = "a", .note = "n", .tun = Tun({.device = "tun0"})});

    const Sample kept = s.copyWith({.label = "b"});
    EXPECT_EQ(kept.label(), QStringLiteral("b"));
    EXPECT_EQ(kept.note(), QStringLiteral("n")); // not named: kept
    EXPECT_EQ(s.label(), QStringLiteral("a"));   // the original never changes

    // A patch entry has three states: not named keeps the value, std::nullopt clears it, and a
    // value replaces it. Only an optional field can be cleared, so for label, which has no absent
    // state, std::nullopt leaves "a" in place.
    EXPECT_EQ(s.copyWith({.note = std::nullopt}).note(), std::nullopt);          // optional: cleared
    EXPECT_EQ(s.copyWith({.label = std::nullopt}).label(), QStringLiteral("a")); // not optional: kept
    EXPECT_EQ(s.copyWith({.id = 9}).id(), 9);

    // A nested Patch is merged into the record already there: enable changes to true while device
    // keeps "tun0".
    const Sample nested = s.copyWith({.tun = Tun::Patch{.enable = true}});
    EXPECT_TRUE(nested.tun().enable());
    EXPECT_EQ(nested.tun().device(), QStringLiteral("tun0"));
    // A whole Tun replaces the nested one instead of merging, so both enable and "tun0" fall back
    // to the defaults.
    EXPECT_EQ(nested.copyWith({.tun = Tun()}).tun(), Tun());

    // Nothing named: an equal record.
    EXPECT_EQ(s.copyWith({}), s);
}

// ------------------------------------------------------------------ fromJson

TEST(RecordJson, DefaultsNullsAndNumbers) {
    // An explicit null on a field with a default counts as a missing key, so this reads the same
    // as id 5 on its own. For id, which is required, null is a failure instead.
    const Sample d = Sample::fromJson(parse(R"({"id": 5, "label": null, "mode": null})"));
    EXPECT_EQ(d, Sample({.id = 5}));
    EXPECT_EQ(d.pages(), (OrderedSet<PageLabel>{PageLabel::dashboard, PageLabel::proxies}));

    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. Whole numbers must not pass
    // through a double on the way: near 2^58 neighbouring doubles lie 64 apart, and the trailing 1
    // would vanish.
    const std::pair<const char *, qint64> integers[] = {
        {R"({"id": 2.9})", 2},
        {R"({"id": -2.9})", -2},
        {R"({"id": 288230376151711745})", 288230376151711745LL}, // 2^58 + 1 stays exact
        {R"({"id": 9223372036854775807})", 9223372036854775807LL},
    };
    for (const auto &[text, id] : integers)
        EXPECT_EQ(Sample::fromJson(parse(text)).id(), id) << text;

    // General numbers keep their kind.
    EXPECT_TRUE(Traffic::fromJson(parse(R"({"up": 3})")).up().isInt());
    // 3.0 stays a double here although Traffic treats a whole number and the same double as equal,
    // so comparing records could not catch a lost kind.
    EXPECT_FALSE(Traffic::fromJson(parse(R"({"up": 3.0})")).up().isInt());
    EXPECT_DOUBLE_EQ(Sample::fromJson(parse(R"({"id": 1, "ratio": 2})")).ratio(), 2.0);
}

TEST(RecordJson, ValuesAsRead) {
    const Sample s = Sample::fromJson(parse(R"({
        "id": 1, "level": "warning", "pages": ["logs", "dns", "logs"],
        "hosts": {"b": "2", "a": "1"}, "tun": {"route-address": ["10.0.0.0/8"], "stack": "gvisor"},
        "updatedAt": "2024-01-02T03:04:05.006007Z", "interval": 1500000, "extra": {"k": [1, null]},
        "enhanced-mode": "fake-ip", "cache": "ignored", "unknown": true})"));
    EXPECT_EQ(s.level(), LogLevel::warning);
    // The repeated "logs" is dropped and its first occurrence fixes the position: logs, dns, logs
    // becomes logs, dns.
    EXPECT_EQ(s.pages().values(), (QList<PageLabel>{PageLabel::logs, PageLabel::dns}));
    EXPECT_EQ(s.hosts().keys(), (QStringList{"b", "a"}));
    EXPECT_EQ(s.tun().routeAddress(), QStringList{"10.0.0.0/8"});
    EXPECT_EQ(s.tun().stack(), TunStack::gvisor);
    EXPECT_EQ(s.updatedAt()->microsecondsSinceEpoch(), 1704164645006007LL);
    EXPECT_TRUE(s.updatedAt()->isUtc());
    EXPECT_EQ(s.interval(), Duration(1500000));
    EXPECT_EQ(s.extra(), parse(R"({"k": [1, null]})"));
    EXPECT_EQ(s.dnsMode(), DnsMode::fakeIp);
    EXPECT_EQ(s.cache(), QStringLiteral("runtime")); // never read
    // An unknown name reads as the default where the field allows it.
    EXPECT_EQ(Sample::fromJson(parse(R"({"id": 1, "enhanced-mode": "turbo"})")).dnsMode(), DnsMode::normal);
}

TEST(RecordJson, FailuresFailTheWholeRead) {
    // One bad value, even inside a list or a nested record, makes the whole read throw. Null and a
    // wrong name differ: a null mode takes the default, while the unknown name "fast" is refused.
    // 18446744073709551615 is 2^64 - 1, beyond the signed 64-bit maximum of 2^63 - 1.
    const char *damaged[] = {
        R"({})",                                  // required id missing
        R"({"id": null})",                        // null is missing
        R"({"id": "1"})",                         // text where a number is expected
        R"({"id": 1e300})",                       // out of range
        R"({"id": 18446744073709551615})",        // out of range
        R"({"id": 1, "label": 5})",               // number where text is expected
        R"({"id": 1, "order": [1, "2"]})",        // one bad element
        R"({"id": 1, "order": {"a": 1}})",        // object where a list is expected
        R"({"id": 1, "hosts": {"a": 1}})",        // bad map value
        R"({"id": 1, "tun": []})",                // list where an object is expected
        R"({"id": 1, "tun": {"enable": "yes"}})", // nested failure
        R"({"id": 1, "updatedAt": "yesterday"})", // date that does not parse
        R"({"id": 1, "mode": "fast"})",           // unknown name
        R"({"id": 1, "mode": 1})",                // not a name at all
        R"({"id": 1, "level": "loud"})",          // optional enum, unknown name
        R"([1, 2])",                              // not an object
    };
    for (const char *text : damaged)
        EXPECT_ANY_THROW(Sample::fromJson(parse(text))) << text;
}

TEST(RecordJson, ErrorTexts) {
    try {
        Sample::fromJson(parse(R"({"id": 1, "mode": "fast"})"));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("`fast` is not one of the supported values: rule, global, direct"));
    }
    try {
        NeedsMode::fromJson(parse(R"({"mode": null})"));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("A value must be provided. Supported values: rule, global, direct"));
    }
    try {
        Sample::fromJson(parse(R"({"id": 1, "tun": {"route-address": "10.0.0.0/8"}})"));
        FAIL();
    } catch (const JsonReadError &e) {
        // The path is built from JSON keys, outermost first and joined by dots, so it shows
        // route-address and not the field name routeAddress. what() puts that path before the
        // reason.
        EXPECT_EQ(e.path(), QStringLiteral("tun.route-address"));
        EXPECT_STREQ(e.what(), "tun.route-address: expected a list, found a text");
    }
}

// -------------------------------------------------------------------- toJson

TEST(RecordJson, WritesInDeclarationOrder) {
    const Sample s({.id = 288230376151711745LL,
                    .level = LogLevel::error,
                    .password = "p",
                    .pages = OrderedSet<PageLabel>{PageLabel::dns, PageLabel::logs},
                    .hosts = HostMap{{"z", "1"}, {"a", "2"}},
                    .updatedAt = DateTime::fromMicrosecondsSinceEpoch(1704164645006000LL, true),
                    .interval = Duration(42),
                    .dnsMode = DnsMode::fakeIp});
    // Absent fields differ: note is written as null, while globalUa loses its key. cache is left
    // out though it has a value, and password appears in clear, unlike in toString. The time has
    // three fraction digits because 6,000 microseconds are exactly 6 milliseconds.
    EXPECT_EQ(s.toJson().dump(),
              R"({"id":288230376151711745,"label":"","ratio":1.5,"mode":"rule","level":"error","note":null,)"
              R"("password":"p","order":[],"pages":["dns","logs"],"hosts":{"z":"1","a":"2"},)"
              R"("tun":{"enable":false,"device":"Orbelith","stack":"mips","route-address":[],"mtu":9000},)"
              R"("updatedAt":"2024-01-02T03:04:05.006Z","interval":42,"extra":null,"enhanced-mode":"fake-ip"})");
    EXPECT_EQ(Sample::fromJson(s.toJson()), s);
    // An optional field that leaves its key out when absent writes it when present.
    EXPECT_EQ(s.copyWith({.globalUa = "ua"}).toJson()["globalUa"], "ua");
}

// ------------------------------------------------------------------ DateTime

TEST(DateTimeValue, ParseAndWrite) {
    struct Case {
        const char *text;
        qint64 micros;
        const char *written;
    };
    // An offset is subtracted to reach UTC, so 05:04:05+02:00 and 22:04:05-0500 on the day before
    // both give 03:04:05. A seventh fraction digit does not survive: .0060071 gives 6,007. One
    // microsecond before the epoch is -1, which must be split by rounding down, not toward zero,
    // to be written as 23:59:59.999999.
    const Case utc[] = {
        {"2024-01-02T03:04:05.006Z", 1704164645006000LL, "2024-01-02T03:04:05.006Z"},
        {"2024-01-02T03:04:05.006007Z", 1704164645006007LL, "2024-01-02T03:04:05.006007Z"},
        {"2024-01-02T03:04:05.0060071Z", 1704164645006007LL, "2024-01-02T03:04:05.006007Z"},
        {"2024-01-02T05:04:05+02:00", 1704164645000000LL, "2024-01-02T03:04:05.000Z"},
        {"2024-01-01T22:04:05-0500", 1704164645000000LL, "2024-01-02T03:04:05.000Z"},
        {"20240102T030405Z", 1704164645000000LL, "2024-01-02T03:04:05.000Z"},
        {"1969-12-31T23:59:59.999999Z", -1, "1969-12-31T23:59:59.999999Z"},
        {"+012024-01-02T00:00:00Z", 317273673600000000LL, "+012024-01-02T00:00:00.000Z"},
    };
    for (const Case &c : utc) {
        SCOPED_TRACE(c.text);
        const DateTime t = DateTime::parse(QString::fromLatin1(c.text));
        EXPECT_TRUE(t.isUtc());
        EXPECT_EQ(t.microsecondsSinceEpoch(), c.micros);
        EXPECT_EQ(t.toIso8601String(), QLatin1String(c.written));
    }
    // Without a zone: local time, written back without "Z".
    const DateTime local = DateTime::parse(QStringLiteral("2024-06-01T12:30:00.000250"));
    EXPECT_FALSE(local.isUtc());
    EXPECT_EQ(local.toIso8601String(), QStringLiteral("2024-06-01T12:30:00.000250"));
    // The whole value depends on the time zone of the machine running the test, but zone offsets
    // are whole seconds, so the remainder is 250 everywhere.
    EXPECT_EQ(local.microsecondsSinceEpoch() % 1000000, 250);
    // Parsing back must keep the time local, since a UTC and a local DateTime with the same
    // microseconds are unequal.
    EXPECT_EQ(DateTime::parse(local.toIso8601String()), local);

    for (const char *bad :
         {"", "yesterday", "2024-13-01", "2024-02-30", "2024-01-02T25:00", "2024-01-02X03:04", "202401"})
        EXPECT_THROW(DateTime::parse(QString::fromLatin1(bad)), FormatError) << bad;
}

TEST(DateTimeValue, DatesPastTheRepresentableRangeAreRefused) {
    // 100,000,000 days either side of the epoch is the range; years past
    // +-292,277 would overflow 64-bit microseconds if computed unchecked.
    EXPECT_EQ(DateTime::parse(QStringLiteral("+275760-09-13T00:00:00Z")).microsecondsSinceEpoch(),
              8640000000000000000LL);
    // Both ends belong to the range: 100,000,000 days times 86,400 seconds times 1,000,000 is
    // 8.64e18, which still fits below the signed 64-bit limit of about 9.22e18.
    EXPECT_EQ(DateTime::parse(QStringLiteral("-271821-04-20T00:00:00Z")).microsecondsSinceEpoch(),
              -8640000000000000000LL);
    // The last two rows lie just outside the range, one microsecond above its end and one second
    // below its start.
    for (const char *bad :
         {"+300000-01-01T00:00:00Z", "-300000-01-01T00:00:00Z", "+999999-12-31T23:59:59.999999Z",
          "-999999-01-01T00:00:00+23:59", "+275760-09-13T00:00:00.000001Z", "-271821-04-19T23:59:59Z"}) {
        EXPECT_EQ(DateTime::tryParse(QString::fromLatin1(bad)), std::nullopt) << bad;
        EXPECT_THROW(DateTime::parse(QString::fromLatin1(bad)), FormatError) << bad;
        EXPECT_THROW(DateTime::parseUtf8(bad), FormatError) << bad;
    }
}

// -------------------------------------------------------------------- views

TEST(RecordViews, GadgetPropertiesRead) {
    const Traffic t({.up = 2.5});
    const QMetaObject &meta = Traffic::staticMetaObject;
    // The property is called upRate while the record field is up. A missing name gives -1, and the
    // ASSERT stops the test before that could be used as an index.
    const int index = meta.indexOfProperty("upRate");
    ASSERT_GE(index, 0);
    EXPECT_DOUBLE_EQ(meta.property(index).readOnGadget(&t).toDouble(), 2.5);
}

} // namespace
