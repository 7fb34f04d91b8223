/*
 * Checks the reading, writing and comparing of hotkey records and WebDAV settings, above all the
 * stored form of the password. toJson turns a password into a string of three parts separated by
 * dots, and fromJson turns it back, while a value not in that form is taken as plain text. The
 * password tests run on a log-capturing fixture, since a value that cannot be decoded has to leave
 * a warning without showing what was stored. The other tests use plain literals and need no
 * fixture.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/settings/hotkey_action.h"
#include "veltrin/settings/webdav_settings.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

TEST(HotKeyAction, ReadingAndSetEquality) {
    EXPECT_EQ(HotKeyAction::fromJson(parse(R"({"action": "tun"})")), HotKeyAction({.action = HotAction::tun}));
    // A number written with a decimal point is accepted as a key code when read: 65.0 gives 65.
    EXPECT_EQ(HotKeyAction::fromJson(parse(R"({"action": "tun", "key": 65.0})")).key(), 65);
    const HotKeyAction a =
        HotKeyAction::fromJson(parse(R"({"action": "exit", "modifiers": ["shift", "shift", "alt"]})"));
    // A repeated modifier is dropped and the first occurrence keeps its place, so shift, shift,
    // alt is written as shift, alt. An unset key is written as null, not left out.
    EXPECT_EQ(a.toJson().dump(), R"({"action":"exit","key":null,"modifiers":["shift","alt"]})");
    // Modifiers compare as a set: alt, shift here equals the shift, alt read above.
    EXPECT_EQ(a,
              HotKeyAction({.action = HotAction::exit, .modifiers = {KeyboardModifier::alt, KeyboardModifier::shift}}));
    EXPECT_THROW(HotKeyAction::fromJson(parse(R"({"key": 1})")), ArgumentError);
    EXPECT_THROW(HotKeyAction::fromJson(parse(R"({"action": "fly"})")), ArgumentError);
    EXPECT_THROW(HotKeyAction::fromJson(parse(R"({"action": "tun", "modifiers": ["hyper"]})")), ArgumentError);
    EXPECT_TRUE(defaultHotKeyActions().isEmpty());
}

using DavPasswordTest = test::LogCaptureTest;

TEST_F(DavPasswordTest, StoredFormRoundTripsWithFreshRandomness) {
    const DAVProps props({.uri = "https://dav.example", .user = "me", .password = "pässwörd"});
    const Json first = props.toJson();
    const Json second = props.toJson();
    const QString stored = QString::fromStdString(first["password"].get<std::string>());
    // Each call draws new random bytes, so two writes of one password differ and stored strings
    // cannot be compared to see whether the password changed.
    EXPECT_NE(first["password"], second["password"]);
    EXPECT_TRUE(stored.startsWith("v1."));
    const qsizetype n = QString("pässwörd").toUtf8().size(); // 10 bytes
    // The length is that of "v1", a dot, 16 random bytes as 24 Base64 characters, a dot, and the
    // padded Base64 of the password. Its 10 bytes make (10 + 2) / 3 = 4 groups, or 16 characters,
    // 44 in total.
    EXPECT_EQ(stored.size(), 2 + 1 + 24 + 1 + 4 * ((n + 2) / 3));
    EXPECT_EQ(DAVProps::fromJson(first), props);
    EXPECT_EQ(DAVProps::fromJson(second), props);
    // An empty password gets no prefix or random part and is stored as an empty string.
    EXPECT_EQ(encodeDavPassword(""), "");
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(DavPasswordTest, FixedVectorKeepsTheFormat) {
    // Pins the mask: changing it would make every stored password and
    // backup unreadable.
    const QByteArray random(16, '\0');
    // The random bytes are an argument here, which makes the output repeatable enough to compare
    // with a literal.
    EXPECT_EQ(detail::encodeDavPasswordWith("secret", random), "v1.AAAAAAAAAAAAAAAAAAAAAA==.LfRPpS3H");
    EXPECT_EQ(decodeDavPassword(QString("v1.AAAAAAAAAAAAAAAAAAAAAA==.LfRPpS3H")), "secret");
}

TEST_F(DavPasswordTest, PlainAndUndecodableStoredValues) {
    struct Case {
        const char *stored;
        const char *expected;
        bool warned;
    };
    // A value counts as encoded only with a lowercase v1 and exactly three parts. Two or four
    // parts, or a capital V, come back unchanged and without a warning. Once the shape fits, a
    // random part that is not 16 bytes, bad Base64 or a result that is not UTF-8 gives an empty
    // password and one warning.
    const Case cases[] = {
        {"plain-password", "plain-password", false},
        {"V1.abc.def", "V1.abc.def", false},
        {"v1.only-two", "v1.only-two", false},
        {"v1.a.b.c", "v1.a.b.c", false},
        {"v1.AAAA.AAAA", "", true},                         // random part of 3 bytes
        {"v1.AAAAAAAAAAAAAAAAAAAAAAAAAAAA.AAAA", "", true}, // 21 bytes
        {"v1.AAAAAAAAAAAAAAAAAAAAAA==.!!!!", "", true},     // not Base64
        {"v1.AAAAAAAAAAAAAAAAAAAAAA==.3g==", "", true},     // unscrambles to 0x80: not UTF-8
        {"", "", false},
    };
    for (const Case &c : cases) {
        // Logs are cleared for each case so that the count below belongs to this value alone.
        clearLogs();
        EXPECT_EQ(decodeDavPassword(QString(c.stored)), c.expected) << c.stored;
        EXPECT_EQ(warnings().size(), c.warned ? 1 : 0) << c.stored;
        for (const QString &line : warnings())
            EXPECT_FALSE(line.contains(c.stored)) << "the stored value must not be logged";
    }
    EXPECT_EQ(decodeDavPassword(std::nullopt), "");
}

TEST(DAVProps, ReadingDefaultsAndMaskedText) {
    const DAVProps read = DAVProps::fromJson(parse(R"({"uri": "https://d", "user": "u"})"));
    EXPECT_EQ(read.password(), "");
    EXPECT_EQ(read.fileName(), "backup.zip");
    // uri and user have no default. A missing password or file name is filled in, but a password
    // of the wrong kind still fails.
    EXPECT_THROW(DAVProps::fromJson(parse(R"({"uri": "https://d"})")), JsonReadError);
    EXPECT_THROW(DAVProps::fromJson(parse(R"({"uri": "https://d", "user": "u", "password": 5})")), JsonReadError);
    // The mask also appears for an empty password, so the text does not tell whether one is set.
    EXPECT_EQ(read.toString(), "DAVProps(uri: https://d, user: u, password: ***, fileName: backup.zip)");
    EXPECT_EQ(read.copyWith({.password = "topsecret"}).toString(),
              "DAVProps(uri: https://d, user: u, password: ***, fileName: backup.zip)");
    // Equality does see the password, although the printed texts of the two records are the same.
    EXPECT_NE(read, read.copyWith({.password = "x"}));
    EXPECT_EQ(read.toJson()["password"], "");
}

} // namespace
