/*
 * Checks the profile record and its subscription info: reading them from headers and JSON, writing
 * them back, working out labels and file names, deciding when an update is due and creating the
 * file on disk. Headers are read leniently and bad entries are dropped, while JSON with a value of
 * the wrong kind throws. Most record tests start from the small profile() helper and change single
 * fields with copyWith. The last test is the one that works with real files, under the home that
 * its fixture sets up.
 */
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/profile.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

// Does not set the type, even when a url is given; a test that needs a url profile sets it with
// copyWith.
Profile profile(qint64 id, const QString &label, const QString &url = {}) {
    return Profile({.id = id, .label = label, .url = url, .autoUpdateDuration = std::chrono::hours(24)});
}

TEST(SubscriptionInfo, HeaderParsing) {
    struct Case {
        const char *header;
        qint64 upload, download, total, expire;
    };
    // Keys match in any letter case, an entry that cannot be read is skipped, and the last good
    // one wins, so "total=5; total=7" gives 7. Fractions are cut towards zero, so -2.9 becomes -2.
    // An expiry is kept only up to 8640000000000; one more, or a negative one, counts as none.
    const Case cases[] = {
        {"upload=10; download=20; total=300; expire=86400", 10, 20, 300, 86400},
        {"Upload = 1.9e3; bogus; expire=abc; total=5; total=7", 1900, 0, 7, 0},
        {"upload=0x10;download=-5;TOTAL=+7", 16, -5, 7, 0},
        {"expire=0", 0, 0, 0, 0},
        {"expire=-5", 0, 0, 0, 0},
        {"expire=8640000000001", 0, 0, 0, 0},
        {"expire=8640000000000", 0, 0, 0, 8640000000000},
        {"expire=1e400; upload=Infinity; download=NaN", 0, 0, 0, 0},
        {"total=-2.9", 0, 0, -2, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const SubscriptionInfo info = SubscriptionInfo::formHString(QString(c.header));
        EXPECT_EQ(info,
                  SubscriptionInfo({.upload = c.upload, .download = c.download, .total = c.total, .expire = c.expire}))
            << c.header;
    }
    // A missing header reads the same as an empty one.
    EXPECT_EQ(SubscriptionInfo::formHString(std::nullopt), SubscriptionInfo());
}

TEST(SubscriptionInfo, JsonUsageAndCoreForm) {
    // An expiry far out of range is dropped without an error, just as in a header.
    EXPECT_EQ(SubscriptionInfo::fromJson(parse(R"({"upload": 1.9, "expire": 1e20})")), SubscriptionInfo({.upload = 1}));
    EXPECT_EQ(SubscriptionInfo::fromJson(parse(R"({"expire": 100.7})")).expire(), 100);
    // A number written as a string is an error in JSON, although header values are text.
    EXPECT_THROW(SubscriptionInfo::fromJson(parse(R"({"expire": "1"})")), JsonReadError);
    // A total of zero gives no usage at all, as there is nothing to divide by.
    EXPECT_EQ(SubscriptionInfo({.total = 0}).usage(), std::nullopt);
    // 80 and 40 make 120 of 100, which is capped at 1.0.
    EXPECT_EQ(SubscriptionInfo({.upload = 80, .download = 40, .total = 100}).usage(), 1.0);
    EXPECT_EQ(SubscriptionInfo({.upload = 10, .download = 15, .total = 100}).usage(), 0.25);
    EXPECT_EQ(SubscriptionInfo().expireDate(), std::nullopt);
    // Expiry is in seconds and the date in milliseconds, hence the factor of 1000.
    EXPECT_EQ(SubscriptionInfo({.expire = 86400}).expireDate()->millisecondsSinceEpoch(), 86400000);
    EXPECT_FALSE(SubscriptionInfo({.expire = 86400}).expireDate()->isUtc());
    EXPECT_EQ(subscriptionInfoFormCore(nullptr), std::nullopt);
    // The core's form has capitalised keys, and its expiry of -1 ends up as no expiry.
    EXPECT_EQ(subscriptionInfoFormCore(parse(R"({"Upload": 1, "Download": 2, "Total": 3, "Expire": -1})")),
              SubscriptionInfo({.upload = 1, .download = 2, .total = 3}));
}

TEST(Profile, JsonReading) {
    // Only the id and the interval are given, so everything else shows its default. The interval
    // is in microseconds: 86400000000 is 24 hours.
    const Profile minimal = Profile::fromJson(parse(R"({"id": 12.7, "autoUpdateDuration": 86400000000})"));
    EXPECT_EQ(minimal.id(), 12);
    EXPECT_EQ(minimal.label(), "");
    EXPECT_EQ(minimal.url(), "");
    EXPECT_TRUE(minimal.autoUpdate());
    EXPECT_TRUE(minimal.sendDeviceHeaders());
    EXPECT_EQ(minimal.type(), ProfileType::file);
    EXPECT_EQ(minimal.autoUpdateDuration(), std::chrono::hours(24));

    // The interval has no default, so leaving it out fails. The cases below include it so that
    // only their one bad field can be the cause, and the type of error tells a wrong JSON kind
    // from an unknown type name or an unreadable date.
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1})")), JsonReadError);
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1, "autoUpdateDuration": 1, "type": "remote"})")), ArgumentError);
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1, "autoUpdateDuration": 1, "unfoldSet": [1]})")), JsonReadError);
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1, "autoUpdateDuration": 1, "autoUpdate": "no"})")), JsonReadError);
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})")),
                 FormatError);
    EXPECT_THROW(Profile::fromJson(parse(R"({"id": 1, "autoUpdateDuration": 1, "overrides": []})")), JsonReadError);
}

using ProfileOverridesReadTest = test::LogCaptureTest;

// Overrides that are not an object fail the whole profile, but damage inside them costs only the
// damaged part: the number 5 is dropped with one warning, while the DNS keys and the label are
// kept.
TEST_F(ProfileOverridesReadTest, DamagedOverridesCostOnlyThemselves) {
    const Profile p = Profile::fromJson(parse(
        R"({"id": 1, "label": "L", "autoUpdateDuration": 1,
            "overrides": {"dns-override-keys": ["nameserver"], "tun-override-keys": 5}})"));
    EXPECT_EQ(p.label(), "L");
    EXPECT_EQ(p.overrides().dnsOverrideKeys(), DnsOverrideKeys{DnsOverrideKey::nameserver});
    EXPECT_TRUE(p.overrides().tunOverrideKeys().isEmpty());
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_EQ(Profile::fromJson(p.toJson()), p);
    EXPECT_TRUE(p.toJson()["overrides"].contains("dns-override-keys"));
}

TEST(Profile, JsonRoundTripAndMaskedKey) {
    const Profile p({.id = 7,
                     .type = ProfileType::url,
                     .label = "Work",
                     .url = "https://sub.example/x",
                     .ageSecretKey = "AGE-SECRET-KEY-1XYZ",
                     .lastUpdateDate = DateTime::parse("2025-03-04T05:06:07.008"),
                     .autoUpdateDuration = std::chrono::hours(12),
                     .subscriptionInfo = SubscriptionInfo({.total = 5}),
                     .selectedMap = OrderedMap<QString>{{"G", "a"}},
                     .unfoldSet = OrderedSet<QString>{"G"},
                     .providerHeaders = OrderedMap<QString>{{"profile-title", "T"}}});
    const Json json = p.toJson();
    // Unset fields are written as null rather than left out, so the count covers every field and
    // changes when one is added.
    EXPECT_EQ(json.size(), 19u);
    EXPECT_EQ(json["lastUpdateDate"], "2025-03-04T05:06:07.008");
    // Twelve hours in microseconds.
    EXPECT_EQ(json["autoUpdateDuration"], 43200000000LL);
    EXPECT_EQ(json["scriptId"], nullptr);
    EXPECT_EQ(Profile::fromJson(json), p);
    // Looks for the start of the key only, so a mask that left the first characters readable would
    // fail as well.
    EXPECT_FALSE(p.toString().contains("AGE-SECRET")) << p.toString().toStdString();
}

TEST(Profile, LabelsAndKeys) {
    // The order is the trimmed label, then the url's host in lower case, then the id.
    EXPECT_EQ(profile(5, "  ", "https://H.example/sub").realLabel(), "h.example");
    EXPECT_EQ(profile(5, "", "not a url").realLabel(), "5");
    EXPECT_EQ(profile(5, " Mine ").realLabel(), "Mine");
    EXPECT_EQ(profile(5, "").updatingKey(), "profile_5");

    struct Case {
        const char *label;
        const char *expected;
    };
    // An ending that is already there is kept in its own letter case. Separators and control
    // characters become "_" and double dots shrink to one, so "../../etc/passwd" turns into
    // "._._etc_passwd" before ".yaml" is added. A name of dots alone falls back to the id.
    const Case names[] = {
        {"Work.YML", "Work.YML"},
        {"Work", "Work.yaml"},
        {"a/b\\c", "a_b_c.yaml"},
        {"../../etc/passwd", "._._etc_passwd.yaml"},
        {"..", "9.yaml"},
        {"x..yaml", "x.yaml"},
        {"tab\there", "tab_here.yaml"},
    };
    for (const Case &c : names) {
        const QString name = profile(9, c.label).exportFileName();
        EXPECT_EQ(name, c.expected) << c.label;
        // Holds for each case whatever its expected text, so a new case cannot let a path through
        // by mistake.
        EXPECT_FALSE(name.contains("..") || name.contains('/') || name.contains('\\')) << c.label;
    }
}

TEST(Profile, OptimizeLabel) {
    const QString sixtyFour(64, u'x');
    struct Case {
        const char *name;
        QStringList others;
        QString label;
        QString expected;
    };
    // The counter goes up until the label is free and has to fit within 64 characters: "(1)" takes
    // three, so 61 of the original remain. In "Home (3)" the existing number is raised instead of
    // a second one being added.
    const Case cases[] = {
        {"free label stays", {"Other"}, "Home", "Home"},
        {"taken gets a counter", {"Home"}, "Home", "Home(1)"},
        {"counter continues", {"Home", "Home(1)"}, "Home", "Home(2)"},
        {"a blank before the counter stays", {"Home (3)"}, "Home (3)", "Home (4)"},
        {"trimmed first", {"Home"}, "  Home ", "Home(1)"},
        {"64 characters stay 64", {sixtyFour}, sixtyFour, QString(61, u'x') + "(1)"},
        {"blank label falls back to the host", {}, " ", "sub.example"},
    };
    for (const Case &c : cases) {
        QList<Profile> list;
        // The others get ids from 100 on, so none of them is mistaken for the profile with id 1.
        qint64 id = 100;
        for (const QString &other : c.others)
            list.append(profile(id++, other));
        const Profile mine = profile(1, c.label, "https://sub.example/a");
        list.append(profile(1, c.label)); // its own entry never counts
        EXPECT_EQ(optimizeLabel(list, mine).label(), c.expected) << c.name;
    }
    EXPECT_EQ(getProfile({profile(1, "a"), profile(2, "b")}, 2)->label(), "b");
    EXPECT_EQ(getProfile({profile(1, "a")}, 3), std::nullopt);
}

TEST(Profile, AutoUpdateDueAndRevision) {
    const DateTime last = DateTime::parse("2025-01-01T00:00:00.000");
    const Profile p = profile(1, "a").copyWith({.lastUpdateDate = last, .autoUpdateDuration = std::chrono::hours(1)});
    // One hour after the last update, in microseconds. The update is due only after this moment,
    // not at it.
    const qint64 dueMicros = last.microsecondsSinceEpoch() + 3600LL * 1000000;
    EXPECT_EQ(p.isAutoUpdateDue(DateTime::fromMicrosecondsSinceEpoch(dueMicros)), false);
    EXPECT_EQ(p.isAutoUpdateDue(DateTime::fromMicrosecondsSinceEpoch(dueMicros + 1000)), true);
    // Without a last update there is no answer, which is different from "not due".
    EXPECT_EQ(profile(1, "a").isAutoUpdateDue(), std::nullopt);

    const Profile fraction = p.copyWith({.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(-1500000)});
    // The revision holds whole seconds rounded down: -1.5 seconds gives -2, where cutting off the
    // fraction would give -1.
    EXPECT_EQ(std::get<1>(fraction.fileRevision()), -2);
    // A new label leaves the revision as it is, while a change to the device header setting gives
    // a different one.
    EXPECT_EQ(p.fileRevision(), p.copyWith({.label = "b"}).fileRevision());
    EXPECT_NE(p.fileRevision(), p.copyWith({.sendDeviceHeaders = false}).fileRevision());
}

TEST(Profile, NewProfiles) {
    // With a url the new profile is of type url; with only a label it is a file profile.
    const Profile sub = Profile::normal(std::nullopt, "https://x.example");
    EXPECT_EQ(sub.type(), ProfileType::url);
    EXPECT_EQ(sub.autoUpdateDuration(), std::chrono::hours(24));
    EXPECT_EQ(Profile::normal(QString("f")).type(), ProfileType::file);
    const Profile custom = Profile::custom("c");
    EXPECT_EQ(custom.type(), ProfileType::custom);
    EXPECT_FALSE(custom.autoUpdate());
    // A custom profile has an update time from the start, although it does not update itself.
    EXPECT_TRUE(custom.lastUpdateDate().has_value());
    EXPECT_NE(custom.id(), sub.id());
}

using ProfileFileTest = test::TempHomeTest;

TEST_F(ProfileFileTest, FileIsCreatedOnDemand) {
    const Profile sub = profile(42, "s", "https://x.example").copyWith({.type = ProfileType::url});
    // Has to come before file(), which creates the file and so changes the answer.
    EXPECT_TRUE(test::await(sub.isMissingFile()));
    // A file profile is not reported as missing, even though nothing has been written for it here.
    EXPECT_FALSE(test::await(profile(43, "f").isMissingFile()));
    const QString path = test::await(sub.file());
    EXPECT_EQ(path, appPath().getProfilePath(42));
    EXPECT_TRUE(QFileInfo(path).isFile());
    // The new file is empty, and that is already enough for the profile to stop counting as
    // missing.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(test::await(sub.isMissingFile()));
}

} // namespace
